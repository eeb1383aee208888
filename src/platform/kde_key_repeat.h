// The keyboard repeat of a KDE Plasma Wayland session, set the way Plasma's own keyboard
// settings do it: kcminputrc's [Keyboard] "RepeatDelay" (ms) and "RepeatRate" (characters per
// second) are written (WriteKdeRepeatSettings), then KConfig's change notice is sent on the
// session bus: the signal org.kde.kconfig.notify.ConfigChanged from the path "/kcminputrc"
// with the changed keys by group, a{saay} {"Keyboard": ["RepeatDelay"]}. KWin watches that
// signal (KConfigWatcher), reads the file again and sends the new repeat to every program
// (native programs and XWayland alike). The file is also Plasma's lasting setting: there is
// no value for this session alone, so a change made without `persist` is kept as well.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QDBusConnection>

#include "core/key_repeat.h"

namespace z472 {

class KdeKeyRepeat final : public SystemKeyRepeat {
public:
    // `configFolder` is where kcminputrc is (trailing '/'); the notice goes out on `bus`.
    // nullptr with the reason when there is no folder or the bus is not connected.
    static std::unique_ptr<KdeKeyRepeat> Open(const std::string& configFolder,
                                              const QDBusConnection& bus, std::string* why);

    // What kcminputrc says, with KWin's own values for a key it lacks (660 ms, 25 per second).
    std::optional<RepeatRate> currentRate() override;
    [[nodiscard]] bool setDelay(int delay, bool persist) override;
    [[nodiscard]] bool setSpeed(int speed, bool persist) override;

    const std::string& file() const { return file_; }
    // Why the last call failed ("" after a success).
    const std::string& lastError() const { return lastError_; }

private:
    KdeKeyRepeat(std::string file, const QDBusConnection& bus);
    bool notify(const char* key);

    std::string file_;
    QDBusConnection bus_;
    std::string lastError_;
};

}  // namespace z472
