// A fake desktop portal on a private bus that plays RemoteDesktop's Request/Response
// pattern: each call is answered with its request object's path, then that object's
// Response signal; the keys typed and the calls made are kept for the test to look at.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <utility>
#include <vector>

#include "fake_desktop_peer.h"
#include "watch_test_util.h"

namespace z472::test {

class FakePortal {
public:
    FakePortal(QDBusConnection bus)
        : bus_(std::move(bus)),
          object_([this](const QDBusMessage& m, const QDBusConnection& c) { handle(m, c); }) {
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &object_,
                                   QDBusConnection::SubPath);
    }
    ~FakePortal() {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    uint startAnswer = 0;  // 0 allowed, 1 cancelled by the user
    QStringList calls;     // the methods in the order they came
    QVariantMap selectOptions;
    std::vector<std::pair<int, uint>> keys;  // keysym, pressed
    int issuedTokens = 0;
    int closes = 0;
    std::function<void()> onCreateSession;

    // Waits until everything `from` sent to the portal before now has been handled.
    static bool Drain(const QDBusConnection& from) {
        QDBusPendingCall ping = from.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("test.Fake"),
            QStringLiteral("Ping")));
        QDBusPendingCallWatcher watcher(ping);
        return WaitUntil([&] { return watcher.isFinished(); }) && !watcher.isError();
    }

private:
    void handle(const QDBusMessage& m, const QDBusConnection& c) {
        // A ping (not a portal method) tells the test that everything sent before it by the
        // same connection has been handled: the bus keeps one sender's messages in order.
        if (m.member() == "Ping") {
            c.send(m.createReply());
            return;
        }
        calls << m.member();
        if (m.member() == "NotifyKeyboardKeysym") {
            keys.emplace_back(m.arguments().value(2).toInt(), m.arguments().value(3).toUInt());
            c.send(m.createReply());
            return;
        }
        if (m.member() == "Close") {
            ++closes;
            c.send(m.createReply());
            return;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().last());
        QString sender = m.service();
        sender.remove(0, 1).replace('.', '_');
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value("handle_token").toString());
        c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        uint code = 0;
        QVariantMap results;
        if (m.member() == "CreateSession") {
            if (onCreateSession) onCreateSession();
            results["session_handle"] = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                            .arg(sender, options.value("session_handle_token").toString());
        } else if (m.member() == "SelectDevices") {
            selectOptions = options;
        } else if (m.member() == "Start") {
            code = startAnswer;
            if (code == 0) {
                results["devices"] = 1u;
                results["restore_token"] = QStringLiteral("token-%1").arg(++issuedTokens);
            }
        }
        QDBusMessage response = QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
        response << code << results;
        c.send(response);
    }

    QDBusConnection bus_;
    FakeObject object_;
};

}  // namespace z472::test
