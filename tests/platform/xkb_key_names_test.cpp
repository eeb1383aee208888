// Key names from the layout of a real X server (a private Xvfb): switched with setxkbmap as
// a user would, while the source stays open, the names follow; keys the layout types no
// visible character for keep the key tables' names.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/key_names.h"
#include "platform/xkb_key_names.h"
#include "platform_test_util.h"
#include "support/xvfb_server.h"

namespace z472::test {
namespace {

class XkbKeyNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ProgramInPath("setxkbmap"))
            GTEST_SKIP() << "setxkbmap is not installed (x11-xkb-utils)";
        std::string why;
        ASSERT_TRUE(server_.start(&why)) << why;
        SetLayout("us");
        source_ = XkbKeyNameSource::Open(server_.display(), &why);
        ASSERT_NE(source_, nullptr) << why;
    }

    void SetLayout(const char* layout) {
        const ProgramRun run =
            RunProgram(QStringLiteral("setxkbmap"),
                       {QStringLiteral("-display"), QString::fromStdString(server_.display()),
                        QString::fromLatin1(layout)});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
    }

    // The layout change reaches the source as a notice on its connection: wait for it.
    std::u16string NameOnceItIs(int scan, const std::u16string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::u16string name = source_->Name(scan, false);
        while (name != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            name = source_->Name(scan, false);
        }
        return name;
    }

    XvfbServer server_;
    std::shared_ptr<XkbKeyNameSource> source_;
};

TEST_F(XkbKeyNamesTest, NamesFollowTheLayoutWhileTheProgramRuns) {
    EXPECT_EQ(source_->Name(0x1E, false), u"A");
    EXPECT_EQ(source_->Name(0x10, false), u"Q");
    EXPECT_EQ(source_->Name(0x02, false), u"1");

    SetLayout("fr");
    EXPECT_EQ(NameOnceItIs(0x1E, u"Q"), u"Q");
    EXPECT_EQ(source_->Name(0x10, false), u"A");
    EXPECT_EQ(source_->Name(0x02, false), u"&");       // the base level of the digit row
    EXPECT_EQ(source_->Name(0x1A, false), u"^");       // a dead key shows its accent
    EXPECT_EQ(source_->Name(0x03, false), u"\u00C9");  // é, shown as a capital

    // Through the key tables: the usage stays that of the key's place.
    const HookKey key = KeyFromHookEvent(0, 0x1E, 0, *source_);
    EXPECT_EQ(key.name, u"Q");
    EXPECT_EQ(key.usage, 0x04);
    EXPECT_EQ(KeyFromUsage(0x14, *source_).name, u"A");  // usage Q sits where fr has A

    SetLayout("us");
    EXPECT_EQ(NameOnceItIs(0x1E, u"A"), u"A");
}

TEST_F(XkbKeyNamesTest, KeysWithoutAVisibleCharacterKeepTheTableNames) {
    struct Case {
        int scan;
        bool extended;
        const char16_t* tableName;
    };
    const Case cases[] = {
        {0x2A, false, u"L-SHIFT"},  {0x36, true, u"R-SHIFT"}, {0x1C, false, u"Enter"},
        {0x39, false, u"Spacebar"}, {0x0F, false, u"TAB"},    {0x3B, false, u"F1"},
        {0x47, false, u"NPAD 7"},   {0x37, false, u"NPAD *"}, {0x53, true, u"Delete"},
        {0x48, true, u"Up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        EXPECT_EQ(source_->Name(c.scan, c.extended), u"");
        EXPECT_EQ(KeyFromHookEvent(0, c.scan, c.extended ? 0x01 : 0x00, *source_).name,
                  c.tableName);
    }
}

TEST_F(XkbKeyNamesTest, TheSourceInstalledAtStartConnectsOnFirstUse) {
    SetLayout("fr");
    const std::shared_ptr<PlatformKeyNameSource> lazy = LazyXkbKeyNameSource(server_.display());
    EXPECT_EQ(KeyFromUsage(0x04, *lazy).name, u"Q");
    EXPECT_EQ(KeyFromUsage(0xE1, *lazy).name, u"L-SHIFT");
    SetLayout("us");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (KeyFromUsage(0x04, *lazy).name != u"A" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(KeyFromUsage(0x04, *lazy).name, u"A");

    // Without a server it names nothing, so the fixed names stay.
    const std::shared_ptr<PlatformKeyNameSource> none = LazyXkbKeyNameSource(":4242");
    EXPECT_EQ(KeyFromUsage(0x04, *none).name, u"A");
    EXPECT_EQ(KeyFromUsage(0x2D, *none).name, u"-_");
}

TEST(XkbKeyNames, NoServerGivesAReasonAndTheTableNamesStay) {
    const std::shared_ptr<PlatformKeyNameSource> before = CurrentPlatformKeyNameSource();
    std::string why;
    EXPECT_EQ(XkbKeyNameSource::Open(":4242", &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(InstallXkbKeyNames(":4242", &why));
    EXPECT_EQ(CurrentPlatformKeyNameSource(), before);
}

}  // namespace
}  // namespace z472::test
