#include "platform/gnome_key_repeat.h"

#include <QtGlobal>

#include "platform/gio_settings.h"

namespace z472 {

namespace {

constexpr char kSchema[] = "org.gnome.desktop.peripherals.keyboard";

}  // namespace

std::unique_ptr<GnomeKeyRepeat> GnomeKeyRepeat::Open(const std::string& keyfile, std::string* why) {
    auto settings = GioSettings::Open(
        kSchema, {{"delay", "u"}, {"repeat-interval", "u"}, {"repeat", "b"}}, keyfile, why);
    if (!settings) return nullptr;
    return std::unique_ptr<GnomeKeyRepeat>(new GnomeKeyRepeat(std::move(settings)));
}

GnomeKeyRepeat::GnomeKeyRepeat(std::unique_ptr<GioSettings> settings)
    : settings_(std::move(settings)) {}

GnomeKeyRepeat::~GnomeKeyRepeat() = default;

std::optional<RepeatRate> GnomeKeyRepeat::currentRate() {
    lastError_.clear();
    // Mutter takes anything below 1 ms as 1 ms; the same here keeps the nearest index sane.
    const auto atLeastOne = [](unsigned ms) {
        return ms < 1 ? 1 : ms > 0xFFFF ? 0xFFFF : static_cast<int>(ms);
    };
    return RepeatRate{atLeastOne(settings_->getUint("delay")),
                      atLeastOne(settings_->getUint("repeat-interval"))};
}

bool GnomeKeyRepeat::set(const char* key, unsigned ms) {
    lastError_.clear();
    // The live value is the stored one: when GNOME already has it there is nothing to do (a
    // persistent apply of an unchanged value comes here, and each write makes Mutter send
    // the repeat to every program again).
    if (settings_->getUint(key) == ms && settings_->getBool("repeat")) return true;
    // The value first, then repeat on: a rate is useless while repeat is off.
    // ("repeat" is written only when it is off, for the same reason.)
    if (!settings_->setUint(key, ms) ||
        (!settings_->getBool("repeat") && !settings_->setBool("repeat", true))) {
        lastError_ = std::string("GNOME's keyboard setting \"") + key +
                     "\" is locked (not writable) or refused the value";
        qWarning("key repeat: %s", lastError_.c_str());
        return false;
    }
    return true;
}

bool GnomeKeyRepeat::setDelay(int delay, bool /*persist*/) {
    if (!IsValidRepeatDelay(delay)) {
        lastError_ = "repeat delay " + std::to_string(delay) + " is not 0..3";
        return false;
    }
    return set("delay", static_cast<unsigned>(RepeatDelayMs(delay)));
}

bool GnomeKeyRepeat::setSpeed(int speed, bool /*persist*/) {
    if (!IsValidRepeatSpeed(speed)) {
        lastError_ = "repeat speed " + std::to_string(speed) + " is not 0..31";
        return false;
    }
    return set("repeat-interval", static_cast<unsigned>(RepeatIntervalMs(speed)));
}

}  // namespace z472
