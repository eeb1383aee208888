// Stand-ins for the desktop's side of the session bus: an object of a fake peer answers the
// messages sent to its path (and the paths below it) through a handler, so a test plays
// KWin's /Scripting, GNOME Shell's extension service or the desktop portal in a few lines.
// The peer has a connection of its own, hence its own unique name, as the real one would.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <functional>
#include <memory>
#include <vector>

namespace z472::test {

class FakeObject final : public QDBusVirtualObject {
public:
    using Handler = std::function<void(const QDBusMessage&, const QDBusConnection&)>;
    explicit FakeObject(Handler handler) : handler_(std::move(handler)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        handler_(message, connection);
        return true;
    }

private:
    Handler handler_;
};

// A method call from `bus` whose answer is kept: the test waits for `done`.
struct RecordedCall {
    bool done = false;
    QDBusMessage reply;
};

inline std::shared_ptr<RecordedCall> CallAndRecord(const QDBusConnection& bus,
                                                   const QDBusMessage& call) {
    auto record = std::make_shared<RecordedCall>();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [record, watcher] {
        record->reply = watcher->reply();
        record->done = true;
        watcher->deleteLater();
    });
    return record;
}

}  // namespace z472::test
