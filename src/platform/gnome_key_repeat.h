// The keyboard repeat of a GNOME session, set where GNOME keeps it: the GSettings keys
// "delay" and "repeat-interval" (uint32, milliseconds) and "repeat" of
// org.gnome.desktop.peripherals.keyboard. Mutter watches these keys and applies a change at
// once to every program of a Wayland session (native programs through the repeat information
// it sends them, X11 programs through XWayland, which takes the same), and they are GNOME's
// lasting setting too: there is no value for this session alone, so a change made without
// `persist` is kept as well. Reads and writes go through GIO in process (see gio_settings.h):
// nothing waits on the event loop.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/key_repeat.h"

namespace z472 {

class GioSettings;

class GnomeKeyRepeat final : public SystemKeyRepeat {
public:
    // nullptr with the reason when GNOME's keyboard settings cannot be opened. `keyfile` as
    // in GioSettings::Open (empty: the session's own store, dconf).
    static std::unique_ptr<GnomeKeyRepeat> Open(const std::string& keyfile, std::string* why);
    ~GnomeKeyRepeat() override;

    std::optional<RepeatRate> currentRate() override;
    [[nodiscard]] bool setDelay(int delay, bool persist) override;
    [[nodiscard]] bool setSpeed(int speed, bool persist) override;

    // Why the last call failed ("" after a success).
    const std::string& lastError() const { return lastError_; }

private:
    explicit GnomeKeyRepeat(std::unique_ptr<GioSettings> settings);
    bool set(const char* key, unsigned ms);

    std::unique_ptr<GioSettings> settings_;
    std::string lastError_;
};

}  // namespace z472
