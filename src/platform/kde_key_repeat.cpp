#include "platform/kde_key_repeat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QByteArrayList>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QHash>
#include <QtGlobal>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "platform/desktop_repeat_settings.h"

namespace z472 {

namespace {

constexpr char kGroup[] = "Keyboard";
// What KWin takes when kcminputrc does not say.
constexpr int kKWinDefaultDelayMs = 660;
constexpr double kKWinDefaultRate = 25.0;

template <typename Number>
std::optional<Number> ParseNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    Number value{};
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::unique_ptr<KdeKeyRepeat> KdeKeyRepeat::Open(const std::string& configFolder,
                                                 const QDBusConnection& bus, std::string* why) {
    if (configFolder.empty()) {
        if (why) *why = "no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)";
        return nullptr;
    }
    if (!bus.isConnected()) {
        if (why) *why = "no session bus to tell KWin about the change";
        return nullptr;
    }
    return std::unique_ptr<KdeKeyRepeat>(new KdeKeyRepeat(configFolder + "kcminputrc", bus));
}

KdeKeyRepeat::KdeKeyRepeat(std::string file, const QDBusConnection& bus)
    : file_(std::move(file)), bus_(bus) {}

std::optional<RepeatRate> KdeKeyRepeat::currentRate() {
    lastError_.clear();
    std::optional<IniFile> ini;
    if (FileExists(file_)) {
        std::string why;
        ini = IniFile::Load(file_, &why);
        if (!ini) {
            lastError_ = "cannot read " + file_ + ": " + why;
            return std::nullopt;
        }
    }
    std::optional<int> delay;
    std::optional<double> rate;
    if (ini) {
        delay = ParseNumber<int>(ini->value(kGroup, "RepeatDelay"));
        rate = ParseNumber<double>(ini->value(kGroup, "RepeatRate"));
    }
    RepeatRate current;
    current.delayMs = std::clamp(delay.value_or(kKWinDefaultDelayMs), 1, 0xFFFF);
    const double perSecond = rate && *rate > 0 ? *rate : kKWinDefaultRate;
    // The file is the user's text: a rate near 0 or infinite must still give an interval the
    // X server's range (1 .. 65535 ms) holds, computed without overflowing an int.
    const double interval = std::clamp(1000.0 / perSecond, 1.0, 65535.0);
    current.intervalMs = static_cast<int>(std::lround(interval));
    return current;
}

bool KdeKeyRepeat::notify(const char* key) {
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<QHash<QString, QByteArrayList>>();
    QHash<QString, QByteArrayList> changes;
    changes.insert(QString::fromLatin1(kGroup), {QByteArray(key)});
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/kcminputrc"),
                                                     QStringLiteral("org.kde.kconfig.notify"),
                                                     QStringLiteral("ConfigChanged"));
    signal.setArguments({QVariant::fromValue(changes)});
    if (!bus_.send(signal)) {
        lastError_ = "the change notice to KWin could not be sent: " +
                     bus_.lastError().message().toStdString();
        qWarning("key repeat: %s", lastError_.c_str());
        return false;
    }
    return true;
}

bool KdeKeyRepeat::setDelay(int delay, bool /*persist*/) {
    lastError_.clear();
    if (!IsValidRepeatDelay(delay)) {
        lastError_ = "repeat delay " + std::to_string(delay) + " is not 0..3";
        return false;
    }
    bool changed = false;
    if (!WriteKdeRepeatSettings(file_, RepeatDelayMs(delay), std::nullopt, &lastError_, &changed)) {
        qWarning("key repeat: %s", lastError_.c_str());
        return false;
    }
    // A file that already said so needs no notice: KWin has it (each notice makes KWin send
    // the repeat to every program again).
    return !changed || notify("RepeatDelay");
}

bool KdeKeyRepeat::setSpeed(int speed, bool /*persist*/) {
    lastError_.clear();
    if (!IsValidRepeatSpeed(speed)) {
        lastError_ = "repeat speed " + std::to_string(speed) + " is not 0..31";
        return false;
    }
    bool changed = false;
    if (!WriteKdeRepeatSettings(file_, std::nullopt, RepeatSpeedCps(speed), &lastError_,
                                &changed)) {
        qWarning("key repeat: %s", lastError_.c_str());
        return false;
    }
    return !changed || notify("RepeatRate");
}

}  // namespace z472
