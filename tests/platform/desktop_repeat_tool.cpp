// Sets the key repeat the way the program does in the session it runs in (the backend from
// the default list, the profile's apply rule, persistent) and prints what happened, for
// trying the desktops' live repeat inside a real KWin or GNOME Shell session:
//   desktop_repeat_tool DELAY SPEED     indexes 0..3 and 0..31
// Prints "backend: NAME (NOTE)", "delay: RESULT", "speed: RESULT" and "current: DELAY_MS
// INTERVAL_MS"; ends with 0 when both were set or already so.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <cstdio>

#include "platform/system_key_repeat.h"

namespace {

const char* ResultName(z472::RepeatApplyResult result) {
    switch (result) {
        case z472::RepeatApplyResult::Set:
            return "set";
        case z472::RepeatApplyResult::Unchanged:
            return "unchanged";
        case z472::RepeatApplyResult::Unreadable:
            return "unreadable";
        case z472::RepeatApplyResult::Invalid:
            return "invalid";
        case z472::RepeatApplyResult::Failed:
            return "failed";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: desktop_repeat_tool DELAY SPEED\n", stderr);
        return 2;
    }
    z472::BackendChoice choice;
    auto repeat = z472::CreateSystemKeyRepeat(z472::DescribeDesktopSessionFromEnvironment(),
                                              z472::DefaultKeyRepeatFactories(), nullptr, &choice);
    std::printf("backend: %s (%s)\n", choice.backend.c_str(), choice.note.c_str());
    const auto delay = z472::ApplyRepeatDelay(*repeat, args[0].toInt(), true);
    const auto speed = z472::ApplyRepeatSpeed(*repeat, args[1].toInt(), true);
    std::printf("delay: %s\nspeed: %s\n", ResultName(delay), ResultName(speed));
    if (const auto now = repeat->currentRate())
        std::printf("current: %d %d\n", now->delayMs, now->intervalMs);
    // A signal is only queued by send(): one round trip to the bus daemon makes sure it went
    // out before the tool ends.
    QDBusInterface daemon(QStringLiteral("org.freedesktop.DBus"),
                          QStringLiteral("/org/freedesktop/DBus"),
                          QStringLiteral("org.freedesktop.DBus"));
    daemon.call(QStringLiteral("GetId"));
    std::fflush(stdout);
    const auto ok = [](z472::RepeatApplyResult r) {
        return r == z472::RepeatApplyResult::Set || r == z472::RepeatApplyResult::Unchanged;
    };
    return ok(delay) && ok(speed) ? 0 : 1;
}
