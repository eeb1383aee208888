// The desktops' own stored repeat settings: which desktop is written, KDE's kcminputrc
// (every other line kept), and GNOME's keys through gsettings (on gsettings' keyfile back end
// in a temporary folder, so the user's real settings are never touched).
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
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

TEST(RepeatDesktopDetect, FromXdgCurrentDesktop) {
    struct Case {
        const char* current;
        bool schema;
        RepeatDesktop desktop;
    };
    const Case cases[] = {
        {"GNOME", false, RepeatDesktop::Gnome},
        {"ubuntu:GNOME", false, RepeatDesktop::Gnome},
        {"GNOME-Classic:GNOME", false, RepeatDesktop::Gnome},
        {"gnome-flashback", false, RepeatDesktop::Gnome},
        {"KDE", true, RepeatDesktop::Kde},
        {"kde", false, RepeatDesktop::Kde},
        {"X-Custom:KDE", false, RepeatDesktop::Kde},
        {"XFCE", true, RepeatDesktop::None},  // named and not ours: left alone
        {"LXQt", false, RepeatDesktop::None},
        {"", true, RepeatDesktop::Gnome},  // unnamed: GNOME when its schema is installed
        {"", false, RepeatDesktop::None},
        {" : ", true, RepeatDesktop::Gnome},
        {"KDEX", false, RepeatDesktop::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.current + "'");
        EXPECT_EQ(DetectRepeatDesktop(c.current, c.schema), c.desktop);
    }
}

TEST(RepeatDesktopDetect, SchemaAndConfigFolders) {
    TempDir data;
    ASSERT_TRUE(EnsureFolder(data.file("share/glib-2.0/schemas"), 0755, nullptr));
    ScopedEnv schemaDir("GSETTINGS_SCHEMA_DIR", nullptr);
    ScopedEnv dataHome("XDG_DATA_HOME", data.file("none").c_str());
    ScopedEnv dataDirs("XDG_DATA_DIRS", data.file("share").c_str());
    EXPECT_FALSE(GnomeKeyboardSchemaInstalled());
    WriteText(data.file("share/glib-2.0/schemas/org.gnome.desktop.peripherals.gschema.xml"), "");
    EXPECT_TRUE(GnomeKeyboardSchemaInstalled());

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
        return options;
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
