#include "platform/desktop_repeat_settings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/key_repeat.h"

namespace z472 {

namespace {

constexpr char kGnomeSchema[] = "org.gnome.desktop.peripherals.keyboard";
constexpr char kGnomeSchemaFile[] = "org.gnome.desktop.peripherals.gschema.xml";
constexpr char kKdeFile[] = "kcminputrc";
constexpr char kKdeGroup[] = "Keyboard";

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string TwoDecimals(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 2);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace

RepeatDesktop DetectRepeatDesktop(std::string_view currentDesktop, bool gnomeSchemaInstalled) {
    bool named = false;
    std::size_t start = 0;
    while (start <= currentDesktop.size()) {
        const std::size_t colon = currentDesktop.find(':', start);
        const std::size_t end = colon == std::string_view::npos ? currentDesktop.size() : colon;
        const std::string entry = Upper(Trim(currentDesktop.substr(start, end - start)));
        if (!entry.empty()) {
            named = true;
            if (entry == "KDE") return RepeatDesktop::Kde;
            if (entry.find("GNOME") != std::string::npos) return RepeatDesktop::Gnome;
        }
        start = end + 1;
    }
    if (named) return RepeatDesktop::None;
    return gnomeSchemaInstalled ? RepeatDesktop::Gnome : RepeatDesktop::None;
}

bool GnomeKeyboardSchemaInstalled() {
    std::vector<std::string> folders;
    const auto addList = [&folders](const std::string& list, const char* suffix) {
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t colon = list.find(':', start);
            const std::string item =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!item.empty() && item.front() == '/') folders.push_back(item + suffix);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    };
    addList(Env("GSETTINGS_SCHEMA_DIR"), "/");
    std::string dataHome = Env("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/') {
        const std::string home = Env("HOME");
        dataHome = home.empty() ? std::string() : home + "/.local/share";
    }
    addList(dataHome, "/glib-2.0/schemas/");
    std::string dataDirs = Env("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    addList(dataDirs, "/glib-2.0/schemas/");
    for (const std::string& folder : folders)
        if (FileExists(folder + kGnomeSchemaFile)) return true;
    return false;
}

std::string UserConfigFolder() {
    const std::string configHome = Env("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome.front() == '/')
        return configHome.back() == '/' ? configHome : configHome + "/";
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    return (home.back() == '/' ? home : home + "/") + ".config/";
}

bool WriteKdeRepeatSettings(const std::string& kcminputrc, std::optional<int> delayMs,
                            std::optional<float> rateCps, std::string* why) {
    std::string text;
    if (FileExists(kcminputrc)) {
        std::string reason;
        const auto existing = IniFile::Load(kcminputrc, &reason);
        if (!existing) {
            if (why) *why = "cannot read " + kcminputrc + ": " + reason;
            return false;
        }
        text = existing->text();
    }
    // KDE writes its files with "\n"; a file that has no line ending yet gets one here, so
    // that the lines added below do not get the Windows ending the ini writer defaults to.
    if (text.empty())
        text = std::string("[") + kKdeGroup + "]\n";
    else if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos)
        text += "\n";
    IniFile ini = IniFile::Parse(text);

    if (delayMs) ini.setValue(kKdeGroup, "RepeatDelay", std::to_string(*delayMs));
    if (rateCps) ini.setValue(kKdeGroup, "RepeatRate", TwoDecimals(*rateCps));
    const auto mode = ini.value(kKdeGroup, "KeyRepeat");
    if (mode && *mode != "repeat" && *mode != "accent")
        ini.setValue(kKdeGroup, "KeyRepeat", "repeat");

    const std::size_t slash = kcminputrc.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string reason;
        if (!EnsureFolder(kcminputrc.substr(0, slash), 0700, &reason)) {
            if (why) *why = reason;
            return false;
        }
    }
    std::string reason;
    if (!ini.save(kcminputrc, &reason)) {
        if (why) *why = "cannot write " + kcminputrc + ": " + reason;
        return false;
    }
    return true;
}

DesktopRepeatSettings::Options DesktopRepeatSettings::OptionsFromEnvironment() {
    Options options;
    options.desktop =
        DetectRepeatDesktop(Env("XDG_CURRENT_DESKTOP"), GnomeKeyboardSchemaInstalled());
    options.configFolder = UserConfigFolder();
    options.gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    return options;
}

DesktopRepeatSettings::DesktopRepeatSettings(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    timeLimit_ = new QTimer(this);
    timeLimit_->setSingleShot(true);
    connect(timeLimit_, &QTimer::timeout, this, [this] {
        if (running_) running_->kill();  // finished() follows and reports the failure
    });
}

DesktopRepeatSettings::~DesktopRepeatSettings() {
    // Finish what the user asked to be stored; the program is ending, so no signals.
    const auto report = [](const Write& write, const QString& failure) {
        if (!failure.isEmpty())
            qWarning("key repeat: storing GNOME's %s failed: %s", qUtf8Printable(write.key),
                     qUtf8Printable(failure));
    };
    if (running_) {
        // Let the running step end, then do the whole write again in order: a set that is
        // repeated does no harm, and the read-back still checks it.
        running_->disconnect(this);
        const bool ended = running_->waitForFinished(options_.gsettingsTimeoutMs);
        if (!ended) {
            running_->kill();
            running_->waitForFinished(1000);
        }
        delete running_;
        running_ = nullptr;
        queue_.push_front(runningWrite_);
        if (!ended) {
            // gsettings hangs (dconf unreachable, say): waiting again for each key would only
            // hold the program's end up.
            report(runningWrite_, QStringLiteral("gsettings did not finish; not stored"));
            queue_.clear();
        }
    }
    while (!queue_.empty()) {
        const Write write = queue_.front();
        queue_.pop_front();
        QString output;
        bool hung = false;
        QString failure = runNow(setArguments(write), &output, &hung);
        if (failure.isEmpty()) {
            failure = runNow(getArguments(write), &output, &hung);
            if (failure.isEmpty()) failure = ReadBackFailure(write, output);
        }
        report(write, failure);
        if (hung) queue_.clear();
    }
}

bool DesktopRepeatSettings::storeDelay(int delay, std::string* why) {
    if (!IsValidRepeatDelay(delay)) {
        if (why) *why = "repeat delay " + std::to_string(delay) + " is not 0..3";
        return false;
    }
    const int ms = RepeatDelayMs(delay);
    switch (options_.desktop) {
        case RepeatDesktop::Kde:
            return storeKde(ms, std::nullopt, why);
        case RepeatDesktop::Gnome:
            return queueGnome(QStringLiteral("delay"), QStringLiteral("uint32 %1").arg(ms), why) &&
                   queueGnome(QStringLiteral("repeat"), QStringLiteral("true"), why);
        case RepeatDesktop::None:
            break;
    }
    return true;
}

bool DesktopRepeatSettings::storeSpeed(int speed, std::string* why) {
    if (!IsValidRepeatSpeed(speed)) {
        if (why) *why = "repeat speed " + std::to_string(speed) + " is not 0..31";
        return false;
    }
    switch (options_.desktop) {
        case RepeatDesktop::Kde:
            return storeKde(std::nullopt, RepeatSpeedCps(speed), why);
        case RepeatDesktop::Gnome:
            return queueGnome(QStringLiteral("repeat-interval"),
                              QStringLiteral("uint32 %1").arg(RepeatIntervalMs(speed)), why) &&
                   queueGnome(QStringLiteral("repeat"), QStringLiteral("true"), why);
        case RepeatDesktop::None:
            break;
    }
    return true;
}

bool DesktopRepeatSettings::busy() const {
    return running_ != nullptr || !queue_.empty();
}

bool DesktopRepeatSettings::storeKde(std::optional<int> delayMs, std::optional<float> rateCps,
                                     std::string* why) {
    if (options_.configFolder.empty()) {
        if (why) *why = "no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    return WriteKdeRepeatSettings(options_.configFolder + kKdeFile, delayMs, rateCps, why);
}

bool DesktopRepeatSettings::queueGnome(const QString& key, const QString& value, std::string* why) {
    if (options_.gsettings.isEmpty()) {
        if (why) *why = "the gsettings program is not installed";
        return false;
    }
    // A newer value replaces one still waiting for the same key: only the last counts.
    bool replaced = false;
    for (Write& waiting : queue_) {
        if (waiting.key == key) {
            waiting.value = value;
            replaced = true;
        }
    }
    if (!replaced) queue_.push_back({key, value});
    if (!running_) startNext();
    return true;
}

QStringList DesktopRepeatSettings::setArguments(const Write& write) {
    return {QStringLiteral("set"), QString::fromLatin1(kGnomeSchema), write.key, write.value};
}

QStringList DesktopRepeatSettings::getArguments(const Write& write) {
    return {QStringLiteral("get"), QString::fromLatin1(kGnomeSchema), write.key};
}

QString DesktopRepeatSettings::ReadBackFailure(const Write& write, const QString& output) {
    // gsettings can exit with 0 without storing anything (dconf unreachable), sometimes
    // without a word on stderr: only reading the key back tells.
    const QString now = output.trimmed();
    if (now == write.value) return {};
    return QStringLiteral("the setting reads \"%1\" instead of \"%2\" after writing it")
        .arg(now, write.value);
}

void DesktopRepeatSettings::startNext() {
    if (running_ || queue_.empty()) return;
    runningWrite_ = queue_.front();
    queue_.pop_front();
    verifying_ = false;
    launch(setArguments(runningWrite_));
}

void DesktopRepeatSettings::launch(const QStringList& arguments) {
    auto* process = new QProcess(this);
    running_ = process;
    process->setProcessEnvironment(options_.gsettingsEnvironment);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process] {
        const QString failure = RunFailure(*process);
        stepEnded(failure, QString::fromLocal8Bit(process->readAllStandardOutput()));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start ends a step here; other errors are followed by finished().
        if (error == QProcess::FailedToStart)
            stepEnded(
                QStringLiteral("cannot run %1: %2").arg(options_.gsettings, process->errorString()),
                QString());
    });
    process->start(options_.gsettings, arguments);
    if (running_ == process) timeLimit_->start(options_.gsettingsTimeoutMs);
}

void DesktopRepeatSettings::stepEnded(QString failure, const QString& output) {
    if (!running_) return;
    timeLimit_->stop();
    QProcess* done = running_;
    running_ = nullptr;
    done->disconnect(this);
    done->deleteLater();
    if (failure.isEmpty() && !verifying_) {
        verifying_ = true;
        launch(getArguments(runningWrite_));
        return;
    }
    if (failure.isEmpty()) failure = ReadBackFailure(runningWrite_, output);
    const QString key = runningWrite_.key;
    if (!failure.isEmpty())
        qWarning("key repeat: storing GNOME's %s failed: %s", qUtf8Printable(key),
                 qUtf8Printable(failure));
    emit gsettingsFinished(key, failure.isEmpty(), failure);
    startNext();
    if (!busy()) emit idle();
}

QString DesktopRepeatSettings::runNow(const QStringList& arguments, QString* output,
                                      bool* hung) const {
    QProcess process;
    process.setProcessEnvironment(options_.gsettingsEnvironment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(options_.gsettings, arguments);
    if (!process.waitForStarted(options_.gsettingsTimeoutMs))
        return QStringLiteral("cannot run %1: %2").arg(options_.gsettings, process.errorString());
    if (!process.waitForFinished(options_.gsettingsTimeoutMs)) {
        *hung = true;
        process.kill();
        process.waitForFinished(1000);
    }
    *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return RunFailure(process);
}

QString DesktopRepeatSettings::RunFailure(QProcess& process) {
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("gsettings did not finish (killed after the time limit or crashed)");
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitCode() != 0)
        return QStringLiteral("gsettings exited with %1: %2").arg(process.exitCode()).arg(errors);
    // A warning on stderr (dconf could not commit) is a failure even with exit code 0.
    if (!errors.isEmpty()) return errors.section(QLatin1Char('\n'), 0, 0);
    return {};
}

}  // namespace z472
