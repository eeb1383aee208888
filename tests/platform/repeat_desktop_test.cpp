// The desktops' own stored repeat settings: which desktop is written, KDE's kcminputrc
// (every other line kept), and GNOME's keys through gsettings (on gsettings' keyfile back end
// in a temporary folder, so the user's real settings are never touched).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardPaths>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/key_repeat.h"
#include "platform/desktop_repeat_settings.h"
#include "platform_test_util.h"
#include "test_util.h"

namespace z472::test {
namespace {

TEST(RepeatDesktopDetect, OnlyTheRunningSessionsDesktop) {
    struct Case {
        const char* current;  // XDG_CURRENT_DESKTOP
        const char* session;  // DESKTOP_SESSION
        bool bus;             // a session bus to reach
        RepeatDesktop desktop;
    };
    const Case cases[] = {
        {"GNOME", "", true, RepeatDesktop::Gnome},
        {"ubuntu:GNOME", "ubuntu", true, RepeatDesktop::Gnome},
        {"GNOME-Classic:GNOME", "", true, RepeatDesktop::Gnome},
        {"gnome-flashback", "", true, RepeatDesktop::Gnome},
        {"GNOME", "gnome", false, RepeatDesktop::None},  // dconf stores only over the bus
        {"KDE", "", false, RepeatDesktop::Kde},          // a file: no bus needed
        {"kde", "", true, RepeatDesktop::Kde},
        {"X-Custom:KDE", "", false, RepeatDesktop::Kde},
        {"XFCE", "gnome", true, RepeatDesktop::None},  // named and not ours: left alone
        {"LXQt", "", true, RepeatDesktop::None},
        {"KDEX", "", true, RepeatDesktop::None},
        {"X-Test", "", true, RepeatDesktop::None},
        // Unnamed (a bare X session, jwm, a window manager started by hand): nothing, even
        // where GNOME's schema happens to be installed.
        {"", "", true, RepeatDesktop::None},
        {" : ", "", true, RepeatDesktop::None},
        {"", "gnome-xorg", true, RepeatDesktop::Gnome},
        {"", "gnome", false, RepeatDesktop::None},
        {"", "plasma", false, RepeatDesktop::Kde},
        {"", "plasmawayland", true, RepeatDesktop::Kde},
        {"", "xfce", true, RepeatDesktop::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.current + "' '" + c.session + "' bus " +
                     (c.bus ? "yes" : "no"));
        EXPECT_EQ(DetectRepeatDesktop(c.current, c.session, c.bus), c.desktop);
    }
}

TEST(RepeatDesktopDetect, SessionBusAndConfigFolders) {
    TempDir dir;
    const std::string socket = dir.file("bus");
    WriteText(socket, "");  // stands for the bus socket: only its presence is looked at
    struct Case {
        std::string address;  // DBUS_SESSION_BUS_ADDRESS, empty: not set
        std::string runtime;  // XDG_RUNTIME_DIR
        bool reachable;
    };
    const Case cases[] = {
        {"unix:path=" + socket, "", true},
        {"unix:path=" + socket + ",guid=0123", "", true},
        {"unix:path=" + dir.file("no-bus"), dir.folder(), false},  // the address counts
        {"unix:abstract=/tmp/dbus-x", "", true},
        {"", dir.folder(), true},  // $XDG_RUNTIME_DIR/bus
        {"", dir.file("elsewhere"), false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " | " + c.runtime);
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                          c.address.empty() ? nullptr : c.address.c_str());
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
        EXPECT_EQ(SessionBusReachable(), c.reachable);
    }

    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
        EXPECT_EQ(UserConfigFolder(), "/tmp/cfg/");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
        EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/");
    }
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/");
}

TEST(KdeRepeatFile, KeepsEveryOtherLine) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* after;
    };
    const Case cases[] = {
        {"new file", nullptr, "[Keyboard]\nRepeatDelay=750\nRepeatRate=15.81\n"},
        {"empty file", "", "[Keyboard]\nRepeatDelay=750\nRepeatRate=15.81\n"},
        {"other groups and keys",
         "[Mouse]\ncursorTheme=breeze_cursors\n\n[Keyboard]\nNumLock=0\nRepeatDelay=600\n"
         "RepeatRate=25\n\n[Keyboard][Layout]\nUse=true\n",
         "[Mouse]\ncursorTheme=breeze_cursors\n\n[Keyboard]\nNumLock=0\nRepeatDelay=750\n"
         "RepeatRate=15.81\n\n[Keyboard][Layout]\nUse=true\n"},
        {"repeat turned off is turned on", "[Keyboard]\nKeyRepeat=nothing\n",
         "[Keyboard]\nKeyRepeat=repeat\nRepeatDelay=750\nRepeatRate=15.81\n"},
        {"accent menu kept", "[Keyboard]\nKeyRepeat=accent\nRepeatDelay=250\n",
         "[Keyboard]\nKeyRepeat=accent\nRepeatDelay=750\nRepeatRate=15.81\n"},
        {"one line without ending", "[Mouse]",
         "[Mouse]\n[Keyboard]\nRepeatDelay=750\nRepeatRate=15.81\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("kcminputrc");
        if (c.before) WriteText(path, c.before);
        std::string why;
        ASSERT_TRUE(WriteKdeRepeatSettings(path, 750, RepeatSpeedCps(15), &why)) << why;
        EXPECT_EQ(ReadText(path), c.after);
    }
}

TEST(KdeRepeatFile, ValuesTheFileHoldsAlreadyAreNotWrittenAgain) {
    TempDir dir;
    const std::string path = dir.file("kcminputrc");
    std::string why;
    ASSERT_TRUE(WriteKdeRepeatSettings(path, 750, RepeatSpeedCps(15), &why)) << why;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WriteKdeRepeatSettings(path, 750, RepeatSpeedCps(15), &why)) << why;
    ASSERT_TRUE(WriteKdeRepeatSettings(path, 750, std::nullopt, &why)) << why;
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // every save replaces the file: none came
    ASSERT_TRUE(WriteKdeRepeatSettings(path, 500, std::nullopt, &why)) << why;
    EXPECT_EQ(ReadText(path), "[Keyboard]\nRepeatDelay=500\nRepeatRate=15.81\n");
}

TEST(KdeRepeatFile, UnreadableFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("kcminputrc");
    // Larger than any settings file: the reader refuses it, so writing would lose it.
    const std::string big = "[Keyboard]\n" + std::string(IniFile::kMaxFileBytes, '#') + "\n";
    WriteText(path, big);
    std::string why;
    EXPECT_FALSE(WriteKdeRepeatSettings(path, 500, std::nullopt, &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), big.size());

    // A missing folder is created (a fresh account has no ~/.config yet).
    const std::string nested = dir.file("config/kcminputrc");
    ASSERT_TRUE(WriteKdeRepeatSettings(nested, 250, std::nullopt, &why)) << why;
    EXPECT_EQ(ReadText(nested), "[Keyboard]\nRepeatDelay=250\n");
}

TEST(KdeRepeatFile, KdeTurnsTheWrittenRateBackIntoTheSameInterval) {
    // KDE sets the X server's interval as floor(1000 / rate + 0.5) from the stored rate; the
    // two decimals written must give the interval the session got from us.
    TempDir dir;
    const std::string path = dir.file("kcminputrc");
    for (int s = kRepeatSpeedMin; s <= kRepeatSpeedMax; ++s) {
        SCOPED_TRACE(s);
        std::string why;
        ASSERT_TRUE(WriteKdeRepeatSettings(path, std::nullopt, RepeatSpeedCps(s), &why)) << why;
        const auto ini = IniFile::Load(path);
        ASSERT_TRUE(ini.has_value());
        const auto rate = ini->value("Keyboard", "RepeatRate");
        ASSERT_TRUE(rate.has_value());
        const double cps = std::stod(*rate);
        EXPECT_EQ(static_cast<int>(std::floor(1000.0 / cps + 0.5)), RepeatIntervalMs(s));
    }
}

DesktopRepeatSettings::Options KdeOptions(const TempDir& dir) {
    DesktopRepeatSettings::Options options;
    options.desktop = RepeatDesktop::Kde;
    options.configFolder = dir.folder();
    return options;
}

TEST(DesktopRepeatSettingsTest, StoresIndexesForKdeAndNothingElsewhere) {
    TempDir dir;
    DesktopRepeatSettings kde(KdeOptions(dir));
    std::string why;
    EXPECT_TRUE(kde.storeDelay(0, &why)) << why;
    EXPECT_TRUE(kde.storeSpeed(0, &why)) << why;
    EXPECT_EQ(ReadText(dir.file("kcminputrc")), "[Keyboard]\nRepeatDelay=250\nRepeatRate=2.50\n");
    EXPECT_FALSE(kde.storeDelay(4, &why));
    EXPECT_NE(why.find("not 0..3"), std::string::npos);
    EXPECT_FALSE(kde.storeSpeed(32, &why));
    EXPECT_FALSE(kde.busy());

    auto options = KdeOptions(dir);
    options.configFolder.clear();
    DesktopRepeatSettings noHome(options);
    EXPECT_FALSE(noHome.storeDelay(1, &why));
    EXPECT_NE(why.find("no configuration folder"), std::string::npos) << why;

    TempDir other;
    options = KdeOptions(other);
    options.desktop = RepeatDesktop::None;
    DesktopRepeatSettings none(options);
    EXPECT_TRUE(none.storeDelay(1, &why));
    EXPECT_TRUE(none.storeSpeed(1, &why));
    EXPECT_FALSE(FileExists(other.file("kcminputrc")));
}

std::vector<std::string>* g_warnings = nullptr;

void CaptureWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (g_warnings && type == QtWarningMsg) g_warnings->push_back(text.toStdString());
}

// GNOME through the real gsettings on its keyfile back end in a temporary folder.
class GnomeRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        gsettings_ = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings_.isEmpty()) GTEST_SKIP() << "gsettings is not installed";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir_.folder()));
        const ProgramRun probe = RunProgram(
            gsettings_,
            {QStringLiteral("writable"), QStringLiteral("org.gnome.desktop.peripherals.keyboard"),
             QStringLiteral("delay")},
            env_);
        if (!probe.finished || probe.exitCode != 0)
            GTEST_SKIP() << "the GNOME keyboard schema is not installed";
    }

    DesktopRepeatSettings::Options Options() const {
        DesktopRepeatSettings::Options options;
        options.desktop = RepeatDesktop::Gnome;
        options.gsettings = gsettings_;
        options.gsettingsEnvironment = env_;
        options.gsettingsDelayMs = 50;
        return options;
    }

    // A gsettings that notes every run (its arguments, one line each) before doing it.
    QString LoggingGsettings() {
        const std::string script = dir_.file("logging-gsettings");
        WriteText(script, "#!/bin/sh\necho \"$*\" >> '" + RunLog() + "'\nexec '" +
                              gsettings_.toStdString() + "' \"$@\"\n");
        EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
        return QString::fromStdString(script);
    }
    std::string RunLog() const { return dir_.file("runs.log"); }
    std::string TakeRuns() {
        const std::string runs = FileExists(RunLog()) ? ReadText(RunLog()) : std::string();
        ::unlink(RunLog().c_str());
        return runs;
    }

    QString Get(const char* key) {
        const ProgramRun run = RunProgram(
            gsettings_,
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.peripherals.keyboard"),
             QString::fromLatin1(key)},
            env_);
        return run.out.trimmed();
    }

    static bool WaitIdle(DesktopRepeatSettings& settings) {
        if (!settings.busy()) return true;
        QSignalSpy idle(&settings, &DesktopRepeatSettings::idle);
        return idle.wait(20000);
    }

    TempDir dir_;
    QString gsettings_;
    QProcessEnvironment env_;
};

TEST_F(GnomeRepeatTest, WritesTheKeyboardKeysOneRunAtATime) {
    DesktopRepeatSettings settings(Options());
    QSignalSpy finished(&settings, &DesktopRepeatSettings::gsettingsFinished);
    std::string why;
    ASSERT_TRUE(settings.storeDelay(2, &why)) << why;
    ASSERT_TRUE(settings.storeSpeed(15, &why)) << why;
    // Later values for a key still waiting replace it: only the last one counts.
    ASSERT_TRUE(settings.storeDelay(3, &why)) << why;
    ASSERT_TRUE(settings.storeDelay(1, &why)) << why;
    ASSERT_TRUE(WaitIdle(settings));
    for (const QList<QVariant>& run : finished)
        EXPECT_TRUE(run.at(1).toBool()) << run.at(2).toString().toStdString();
    EXPECT_EQ(Get("delay"), QStringLiteral("uint32 500"));
    EXPECT_EQ(Get("repeat-interval"), QStringLiteral("uint32 63"));
    EXPECT_EQ(Get("repeat"), QStringLiteral("true"));
}

TEST_F(GnomeRepeatTest, OnlyValuesTheDesktopLacksAreStoredAndNeverAtOnce) {
    const std::string schema = " org.gnome.desktop.peripherals.keyboard";
    auto options = Options();
    options.gsettings = LoggingGsettings();
    {
        DesktopRepeatSettings settings(options);
        std::string why;
        ASSERT_TRUE(settings.storeDelay(2, &why)) << why;
        ASSERT_TRUE(settings.storeSpeed(15, &why)) << why;
        // Nothing runs on the way: the batch waits for the event loop and the delay.
        QCoreApplication::processEvents();
        EXPECT_EQ(TakeRuns(), "");
        ASSERT_TRUE(WaitIdle(settings));
        // One read, then only the two keys that differ ("repeat" is on already).
        EXPECT_EQ(TakeRuns(), "list-recursively" + schema + "\nset" + schema +
                                  " delay uint32 750\nget" + schema + " delay\nset" + schema +
                                  " repeat-interval uint32 63\nget" + schema +
                                  " repeat-interval\n");
    }
    EXPECT_EQ(Get("delay"), QStringLiteral("uint32 750"));
    EXPECT_EQ(Get("repeat-interval"), QStringLiteral("uint32 63"));
    {
        // A later start (the keyboard attaching applies the active profile for good): the
        // desktop has the values, so only the read runs.
        DesktopRepeatSettings settings(options);
        ASSERT_TRUE(settings.storeDelay(2));
        ASSERT_TRUE(settings.storeSpeed(15));
        ASSERT_TRUE(WaitIdle(settings));
        EXPECT_EQ(TakeRuns(), "list-recursively" + schema + "\n");
    }
    {
        // The same at the program's end, when the batch runs in the destructor.
        DesktopRepeatSettings settings(options);
        ASSERT_TRUE(settings.storeDelay(2));
    }
    EXPECT_EQ(TakeRuns(), "list-recursively" + schema + "\n");
}

TEST_F(GnomeRepeatTest, QueuedWritesAreFinishedWhenTheProgramEnds) {
    {
        DesktopRepeatSettings settings(Options());
        ASSERT_TRUE(settings.storeDelay(0));
        ASSERT_TRUE(settings.storeSpeed(31));
        EXPECT_TRUE(settings.busy());
    }  // destroyed at once, as z472ctl does after applying a profile
    EXPECT_EQ(Get("delay"), QStringLiteral("uint32 250"));
    EXPECT_EQ(Get("repeat-interval"), QStringLiteral("uint32 33"));
}

TEST_F(GnomeRepeatTest, FailuresAreReportedNotTakenForSuccess) {
    // gsettings exits with 0 when dconf cannot store a value and only says so on stderr.
    QProcessEnvironment broken = QProcessEnvironment::systemEnvironment();
    broken.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    broken.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                  QStringLiteral("unix:path=/nonexistent/z472-bus"));
    broken.remove(QStringLiteral("DISPLAY"));  // no D-Bus autolaunch either
    broken.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir_.folder()));
    broken.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir_.folder()));
    auto options = Options();
    options.gsettingsEnvironment = broken;
    {
        DesktopRepeatSettings settings(options);
        QSignalSpy finished(&settings, &DesktopRepeatSettings::gsettingsFinished);
        ASSERT_TRUE(settings.storeDelay(2));
        ASSERT_TRUE(WaitIdle(settings));
        ASSERT_GE(finished.size(), 1);
        EXPECT_FALSE(finished.first().at(1).toBool());
        EXPECT_FALSE(finished.first().at(2).toString().isEmpty());
    }
    // A gsettings that hangs is ended after the time limit.
    const std::string script = dir_.file("hanging-gsettings");
    WriteText(script, "#!/bin/sh\nexec sleep 30\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    options = Options();
    options.gsettings = QString::fromStdString(script);
    options.gsettingsTimeoutMs = 300;
    {
        DesktopRepeatSettings settings(options);
        QSignalSpy finished(&settings, &DesktopRepeatSettings::gsettingsFinished);
        ASSERT_TRUE(settings.storeSpeed(5));
        ASSERT_TRUE(WaitIdle(settings));
        ASSERT_GE(finished.size(), 1);
        EXPECT_FALSE(finished.first().at(1).toBool());
        EXPECT_NE(finished.first().at(2).toString().indexOf(QStringLiteral("did not finish")), -1);
    }
    // A hanging gsettings at the program's end is given up after one time limit, not one
    // per queued key.
    {
        std::vector<std::string> warnings;
        g_warnings = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(CaptureWarning);
        {
            DesktopRepeatSettings settings(options);
            ASSERT_TRUE(settings.storeDelay(1));
            ASSERT_TRUE(settings.storeSpeed(1));
        }
        qInstallMessageHandler(previous);
        g_warnings = nullptr;
        ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
        EXPECT_NE(warnings[0].find("not stored"), std::string::npos) << warnings[0];
    }
    // A program that cannot be started.
    options.gsettings = QString::fromStdString(dir_.file("missing-gsettings"));
    {
        DesktopRepeatSettings settings(options);
        QSignalSpy finished(&settings, &DesktopRepeatSettings::gsettingsFinished);
        ASSERT_TRUE(settings.storeDelay(1));
        ASSERT_TRUE(WaitIdle(settings));
        ASSERT_EQ(finished.size(), 2);  // delay and repeat, each reported
        EXPECT_FALSE(finished.first().at(1).toBool());
    }
    // No gsettings at all: nothing is queued and the caller is told.
    options.gsettings.clear();
    DesktopRepeatSettings without(options);
    std::string why;
    EXPECT_FALSE(without.storeDelay(1, &why));
    EXPECT_NE(why.find("gsettings program is not installed"), std::string::npos) << why;
}

}  // namespace
}  // namespace z472::test
