/*
 * Stands in for keyboard repeat control: every query or change reports the reason once as a Qt
 * warning, then returns no rate or false.
 */
#include "platform/no_key_repeat.h"

#include <QtGlobal>

namespace z472 {

NoKeyRepeat::NoKeyRepeat(std::string reason)
    : notice_("keyboard repeat delay and speed are left as they are: " + reason) {}

void NoKeyRepeat::reportOnce() {
    // Later calls stay silent.
    if (reported_) return;
    reported_ = true;
    qWarning("key repeat: %s", notice_.c_str());
}

std::optional<RepeatRate> NoKeyRepeat::currentRate() {
    reportOnce();
    return std::nullopt;
}

bool NoKeyRepeat::setDelay(int, bool) {
    reportOnce();
    return false;
}

bool NoKeyRepeat::setSpeed(int, bool) {
    reportOnce();
    return false;
}

}  // namespace z472
