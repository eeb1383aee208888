// Key repeat over XKB on a real X server (a private Xvfb), checked the way a user and other
// X clients see it: XkbGetAutoRepeatRate on a connection of the test's own, and `xset q`.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "core/key_repeat.h"
#include "platform/desktop_repeat_settings.h"
#include "platform/no_key_repeat.h"
#include "platform/system_key_repeat.h"
#include "platform/xkb_key_repeat.h"
#include "platform_test_util.h"
#include "support/xvfb_server.h"
#include "test_util.h"

// Xlib last: its macros must not meet the other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace z472::test {
namespace {

class XkbRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.start(&why)) << why;
        repeat_ = XkbKeyRepeat::Open(server_.display(), &why);
        ASSERT_NE(repeat_, nullptr) << why;
    }

    // What another client of the server reads.
    RepeatRate ServerRate() {
        Display* client = XOpenDisplay(server_.display().c_str());
        EXPECT_NE(client, nullptr);
        if (!client) return {};
        unsigned delay = 0, interval = 0;
        EXPECT_TRUE(XkbGetAutoRepeatRate(client, XkbUseCoreKbd, &delay, &interval));
        XCloseDisplay(client);
        return {static_cast<int>(delay), static_cast<int>(interval)};
    }

    bool HaveXset() { return ProgramInPath("xset"); }
    // What `xset q` shows; nullopt when xset is not installed or its output is not understood.
    std::optional<XsetRepeat> Xset(const QStringList& arguments = {QStringLiteral("q")}) {
        QStringList args = {QStringLiteral("-display"), QString::fromStdString(server_.display())};
        args += arguments;
        const ProgramRun run = RunProgram(QStringLiteral("xset"), args);
        EXPECT_TRUE(run.finished) << run.err.toStdString();
        if (arguments.first() != QLatin1String("q")) return XsetRepeat{};
        return ParseXsetQuery(run.out);
    }

    XvfbServer server_;
    std::unique_ptr<XkbKeyRepeat> repeat_;
};

TEST_F(XkbRepeatTest, DelayAndSpeedReachTheServerAsAUserSeesThem) {
    EXPECT_EQ(ApplyRepeatDelay(*repeat_, 2, false), RepeatApplyResult::Set);
    EXPECT_EQ(ApplyRepeatSpeed(*repeat_, 15, false), RepeatApplyResult::Set);
    EXPECT_EQ(ServerRate(), (RepeatRate{750, 63}));
    EXPECT_EQ(CurrentRepeatDelay(*repeat_), 2);
    EXPECT_EQ(CurrentRepeatSpeed(*repeat_), 15);
    // The same values again change nothing.
    EXPECT_EQ(ApplyRepeatDelay(*repeat_, 2, false), RepeatApplyResult::Unchanged);
    EXPECT_EQ(ApplyRepeatSpeed(*repeat_, 15, false), RepeatApplyResult::Unchanged);

    if (!HaveXset()) GTEST_SKIP() << "xset is not installed (Debian package x11-xserver-utils)";
    const auto shown = Xset();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->on);
    EXPECT_EQ(shown->delayMs, 750);
    EXPECT_EQ(shown->rate, 1000 / 63);  // xset shows whole characters per second: 15
}

TEST_F(XkbRepeatTest, EveryIndexGivesItsValueOnTheServer) {
    for (int d = kRepeatDelayMin; d <= kRepeatDelayMax; ++d) {
        ASSERT_TRUE(repeat_->setDelay(d, false)) << repeat_->lastError();
        EXPECT_EQ(ServerRate().delayMs, RepeatDelayMs(d)) << d;
    }
    for (int s = kRepeatSpeedMin; s <= kRepeatSpeedMax; ++s) {
        ASSERT_TRUE(repeat_->setSpeed(s, false)) << repeat_->lastError();
        const RepeatRate rate = ServerRate();
        EXPECT_EQ(rate.intervalMs, RepeatIntervalMs(s)) << s;
        EXPECT_EQ(rate.delayMs, RepeatDelayMs(kRepeatDelayMax)) << "the speed kept the delay";
        EXPECT_EQ(CurrentRepeatSpeed(*repeat_), s);
    }
    EXPECT_FALSE(repeat_->setDelay(4, false));
    EXPECT_FALSE(repeat_->setSpeed(-1, false));
    EXPECT_FALSE(repeat_->setRate({0, 33}));
    EXPECT_FALSE(repeat_->setRate({500, 70000}));
    EXPECT_EQ(ServerRate(), (RepeatRate{1000, RepeatIntervalMs(31)}));  // refused: unchanged
}

TEST_F(XkbRepeatTest, ValuesSetElsewhereAreReadAsTheNearestAndReplaced) {
    if (!HaveXset()) GTEST_SKIP() << "xset is not installed (Debian package x11-xserver-utils)";
    // The X server's own default, as `xset r rate` sets it: 660 ms and 25 per second.
    Xset(
        {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("660"), QStringLiteral("25")});
    EXPECT_EQ(ServerRate(), (RepeatRate{660, 40}));
    EXPECT_EQ(CurrentRepeatDelay(*repeat_), 2);
    EXPECT_EQ(CurrentRepeatSpeed(*repeat_), 25);
    // Near is not equal: the profile's exact values are set.
    EXPECT_EQ(ApplyRepeatDelay(*repeat_, 2, false), RepeatApplyResult::Set);
    EXPECT_EQ(ApplyRepeatSpeed(*repeat_, 25, false), RepeatApplyResult::Set);
    EXPECT_EQ(ServerRate(), (RepeatRate{750, 41}));
}

TEST_F(XkbRepeatTest, SettingAValueTurnsRepeatOn) {
    if (!HaveXset()) GTEST_SKIP() << "xset is not installed (Debian package x11-xserver-utils)";
    Xset({QStringLiteral("r"), QStringLiteral("off")});
    auto shown = Xset();
    ASSERT_TRUE(shown.has_value());
    ASSERT_FALSE(shown->on);
    ASSERT_TRUE(repeat_->setDelay(0, false)) << repeat_->lastError();
    shown = Xset();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->on);
    EXPECT_EQ(shown->delayMs, 250);
}

TEST_F(XkbRepeatTest, PersistStoresTheDesktopSettingEvenWhenTheLiveValueIsEqual) {
    TempDir config;
    DesktopRepeatSettings::Options options;
    options.desktop = RepeatDesktop::Kde;
    options.configFolder = config.folder();
    DesktopRepeatSettings desktop(options);
    repeat_->setDesktopSettings(&desktop);
    const std::string kcminputrc = config.file("kcminputrc");

    // Trying a value out (the slider) changes the session only.
    EXPECT_EQ(ApplyRepeatDelay(*repeat_, 3, false), RepeatApplyResult::Set);
    EXPECT_EQ(ApplyRepeatSpeed(*repeat_, 31, false), RepeatApplyResult::Set);
    EXPECT_FALSE(FileExists(kcminputrc));
    // Applying the profile stores the same values although the session has them already.
    EXPECT_EQ(ApplyRepeatDelay(*repeat_, 3, true), RepeatApplyResult::Set);
    EXPECT_EQ(ApplyRepeatSpeed(*repeat_, 31, true), RepeatApplyResult::Set);
    EXPECT_EQ(ReadText(kcminputrc), "[Keyboard]\nRepeatDelay=1000\nRepeatRate=30.00\n");
    EXPECT_EQ(ServerRate(), (RepeatRate{1000, 33}));
}

TEST_F(XkbRepeatTest, ADesktopThatCannotBeWrittenFailsThePersistentSet) {
    TempDir config;
    // kcminputrc is a folder: it can be neither read nor replaced.
    ASSERT_TRUE(EnsureFolder(config.file("kcminputrc"), 0700, nullptr));
    DesktopRepeatSettings::Options options;
    options.desktop = RepeatDesktop::Kde;
    options.configFolder = config.folder();
    DesktopRepeatSettings desktop(options);
    repeat_->setDesktopSettings(&desktop);
    EXPECT_EQ(ApplyRepeatDelay(*repeat_, 1, true), RepeatApplyResult::Failed);
    EXPECT_NE(repeat_->lastError().find("kcminputrc"), std::string::npos) << repeat_->lastError();
    EXPECT_EQ(ServerRate().delayMs, 500);  // the session still got the value
}

TEST(XkbRepeatOpen, NeedsAReachableDisplay) {
    std::string why;
    {
        ScopedEnv display("DISPLAY", nullptr);
        EXPECT_EQ(XkbKeyRepeat::Open("", &why), nullptr);
        EXPECT_NE(why.find("DISPLAY is not set"), std::string::npos) << why;
        auto fallback = CreateSystemKeyRepeat(nullptr);
        auto* none = dynamic_cast<NoKeyRepeat*>(fallback.get());
        ASSERT_NE(none, nullptr);
        EXPECT_NE(none->notice().find("DISPLAY is not set"), std::string::npos);
    }
    EXPECT_EQ(XkbKeyRepeat::Open(":65000", &why), nullptr);
    EXPECT_NE(why.find("cannot open the X11 display \":65000\""), std::string::npos) << why;
    EXPECT_EQ(XkbKeyRepeat::Use(nullptr, &why), nullptr);

    XvfbServer server;
    ASSERT_TRUE(server.start(&why)) << why;
    ScopedEnv display("DISPLAY", server.display().c_str());
    auto chosen = CreateSystemKeyRepeat(nullptr);
    ASSERT_NE(dynamic_cast<XkbKeyRepeat*>(chosen.get()), nullptr);
    EXPECT_TRUE(chosen->currentRate().has_value());

    // A connection the caller owns is used and left open.
    Display* own = XOpenDisplay(server.display().c_str());
    ASSERT_NE(own, nullptr);
    {
        auto borrowed = XkbKeyRepeat::Use(own, &why);
        ASSERT_NE(borrowed, nullptr) << why;
        ASSERT_TRUE(borrowed->setDelay(1, false));
    }
    unsigned delay = 0, interval = 0;
    EXPECT_TRUE(XkbGetAutoRepeatRate(own, XkbUseCoreKbd, &delay, &interval));
    EXPECT_EQ(delay, 500u);
    XCloseDisplay(own);
}

}  // namespace
}  // namespace z472::test
