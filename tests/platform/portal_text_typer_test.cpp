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
#include "fake_portal.h"
#include "private_bus.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

using test::FakePortal;
using test::WaitUntil;

class PortalTextTyperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        program_ = bus_.connect("program");
        portal_ = std::make_unique<FakePortal>(bus_.connect("portal"));
        tokenPath_ = (dir_.path() + '/' + PortalTextTyper::TokenFileName()).toStdString();
    }
    std::unique_ptr<PortalTextTyper> makeTyper(bool explainFirst = false) {
        auto typer = std::make_unique<PortalTextTyper>(
            PortalTextTyper::Options{program_, tokenPath_, explainFirst});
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

// With the window's explanation first, the desktop is asked only after the user's answer:
// OK lets the texts typed meanwhile through once the desktop allows it; declining asks the
// desktop nothing and keeps typing off for the run.
TEST_F(PortalTextTyperTest, TheDesktopIsAskedOnlyAfterTheExplanationIsAnswered) {
    for (const bool proceed : {true, false}) {
        SCOPED_TRACE(proceed ? "OK" : "declined");
        ASSERT_TRUE(FakePortal::Drain(program_));  // the last round's typer closed its session
        portal_->calls.clear();
        portal_->keys.clear();
        explanations_ = 0;
        auto typer = makeTyper(true);
        QString failure;
        QObject::connect(typer.get(), &PortalTextTyper::failed, [&](const QString& why) { failure = why; });
        std::string why;
        ASSERT_TRUE(typer->typeText(u"a", &why)) << why;
        ASSERT_TRUE(typer->typeText(u"b", &why)) << why;
        EXPECT_EQ(explanations_, 1);
        EXPECT_TRUE(typer->awaitingExplanationAnswer());
        // Nothing reaches the desktop while the window waits for the user.
        ASSERT_TRUE(FakePortal::Drain(program_));
        EXPECT_TRUE(portal_->calls.isEmpty()) << portal_->calls.join(',').toStdString();
        typer->explanationAnswered(proceed);
        if (proceed) {
            ASSERT_TRUE(WaitUntil([&] { return portal_->keys.size() == 4; })) << failure.toStdString();
            EXPECT_EQ(portal_->keys.front().first, 0x61);
            EXPECT_EQ(storedToken(), QStringLiteral("token-%1").arg(portal_->issuedTokens));
            QFile::remove(QString::fromStdString(tokenPath_));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !failure.isEmpty(); }));
            EXPECT_TRUE(failure.contains(QLatin1String("declined"))) << failure.toStdString();
            EXPECT_FALSE(typer->typeText(u"c", &why));
            EXPECT_FALSE(typer->busy());
            ASSERT_TRUE(FakePortal::Drain(program_));
            EXPECT_TRUE(portal_->calls.isEmpty()) << portal_->calls.join(',').toStdString();
        }
        // A late or repeated answer changes nothing.
        typer->explanationAnswered(true);
        EXPECT_FALSE(typer->awaitingExplanationAnswer());
    }
}

}  // namespace
}  // namespace z472
