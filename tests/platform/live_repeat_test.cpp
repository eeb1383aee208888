// The desktops' live key repeat in GNOME and KDE Plasma Wayland sessions: GNOME's keyboard
// keys through GIO (on GLib's keyfile back end in a temporary folder, so the user's own
// settings are never touched), KDE's kcminputrc and the change notice KWin listens to (on a
// private bus), and which backend each kind of session tries, in which order.
#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "core/file_io.h"
#include "core/key_repeat.h"
#include "platform/desktop_repeat_settings.h"
#include "platform/gio_settings.h"
#include "platform/gnome_key_repeat.h"
#include "platform/kde_key_repeat.h"
#include "platform/system_key_repeat.h"
#include "private_bus.h"
#include "test_util.h"

namespace z472 {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Keeps every signal the bus routes to it.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QDBusMessage> messages;
public slots:
    void take(const QDBusMessage& message) { messages.push_back(message); }
};

std::string KeyfileText(const std::string& path) {
    return FileExists(path) ? ReadText(path) : std::string();
}

class GnomeLiveRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        repeat_ = GnomeKeyRepeat::Open(keyfile(), &why);
        if (!repeat_) GTEST_SKIP() << why;  // GIO or GNOME's keyboard schema is not installed
    }
    std::string keyfile() const { return dir_.file("keyfile"); }

    TempDir dir_;
    std::unique_ptr<GnomeKeyRepeat> repeat_;
};

TEST_F(GnomeLiveRepeatTest, EveryIndexIsWrittenAndReadBackExactly) {
    for (int delay = kRepeatDelayMin; delay <= kRepeatDelayMax; ++delay) {
        ASSERT_TRUE(repeat_->setDelay(delay, false)) << repeat_->lastError();
        const auto now = repeat_->currentRate();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->delayMs, RepeatDelayMs(delay));
        EXPECT_EQ(CurrentRepeatDelay(*repeat_), delay);
    }
    for (int speed = kRepeatSpeedMin; speed <= kRepeatSpeedMax; ++speed) {
        ASSERT_TRUE(repeat_->setSpeed(speed, true)) << repeat_->lastError();
        EXPECT_EQ(repeat_->currentRate()->intervalMs, RepeatIntervalMs(speed));
        EXPECT_EQ(CurrentRepeatSpeed(*repeat_), speed);
    }
    // The apply rule sees the value it set as the desktop's own: nothing is written again.
    EXPECT_EQ(ApplyRepeatSpeed(*repeat_, kRepeatSpeedMax, false), RepeatApplyResult::Unchanged);
    EXPECT_FALSE(repeat_->setDelay(4, false));
    EXPECT_FALSE(repeat_->setSpeed(-1, false));
}

TEST_F(GnomeLiveRepeatTest, TurnsRepeatOnAndStoresTheKeysForGood) {
    // Repeat turned off in the desktop's settings (GLib's keyfile form of the keys).
    repeat_.reset();
    WriteText(keyfile(), "[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n");
    std::string why;
    repeat_ = GnomeKeyRepeat::Open(keyfile(), &why);
    ASSERT_TRUE(repeat_) << why;
    ASSERT_TRUE(repeat_->setDelay(2, false)) << repeat_->lastError();
    ASSERT_TRUE(repeat_->setSpeed(15, false)) << repeat_->lastError();
    repeat_.reset();  // waits until the writes are stored
    const std::string text = KeyfileText(keyfile());
    EXPECT_NE(text.find("\ndelay=750\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrepeat-interval=63\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrepeat=true\n"), std::string::npos) << text;

    // A new start reads what the last one stored.
    auto again = GnomeKeyRepeat::Open(keyfile(), &why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->currentRate(), (RepeatRate{750, 63}));
}

TEST(GioSettingsTest, RefusesAMissingSchemaOrKeyWithTheReason) {
    TempDir dir;
    std::string why;
    if (!GioSettings::Open("org.gnome.desktop.peripherals.keyboard", {}, dir.file("k"), &why))
        GTEST_SKIP() << why;
    EXPECT_FALSE(GioSettings::Open("example.brimvale.no-such-schema", {}, dir.file("k"), &why));
    EXPECT_NE(why.find("is not installed"), std::string::npos) << why;
    EXPECT_FALSE(GioSettings::Open("org.gnome.desktop.peripherals.keyboard", {{"no-such-key", "u"}},
                                   dir.file("k"), &why));
    EXPECT_NE(why.find("has no key \"no-such-key\""), std::string::npos) << why;
    // "repeat" is a boolean: reading it as a number would read garbage.
    EXPECT_FALSE(GioSettings::Open("org.gnome.desktop.peripherals.keyboard", {{"repeat", "u"}},
                                   dir.file("k"), &why));
    EXPECT_NE(why.find("another type"), std::string::npos) << why;
}

// In a GNOME Wayland session the program's choice is GNOME's own keys, on the session's
// default store (here GLib's keyfile store in a temporary folder, named through the
// environment as a session would name dconf), and the later stored-setting path is never
// asked: a second, later write could only repeat the value or put back an older one.
TEST(LiveRepeatChoiceTest, GnomeWaylandSetsGnomesKeysAndLeavesTheStoredPathAlone) {
    TempDir dir;
    const QByteArray saved[] = {qgetenv("GSETTINGS_BACKEND"), qgetenv("XDG_CONFIG_HOME"),
                                qgetenv("DBUS_SESSION_BUS_ADDRESS")};
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.folder()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");  // only named
    DesktopRepeatSettings::Options options;
    options.desktop = RepeatDesktop::Gnome;
    options.gsettings = QStringLiteral("/nonexistent/gsettings");
    options.gsettingsDelayMs = 0;
    DesktopRepeatSettings stored(options);
    QSignalSpy storedRuns(&stored, &DesktopRepeatSettings::gsettingsFinished);

    DesktopSession session;
    session.kind = SessionKind::Wayland;
    session.compositor = Compositor::GnomeShell;
    BackendChoice choice;
    auto repeat = CreateSystemKeyRepeat(session, DefaultKeyRepeatFactories(), &stored, &choice);
    if (choice.backend == "GNOME settings") {
        EXPECT_EQ(ApplyRepeatDelay(*repeat, 3, true), RepeatApplyResult::Set);
        EXPECT_EQ(ApplyRepeatSpeed(*repeat, 0, true), RepeatApplyResult::Set);
        EXPECT_FALSE(stored.busy());
        repeat.reset();  // stores the writes
        const std::string text = KeyfileText(dir.file("glib-2.0/settings/keyfile"));
        EXPECT_NE(text.find("\ndelay=1000\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nrepeat-interval=400\n"), std::string::npos) << text;
        EXPECT_TRUE(storedRuns.isEmpty());
    }
    const char* names[] = {"GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
    if (choice.backend != "GNOME settings") GTEST_SKIP() << choice.backend << ": " << choice.note;
}

class KdeLiveRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon did not start";
        program_ = bus_.connect(QStringLiteral("program"));
        kwin_ = bus_.connect(QStringLiteral("kwin"));
        // What KConfigWatcher subscribes to for kcminputrc: any sender, that path and signal.
        ASSERT_TRUE(kwin_.connect(
            QString(), QStringLiteral("/kcminputrc"), QStringLiteral("org.kde.kconfig.notify"),
            QStringLiteral("ConfigChanged"), &recorder_, SLOT(take(QDBusMessage))));
        std::string why;
        repeat_ = KdeKeyRepeat::Open(dir_.folder(), program_, &why);
        ASSERT_TRUE(repeat_) << why;
    }

    // The next notice KWin's side receives: the keys it names, by group.
    QHash<QString, QByteArrayList> NextNotice() {
        const std::size_t seen = taken_;
        if (!QTest::qWaitFor([&] { return recorder_.messages.size() > seen; }, 5000)) return {};
        const QDBusMessage& message = recorder_.messages[taken_++];
        EXPECT_EQ(message.type(), QDBusMessage::SignalMessage);
        EXPECT_EQ(message.path(), QStringLiteral("/kcminputrc"));
        EXPECT_EQ(message.interface(), QStringLiteral("org.kde.kconfig.notify"));
        EXPECT_EQ(message.member(), QStringLiteral("ConfigChanged"));
        EXPECT_EQ(message.signature(), QStringLiteral("a{saay}"));
        QHash<QString, QByteArrayList> changes;
        if (!message.arguments().isEmpty())
            message.arguments().first().value<QDBusArgument>() >> changes;
        return changes;
    }

    test::PrivateBus bus_;
    QDBusConnection program_{QString()};
    QDBusConnection kwin_{QString()};
    SignalRecorder recorder_;
    std::size_t taken_ = 0;
    TempDir dir_;
    std::unique_ptr<KdeKeyRepeat> repeat_;
};

TEST_F(KdeLiveRepeatTest, WritesTheFileThenTellsKWinWhichKeysChanged) {
    // Before anything is written, what KWin itself takes.
    EXPECT_EQ(repeat_->currentRate(), (RepeatRate{660, 40}));

    WriteText(dir_.file("kcminputrc"), "[Mouse]\ncursorSize=36\n\n[Keyboard]\nKeyRepeat=nothing\n");
    ASSERT_TRUE(repeat_->setDelay(1, false)) << repeat_->lastError();
    const auto delayNotice = NextNotice();
    EXPECT_EQ(delayNotice.value(QStringLiteral("Keyboard")), QByteArrayList{"RepeatDelay"});
    // The file holds the value by the time the notice is out (KWin reads it then).
    std::string text = ReadText(dir_.file("kcminputrc"));
    EXPECT_NE(text.find("RepeatDelay=500"), std::string::npos) << text;
    EXPECT_NE(text.find("KeyRepeat=repeat"), std::string::npos) << text;
    EXPECT_NE(text.find("cursorSize=36"), std::string::npos) << text;

    ASSERT_TRUE(repeat_->setSpeed(15, true)) << repeat_->lastError();
    EXPECT_EQ(NextNotice().value(QStringLiteral("Keyboard")), QByteArrayList{"RepeatRate"});
    text = ReadText(dir_.file("kcminputrc"));
    EXPECT_NE(text.find("RepeatRate=15.81"), std::string::npos) << text;

    // A value the file already holds (a persistent apply of an unchanged value) needs no
    // notice: KWin would only send the same repeat to every program again.
    ASSERT_TRUE(repeat_->setSpeed(15, true)) << repeat_->lastError();
    EXPECT_FALSE(QTest::qWaitFor([&] { return recorder_.messages.size() > taken_; }, 300));

    // An index out of range changes nothing and tells nobody.
    EXPECT_FALSE(repeat_->setDelay(9, false));
    EXPECT_FALSE(QTest::qWaitFor([&] { return recorder_.messages.size() > taken_; }, 300));
}

TEST_F(KdeLiveRepeatTest, EverySpeedReadsBackAsTheSameIndex) {
    // The file keeps the rate with two decimals; each index must still come back as itself,
    // or the apply rule would write it again on every profile switch.
    for (int speed = kRepeatSpeedMin; speed <= kRepeatSpeedMax; ++speed) {
        ASSERT_TRUE(repeat_->setSpeed(speed, false)) << repeat_->lastError();
        EXPECT_EQ(repeat_->currentRate()->intervalMs, RepeatIntervalMs(speed)) << speed;
        EXPECT_EQ(ApplyRepeatSpeed(*repeat_, speed, false), RepeatApplyResult::Unchanged);
    }
    for (int delay = kRepeatDelayMin; delay <= kRepeatDelayMax; ++delay) {
        ASSERT_TRUE(repeat_->setDelay(delay, false));
        EXPECT_EQ(CurrentRepeatDelay(*repeat_), delay);
    }
}

TEST_F(KdeLiveRepeatTest, OddValuesReadAsDefaultsOrWithinRange) {
    const struct {
        const char* keyboard;
        RepeatRate expected;
    } cases[] = {
        {"RepeatDelay=abc\nRepeatRate=x", {660, 40}},
        {"RepeatDelay=99999999999\nRepeatRate=-3", {660, 40}},
        {"RepeatDelay=0\nRepeatRate=1e-300", {1, 65535}},
        {"RepeatDelay=250\nRepeatRate=inf", {250, 1}},
        {"RepeatDelay=600\nRepeatRate=nan", {600, 40}},
        {"RepeatDelay= 500 \nRepeatRate=30", {500, 33}},
    };
    for (const auto& c : cases) {
        WriteText(dir_.file("kcminputrc"), std::string("[Keyboard]\n") + c.keyboard + "\n");
        EXPECT_EQ(repeat_->currentRate(), c.expected) << c.keyboard;
    }
}

TEST_F(KdeLiveRepeatTest, AFileThatCannotBeReadIsNeitherReadNorReplaced) {
    // Larger than any settings file the reader takes: replacing it with the few lines that
    // could be read would lose the user's other settings.
    const std::string file = dir_.file("kcminputrc");
    const std::string text = "[Keyboard]\nRepeatDelay=300\n" + std::string(9u << 20, '#') + "\n";
    WriteText(file, text);
    EXPECT_FALSE(repeat_->currentRate());
    EXPECT_FALSE(repeat_->setDelay(2, false));
    EXPECT_NE(repeat_->lastError().find("cannot read"), std::string::npos) << repeat_->lastError();
    EXPECT_EQ(ReadText(file), text);
    EXPECT_FALSE(QTest::qWaitFor([&] { return !recorder_.messages.empty(); }, 300));
}

// Which of the desktop backends (all but XKB, which depends on the X display of the test
// run) each kind of session tries, in the list's order. None can open here: sway's socket
// does not exist and the desktops' need a session bus, so each tried one gives its reason.
TEST(KeyRepeatFactoriesTest, EachSessionTriesItsCompositorsWayBeforeXkb) {
    const std::vector<KeyRepeatFactory> factories = DefaultKeyRepeatFactories();
    std::vector<std::string> names;
    for (const KeyRepeatFactory& factory : factories) names.push_back(factory.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sway", "Hyprland", "GNOME settings", "KDE settings",
                                               "XKB"}));

    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto session = [](SessionKind kind, Compositor compositor) {
        DesktopSession s;
        s.kind = kind;
        s.compositor = compositor;
        if (compositor == Compositor::Sway) s.swaySocket = "/nonexistent/sway-ipc.sock";
        return s;
    };
    const struct {
        DesktopSession session;
        std::vector<std::string> tried;
    } cases[] = {
        {session(SessionKind::X11, Compositor::None), {}},
        {session(SessionKind::Wayland, Compositor::Sway), {"sway"}},
        {session(SessionKind::Wayland, Compositor::GnomeShell), {"GNOME settings"}},
        {session(SessionKind::Wayland, Compositor::KWin), {"KDE settings"}},
        {session(SessionKind::Wayland, Compositor::Other), {}},
        // GNOME and Plasma on X11 keep XKB with the stored setting written beside it.
        {session(SessionKind::X11, Compositor::GnomeShell), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tried;
        for (const KeyRepeatFactory& factory : factories) {
            if (factory.name == "XKB") continue;
            std::string why;
            BackendChoice choice{factory.name, {}, false};
            auto backend = factory.open(c.session, nullptr, &why, &choice);
            if (backend || !why.empty()) tried.push_back(factory.name);
        }
        EXPECT_EQ(tried, c.tried) << c.session.Describe();
    }
    if (!savedBus.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    if (!savedRuntime.isNull()) qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

}  // namespace
}  // namespace z472

#include "live_repeat_test.moc"
