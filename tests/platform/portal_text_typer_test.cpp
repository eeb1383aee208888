// Typing through the RemoteDesktop portal against a fake portal on a private bus that plays
// the Request/Response pattern: the consent is explained before a start without a token, the
// restore token is stored (0600) and replaced after each start, a refusal gives a clear
// reason and asks nothing more.
#include "platform/portal_text_typer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include "core/typed_text.h"
#include "fake_desktop_peer.h"
#include "private_bus.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

using test::WaitUntil;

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

private:
    void handle(const QDBusMessage& m, const QDBusConnection& c) {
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
    test::FakeObject object_;
};

class PortalTextTyperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        program_ = bus_.connect("program");
        portal_ = std::make_unique<FakePortal>(bus_.connect("portal"));
        tokenPath_ = (dir_.path() + '/' + PortalTextTyper::TokenFileName()).toStdString();
    }
    std::unique_ptr<PortalTextTyper> makeTyper() {
        auto typer = std::make_unique<PortalTextTyper>(PortalTextTyper::Options{program_, tokenPath_});
        QObject::connect(typer.get(), &PortalTextTyper::consentExplanation,
                         [this](const QString&) { ++explanations_; });
        return typer;
    }
    QString storedToken() {
        QFile file(QString::fromStdString(tokenPath_));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    test::PrivateBus bus_;
    QDBusConnection program_{QString()};
    std::unique_ptr<FakePortal> portal_;
    QTemporaryDir dir_;
    std::string tokenPath_;
    int explanations_ = 0;
};

TEST_F(PortalTextTyperTest, FirstUseExplainsTypesAndKeepsTheToken) {
    std::string why;
    ASSERT_TRUE(PortalTextTyper::Available(program_, &why)) << why;
    auto typer = makeTyper();
    int explainedBeforeAsked = -1;
    portal_->onCreateSession = [&] { explainedBeforeAsked = explanations_; };
    ASSERT_TRUE(typer->typeText(u"a\u20AC", &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return portal_->keys.size() == 4; })) << typer->failure().toStdString();
    EXPECT_EQ(explainedBeforeAsked, 1);
    EXPECT_EQ(portal_->calls.mid(0, 3), (QStringList{"CreateSession", "SelectDevices", "Start"}));
    EXPECT_EQ(portal_->selectOptions.value("types").toUInt(), 1u);         // the keyboard only
    EXPECT_EQ(portal_->selectOptions.value("persist_mode").toUInt(), 2u);  // until revoked
    EXPECT_FALSE(portal_->selectOptions.contains("restore_token"));
    const int euro = static_cast<int>(kKeysymUnicodeBase + 0x20AC);
    EXPECT_EQ(portal_->keys, (std::vector<std::pair<int, uint>>{{0x61, 1}, {0x61, 0}, {euro, 1}, {euro, 0}}));
    EXPECT_EQ(storedToken(), QStringLiteral("token-1"));
    struct stat st {};
    ASSERT_EQ(::stat(tokenPath_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The session stays: a second text is typed without asking again.
    ASSERT_TRUE(typer->typeText(u"b", &why));
    ASSERT_TRUE(WaitUntil([&] { return portal_->keys.size() == 6; }));
    EXPECT_EQ(portal_->calls.count("Start"), 1);
    typer.reset();
    ASSERT_TRUE(WaitUntil([&] { return portal_->closes == 1; }));
}

// A later run starts with the stored token, asks nothing, and keeps the new token.
TEST_F(PortalTextTyperTest, StoredTokenIsUsedAndRenewed) {
    {
        auto first = makeTyper();
        std::string why;
        ASSERT_TRUE(first->typeText(u"x", &why));
        ASSERT_TRUE(WaitUntil([&] { return storedToken() == "token-1"; }));
    }
    explanations_ = 0;
    auto second = makeTyper();
    std::string why;
    ASSERT_TRUE(second->typeText(u"y", &why));
    ASSERT_TRUE(WaitUntil([&] { return second->sessionStarted(); })) << second->failure().toStdString();
    EXPECT_EQ(explanations_, 0);
    EXPECT_EQ(portal_->selectOptions.value("restore_token").toString(), QStringLiteral("token-1"));
    EXPECT_EQ(storedToken(), QStringLiteral("token-2"));
}

// The user cancels the desktop's dialog: the text is not typed, the reason says so, nothing
// more is asked in this run and the stored token is untouched.
TEST_F(PortalTextTyperTest, RefusalIsClearAndFinal) {
    portal_->startAnswer = 1;
    auto typer = makeTyper();
    QString failure;
    QObject::connect(typer.get(), &PortalTextTyper::failed, [&](const QString& why) { failure = why; });
    std::string why;
    ASSERT_TRUE(typer->typeText(u"secret", &why));
    ASSERT_TRUE(WaitUntil([&] { return !failure.isEmpty(); }));
    EXPECT_TRUE(failure.contains(QLatin1String("did not allow"))) << failure.toStdString();
    EXPECT_TRUE(portal_->keys.empty());
    EXPECT_FALSE(typer->busy());
    EXPECT_FALSE(typer->typeText(u"again", &why));
    EXPECT_EQ(QString::fromStdString(why), failure);
    EXPECT_EQ(portal_->calls.count("CreateSession"), 1);
    EXPECT_TRUE(storedToken().isEmpty());
}

}  // namespace
}  // namespace z472
