/*
 * Stores the keyboard repeat delay and speed as the desktop's own lasting setting. For KDE it
 * rewrites kcminputrc at once. For GNOME it queues gsettings writes and runs one process at a time
 * on the event loop. Each batch first lists the schema's current values, drops writes that already
 * match, then runs set followed by get to verify each remaining key, emitting gsettingsFinished
 * per key and idle when nothing is left. The destructor finishes queued writes with blocking
 * processes. The desktop is detected from XDG_CURRENT_DESKTOP, then DESKTOP_SESSION, and GNOME
 * also needs a reachable session bus.
 */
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

// Fixed notation with two decimals, so 33.3333 becomes "33.33"; a conversion error gives an empty
// string.
std::string TwoDecimals(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 2);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace

RepeatDesktop DetectRepeatDesktop(std::string_view currentDesktop, std::string_view desktopSession,
                                  bool sessionBus) {
    RepeatDesktop desktop = RepeatDesktop::None;
    bool named = false;
    std::size_t start = 0;
    // Walks the colon-separated list and stops at the first desktop it recognises. start <= size
    // lets a trailing empty entry (as in "KDE:") be visited once. For "ubuntu:GNOME", "UBUNTU"
    // matches nothing, then "GNOME" gives Gnome.
    while (start <= currentDesktop.size() && desktop == RepeatDesktop::None) {
        const std::size_t colon = currentDesktop.find(':', start);
        const std::size_t end = colon == std::string_view::npos ? currentDesktop.size() : colon;
        const std::string entry = Upper(Trim(currentDesktop.substr(start, end - start)));
        // Empty entries do not count as naming a desktop, so "::" still falls back to
        // DESKTOP_SESSION.
        if (!entry.empty()) {
            named = true;
            // KDE must match exactly, while GNOME may be part of a longer name such as
            // "GNOME-CLASSIC".
            if (entry == "KDE")
                desktop = RepeatDesktop::Kde;
            else if (entry.find("GNOME") != std::string::npos)
                desktop = RepeatDesktop::Gnome;
        }
        start = end + 1;
    }
    // DESKTOP_SESSION is consulted only when XDG_CURRENT_DESKTOP names nothing; a named but
    // unknown desktop stays None.
    if (!named) {
        // Display managers name the session here; some sessions started by hand set only this.
        const std::string session = Upper(Trim(desktopSession));
        if (session.find("GNOME") != std::string::npos)
            desktop = RepeatDesktop::Gnome;
        else if (session.find("PLASMA") != std::string::npos ||
                 session.find("KDE") != std::string::npos)
            desktop = RepeatDesktop::Kde;
    }
    // Without a reachable session bus GNOME is reported as None, so no gsettings write is ever
    // queued.
    if (desktop == RepeatDesktop::Gnome && !sessionBus) return RepeatDesktop::None;
    return desktop;
}

bool SessionBusReachable() {
    const std::string address = Env("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) {
        // The first address of the list; a socket path can be checked, other kinds (abstract
        // sockets, tcp) are taken as given.
        const std::string first = address.substr(0, address.find(';'));
        constexpr std::string_view kPath = "unix:path=";
        // Addresses of other kinds cannot be checked as files and count as reachable.
        if (first.rfind(kPath, 0) != 0) return true;
        const std::size_t comma = first.find(',');
        // Takes the text between "unix:path=" and the first comma: "unix:path=/tmp/b,x=y" gives
        // "/tmp/b".
        const std::string path = first.substr(
            kPath.size(), comma == std::string::npos ? std::string::npos : comma - kPath.size());
        return FileExists(path);
    }
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    // With no address set, the bus socket in the runtime folder is checked instead.
    return !runtime.empty() && runtime.front() == '/' && FileExists(runtime + "/bus");
}

std::string UserConfigFolder() {
    const std::string configHome = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; every non-empty result ends in '/' so a file name can
    // be appended.
    if (!configHome.empty() && configHome.front() == '/')
        return configHome.back() == '/' ? configHome : configHome + "/";
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    return (home.back() == '/' ? home : home + "/") + ".config/";
}

bool WriteKdeRepeatSettings(const std::string& kcminputrc, std::optional<int> delayMs,
                            std::optional<float> rateCps, std::string* why, bool* changed) {
    // changed stays false on every path that does not rewrite the file.
    if (changed) *changed = false;
    std::string text;
    // A missing file starts from empty text; an existing file that cannot be loaded is reported
    // instead of being overwritten.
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

    // Only the values given are set, so storing the delay leaves RepeatRate as it was.
    if (delayMs) ini.setValue(kKdeGroup, "RepeatDelay", std::to_string(*delayMs));
    if (rateCps) ini.setValue(kKdeGroup, "RepeatRate", TwoDecimals(*rateCps));
    const auto mode = ini.value(kKdeGroup, "KeyRepeat");
    // A KeyRepeat value other than "repeat" or "accent" is replaced with "repeat"; a missing key
    // is not added.
    if (mode && *mode != "repeat" && *mode != "accent")
        ini.setValue(kKdeGroup, "KeyRepeat", "repeat");

    // Nothing to change: the file is left as it is (no rewrite, no new modification time).
    if (FileExists(kcminputrc) && ini.text() == text) return true;

    const std::size_t slash = kcminputrc.rfind('/');
    // slash > 0 skips a file at the root, whose folder needs no creating; a folder that is created
    // is owner-only.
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
    if (changed) *changed = true;
    return true;
}

DesktopRepeatSettings::Options DesktopRepeatSettings::OptionsFromEnvironment() {
    Options options;
    options.desktop = DetectRepeatDesktop(Env("XDG_CURRENT_DESKTOP"), Env("DESKTOP_SESSION"),
                                          SessionBusReachable());
    options.configFolder = UserConfigFolder();
    // Empty when gsettings is not on PATH; queueGnome then refuses every GNOME write.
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
    startDelay_ = new QTimer(this);
    startDelay_->setSingleShot(true);
    // The start delay gathers writes that arrive close together into one batch, which lists the
    // desktop's values only once.
    connect(startDelay_, &QTimer::timeout, this, &DesktopRepeatSettings::startNext);
}

DesktopRepeatSettings::~DesktopRepeatSettings() {
    // Finish what the user asked to be stored; the program is ending, so no signals.
    const auto report = [](const Write& write, const QString& failure) {
        if (!failure.isEmpty())
            qWarning("key repeat: storing GNOME's %s failed: %s", qUtf8Printable(write.key),
                     qUtf8Printable(failure));
    };
    startDelay_->stop();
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
        // A running set or verify goes back to the front so it runs again in its place; a running
        // read has no write to return.
        if (step_ != Step::Read) queue_.push_front(runningWrite_);
        if (!ended && !queue_.empty()) {
            // gsettings hangs (dconf unreachable, say): waiting again for each key would only
            // hold the program's end up.
            report(queue_.front(), QStringLiteral("gsettings did not finish; not stored"));
            queue_.clear();
        }
    }
    // The read is done here only when the batch has not read yet, as startNext would, so writes
    // the desktop already holds are dropped.
    if (!queue_.empty() && !batchRead_) {
        QString output;
        bool hung = false;
        // A failed read leaves known_ unchanged and every write is attempted.
        if (runNow(readArguments(), &output, &hung).isEmpty()) takeKnownValues(output);
        if (hung) {
            report(queue_.front(), QStringLiteral("gsettings did not finish; not stored"));
            queue_.clear();
        }
        dropKnownWrites();
    }
    while (!queue_.empty()) {
        const Write write = queue_.front();
        queue_.pop_front();
        QString output;
        bool hung = false;
        // Each write is set and then read back, the same two steps as on the event loop, with only
        // a log line on failure.
        QString failure = runNow(setArguments(write), &output, &hung);
        if (failure.isEmpty()) {
            failure = runNow(getArguments(write), &output, &hung);
            if (failure.isEmpty()) failure = ReadBackFailure(write, output);
        }
        report(write, failure);
        // A hang stops the rest, since every further gsettings call would wait the full time limit
        // too.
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
            // Each store also queues repeat=true. && stops after the first refusal, and because a
            // waiting write of the same key is replaced, storing delay and speed together queues
            // repeat only once.
            return queueGnome(QStringLiteral("delay"), QStringLiteral("uint32 %1").arg(ms), why) &&
                   queueGnome(QStringLiteral("repeat"), QStringLiteral("true"), why);
        case RepeatDesktop::None:
            break;
    }
    // A desktop of None stores nothing and still reports success.
    return true;
}

bool DesktopRepeatSettings::storeSpeed(int speed, std::string* why) {
    if (!IsValidRepeatSpeed(speed)) {
        if (why) *why = "repeat speed " + std::to_string(speed) + " is not 0..31";
        return false;
    }
    switch (options_.desktop) {
        case RepeatDesktop::Kde:
            // KDE takes characters per second as a float, written with two decimals.
            return storeKde(std::nullopt, RepeatSpeedCps(speed), why);
        case RepeatDesktop::Gnome:
            // The value is in GVariant text form, "uint32 N", which is also how gsettings prints
            // it, so the read-back and known-value comparisons match.
            return queueGnome(QStringLiteral("repeat-interval"),
                              QStringLiteral("uint32 %1").arg(RepeatIntervalMs(speed)), why) &&
                   queueGnome(QStringLiteral("repeat"), QStringLiteral("true"), why);
        case RepeatDesktop::None:
            break;
    }
    return true;
}

bool DesktopRepeatSettings::busy() const {
    // Busy while a gsettings process runs or any write waits, including during the start delay.
    return running_ != nullptr || !queue_.empty();
}

bool DesktopRepeatSettings::storeKde(std::optional<int> delayMs, std::optional<float> rateCps,
                                     std::string* why) {
    if (options_.configFolder.empty()) {
        if (why) *why = "no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    // KDE writes happen at once and synchronously; the changed flag is not asked for.
    return WriteKdeRepeatSettings(options_.configFolder + kKdeFile, delayMs, rateCps, why);
}

bool DesktopRepeatSettings::queueGnome(const QString& key, const QString& value, std::string* why) {
    if (options_.gsettings.isEmpty()) {
        if (why) *why = "the gsettings program is not installed";
        return false;
    }
    // A newer value replaces one still waiting for the same key: only the last counts.
    bool replaced = false;
    // For example, delay 500 queued and then delay 250 before it runs: the waiting entry becomes
    // 250 and the queue still holds one "delay" write.
    for (Write& waiting : queue_) {
        if (waiting.key == key) {
            waiting.value = value;
            replaced = true;
        }
    }
    if (!replaced) {
        // In a batch that has read the desktop's keys already, a value it holds is not
        // written again (unless a write of the key is running: its value wins otherwise).
        const auto held = known_.find(key);
        // While a write of this key runs, its value may still end up stored, so an equal known
        // value does not prove the new write unneeded.
        const bool runningKey = running_ && step_ != Step::Read && runningWrite_.key == key;
        if (batchRead_ && !runningKey && held != known_.end() && held->second == value) return true;
        queue_.push_back({key, value});
    }
    // Never at once: a new batch starts after the delay, on the event loop.
    if (running_) return true;
    // Once a batch has read the values, a new write starts at once; otherwise the delay timer
    // starts, or keeps its first start, so later requests join the same batch.
    if (batchRead_)
        startNext();
    else if (!startDelay_->isActive())
        startDelay_->start(options_.gsettingsDelayMs);
    return true;
}

QStringList DesktopRepeatSettings::readArguments() {
    return {QStringLiteral("list-recursively"), QString::fromLatin1(kGnomeSchema)};
}

std::map<QString, QString> GsettingsSchemaValues(const QString& output, const QString& schema) {
    std::map<QString, QString> values;
    // Each line of list-recursively is "schema key value", and the value may contain spaces, so
    // the rest is rejoined: "...keyboard delay uint32 500" maps "delay" to "uint32 500".
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 3 || parts[0] != schema) continue;
        values[parts[1]] = parts.mid(2).join(QLatin1Char(' '));
    }
    return values;
}

void DesktopRepeatSettings::takeKnownValues(const QString& output) {
    for (auto& [key, value] : GsettingsSchemaValues(output, QString::fromLatin1(kGnomeSchema)))
        known_[key] = value;
}

void DesktopRepeatSettings::dropKnownWrites() {
    // Drops every queued write whose value the desktop already holds, as recorded in known_.
    std::erase_if(queue_, [this](const Write& write) {
        const auto held = known_.find(write.key);
        return held != known_.end() && held->second == write.value;
    });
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
    // Compared as trimmed text, so a value must be queued in the same form gsettings prints, such
    // as "true" or "uint32 500".
    if (now == write.value) return {};
    return QStringLiteral("the setting reads \"%1\" instead of \"%2\" after writing it")
        .arg(now, write.value);
}

void DesktopRepeatSettings::startNext() {
    if (running_) return;
    if (queue_.empty()) {
        // The batch is over; the next one reads the desktop's keys again.
        batchRead_ = false;
        known_.clear();
        return;
    }
    // Every batch starts by listing the values; writes begin only after stepEnded marks the batch
    // read.
    if (!batchRead_) {
        step_ = Step::Read;
        launch(readArguments());
        return;
    }
    runningWrite_ = queue_.front();
    queue_.pop_front();
    step_ = Step::Set;
    launch(setArguments(runningWrite_));
}

void DesktopRepeatSettings::launch(const QStringList& arguments) {
    // Parented to this object; stepEnded releases it with deleteLater.
    auto* process = new QProcess(this);
    running_ = process;
    process->setProcessEnvironment(options_.gsettingsEnvironment);
    // Standard input comes from the null device, so gsettings never waits on input.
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
    // If errorOccurred has already ended the step during start, running_ no longer points to this
    // process and no time limit is started.
    if (running_ == process) timeLimit_->start(options_.gsettingsTimeoutMs);
}

void DesktopRepeatSettings::stepEnded(QString failure, const QString& output) {
    // A second end signal for a step already ended is ignored.
    if (!running_) return;
    timeLimit_->stop();
    QProcess* done = running_;
    running_ = nullptr;
    // Disconnected so the ended process sends nothing more here; deleteLater because this may run
    // inside that process's own signal.
    done->disconnect(this);
    done->deleteLater();
    if (step_ == Step::Read) {
        // The batch counts as read even after a failed read, so the writes still run and report
        // their own errors.
        batchRead_ = true;
        if (failure.isEmpty()) {
            takeKnownValues(output);
            dropKnownWrites();
        } else if (done->exitStatus() == QProcess::CrashExit) {
            // gsettings hung (killed after the time limit) or crashed, dconf unreachable
            // say: every write would do the same.
            const std::deque<Write> given = std::move(queue_);
            queue_.clear();
            for (const Write& write : given) {
                qWarning("key repeat: storing GNOME's %s failed: %s", qUtf8Printable(write.key),
                         qUtf8Printable(failure));
                emit gsettingsFinished(write.key, false, failure);
            }
        }
        // Any other failure to read (gsettings missing, the schema missing) is left to the
        // writes, which report it per key.
        startNext();
        // idle is emitted only when startNext found nothing to run, for example when every write
        // was dropped as already held.
        if (!busy()) emit idle();
        return;
    }
    // A successful set is followed by a get of the same key, whose output is checked by
    // ReadBackFailure below.
    if (failure.isEmpty() && step_ == Step::Set) {
        step_ = Step::Verify;
        launch(getArguments(runningWrite_));
        return;
    }
    if (failure.isEmpty()) failure = ReadBackFailure(runningWrite_, output);
    // A verified value is recorded, so a later request for the same value in this batch is
    // skipped.
    if (failure.isEmpty()) known_[runningWrite_.key] = runningWrite_.value;
    const QString key = runningWrite_.key;
    if (!failure.isEmpty())
        qWarning("key repeat: storing GNOME's %s failed: %s", qUtf8Printable(key),
                 qUtf8Printable(failure));
    emit gsettingsFinished(key, failure.isEmpty(), failure);
    // known_ is cleared only when startNext finds the queue empty, which ends the batch.
    startNext();
    if (!busy()) emit idle();
}

QString DesktopRepeatSettings::runNow(const QStringList& arguments, QString* output,
                                      bool* hung) const {
    QProcess process;
    process.setProcessEnvironment(options_.gsettingsEnvironment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(options_.gsettings, arguments);
    // Waits up to the time limit for the start and again for the end.
    if (!process.waitForStarted(options_.gsettingsTimeoutMs))
        return QStringLiteral("cannot run %1: %2").arg(options_.gsettings, process.errorString());
    if (!process.waitForFinished(options_.gsettingsTimeoutMs)) {
        *hung = true;
        // After a kill the caller sees hung and abandons further calls.
        process.kill();
        process.waitForFinished(1000);
    }
    *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return RunFailure(process);
}

QString DesktopRepeatSettings::RunFailure(QProcess& process) {
    // Checked first, because a killed or crashed process has no meaningful exit code.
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
