/*
 * Controls the core keyboard's auto-repeat through XKB. Open makes a connection of its own, which
 * the destructor closes; Use borrows the caller's and leaves it open. setDelay and setSpeed read
 * the current rate, replace one half and write it through setRate, which checks, writes and reads
 * back. Only after the server accepts a change is it stored in the desktop settings, when persist
 * asks for it. Each failure leaves its reason in lastError_.
 */
#include "platform/xkb_key_repeat.h"

#include "platform/x11_display.h"

#include <cstdlib>

#include <QtGlobal>

#include "platform/desktop_repeat_settings.h"

// Xlib last: its macros (None, Bool, Status, True, False) must not meet Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace z472 {

std::unique_ptr<XkbKeyRepeat> XkbKeyRepeat::Open(const std::string& displayName, std::string* why) {
    Display* display = OpenX11Display(displayName, why);
    if (display == nullptr) return nullptr;
    if (!HasXkb(display, why)) {
        // No object takes this connection over, so it is closed here before returning.
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<XkbKeyRepeat>(new XkbKeyRepeat(display, true));
}

std::unique_ptr<XkbKeyRepeat> XkbKeyRepeat::Use(_XDisplay* display, std::string* why) {
    if (display == nullptr) {
        if (why) *why = "no X11 display";
        return nullptr;
    }
    if (!HasXkb(display, why)) return nullptr;
    return std::unique_ptr<XkbKeyRepeat>(new XkbKeyRepeat(display, false));
}

bool XkbKeyRepeat::HasXkb(_XDisplay* display, std::string* why) {
    int opcode = 0, event = 0, error = 0;
    // XkbQueryExtension receives the library's version and reports back the server's; a false
    // result means the server has no XKB.
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
        if (why) *why = "the X11 display has no XKB extension";
        return false;
    }
    return true;
}

XkbKeyRepeat::~XkbKeyRepeat() {
    if (owned_) XCloseDisplay(display_);
}

std::optional<RepeatRate> XkbKeyRepeat::currentRate() {
    unsigned int delay = 0, interval = 0;
    if (!XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval)) {
        lastError_ = "the X server did not report the key repeat rate";
        return std::nullopt;
    }
    // Success clears the reason, so a call that reads back the rate after a refusal does not
    // report a stale error.
    lastError_.clear();
    return RepeatRate{static_cast<int>(delay), static_cast<int>(interval)};
}

bool XkbKeyRepeat::setRate(const RepeatRate& rate) {
    if (rate.delayMs < 1 || rate.delayMs > 0xFFFF || rate.intervalMs < 1 ||
        rate.intervalMs > 0xFFFF) {
        lastError_ = "key repeat values out of range";
        return false;
    }
    // A rate is useless while repeat is off (xset r off): turn the RepeatKeys control on.
    XkbChangeEnabledControls(display_, XkbUseCoreKbd, XkbRepeatKeysMask, XkbRepeatKeysMask);
    if (!XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, static_cast<unsigned>(rate.delayMs),
                              static_cast<unsigned>(rate.intervalMs))) {
        lastError_ = "the X server refused the key repeat rate";
        return false;
    }
    // XSync makes the server carry out the preceding requests before the read-back, so the
    // comparison sees the values it actually kept.
    XSync(display_, False);
    const auto now = currentRate();
    // A rate the server accepted but reports differently, or cannot report, counts as a failure.
    if (!now || *now != rate) {
        lastError_ = "the X server kept a different key repeat rate";
        return false;
    }
    return true;
}

bool XkbKeyRepeat::setDelay(int delay, bool persist) {
    if (!IsValidRepeatDelay(delay)) {
        lastError_ = "repeat delay " + std::to_string(delay) + " is not 0..3";
        return false;
    }
    auto rate = currentRate();
    if (!rate) return false;
    // Only the delay changes; the interval stays as read from the server.
    rate->delayMs = RepeatDelayMs(delay);
    // The kept half must be one the server takes back (it refuses an interval of 0).
    if (rate->intervalMs < 1)
        rate->intervalMs = RepeatIntervalMs(NearestRepeatSpeed(rate->intervalMs));
    // Persisting happens only after the server took the rate, so a refused rate is never stored on
    // the desktop.
    if (!setRate(*rate)) return false;
    return !persist || store(true, delay);
}

bool XkbKeyRepeat::setSpeed(int speed, bool persist) {
    if (!IsValidRepeatSpeed(speed)) {
        lastError_ = "repeat speed " + std::to_string(speed) + " is not 0..31";
        return false;
    }
    auto rate = currentRate();
    if (!rate) return false;
    rate->intervalMs = RepeatIntervalMs(speed);
    if (rate->delayMs < 1) rate->delayMs = RepeatDelayMs(NearestRepeatDelay(rate->delayMs));
    if (!setRate(*rate)) return false;
    return !persist || store(false, speed);
}

bool XkbKeyRepeat::store(bool delay, int index) {
    // With no desktop settings attached, persisting counts as done.
    if (desktop_ == nullptr) return true;
    std::string why;
    const bool ok = delay ? desktop_->storeDelay(index, &why) : desktop_->storeSpeed(index, &why);
    if (!ok) {
        lastError_ = "the desktop's repeat setting was not stored: " + why;
        qWarning("key repeat: %s", lastError_.c_str());
    }
    return ok;
}

}  // namespace z472
