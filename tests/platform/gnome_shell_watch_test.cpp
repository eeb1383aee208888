// The GNOME Shell backend of the program watch against a fake gnome-shell on a private bus:
// its extension service (GetExtensionInfo) and, when the extension "runs", the object the
// shipped extension exports.
#include "platform/gnome_shell_watch.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include "fake_desktop_peer.h"
#include "platform/desktop_dbus_names.h"
#include "platform/gnome_extension_install.h"
#include "private_bus.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

namespace dn = desktop_dbus;
using test::WaitUntil;

// gnome-shell with the extension in a given state. GNOME Shell reports the state as a
// double in GetExtensionInfo; an extension it does not know gives an empty dictionary.
class FakeGnomeShell {
public:
    enum class Extension { Absent, Disabled, Failed, Running };

    FakeGnomeShell(QDBusConnection bus, Extension extension)
        : bus_(std::move(bus)), extension_(extension),
          shell_([this](const QDBusMessage& m, const QDBusConnection& c) { handleShell(m, c); }),
          focus_([this](const QDBusMessage& m, const QDBusConnection& c) { handleFocus(m, c); }) {
        bus_.registerService(dn::kGnomeShellService);
        bus_.registerVirtualObject(dn::kGnomeShellPath, &shell_);
        if (extension_ == Extension::Running) bus_.registerVirtualObject(dn::kGnomeFocusPath, &focus_);
    }
    ~FakeGnomeShell() {
        bus_.unregisterObject(dn::kGnomeShellPath);
        bus_.unregisterObject(dn::kGnomeFocusPath);
        bus_.unregisterService(dn::kGnomeShellService);
    }
    void emitFocus(qint64 pid) { bus_.send(FocusSignal(pid)); }
    static QDBusMessage FocusSignal(qint64 pid) {
        QDBusMessage signal =
            QDBusMessage::createSignal(dn::kGnomeFocusPath, dn::kGnomeFocusInterface, "FocusChanged");
        signal << static_cast<int>(pid);
        return signal;
    }

    qint64 focusedPid = 0;

private:
    void handleShell(const QDBusMessage& m, const QDBusConnection& c) {
        if (m.interface() != dn::kGnomeExtensionsInterface || m.member() != "GetExtensionInfo") {
            c.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
            return;
        }
        QVariantMap info;
        if (m.arguments().value(0).toString() == dn::kGnomeExtensionUuid) {
            switch (extension_) {
                case Extension::Absent: break;
                case Extension::Disabled: info["state"] = 6.0; break;  // installed, never enabled
                case Extension::Failed:
                    info["state"] = 3.0;
                    info["error"] = QStringLiteral("SyntaxError: missing ; before statement");
                    break;
                case Extension::Running: info["state"] = 1.0; break;
            }
        }
        c.send(m.createReply(info));
    }
    void handleFocus(const QDBusMessage& m, const QDBusConnection& c) {
        if (m.member() == "FocusedWindowPid")
            c.send(m.createReply(static_cast<int>(focusedPid)));
        else
            c.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
    }

    QDBusConnection bus_;
    Extension extension_;
    test::FakeObject shell_;
    test::FakeObject focus_;
};

class GnomeShellWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        program_ = bus_.connect("program");
        // The user's extension folder is looked at for an extension the shell does not know.
        qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
        // Two programs with different executables, so a report names which one it was.
        first_.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        second_.start(QStringLiteral("tail"), {QStringLiteral("-f"), QStringLiteral("/dev/null")});
        ASSERT_TRUE(first_.waitForStarted(5000) && second_.waitForStarted(5000));
        sleepPath_ = ProcessExecutablePath(static_cast<pid_t>(first_.processId()));
        ASSERT_FALSE(sleepPath_.isEmpty());
        ASSERT_NE(ProcessExecutablePath(static_cast<pid_t>(second_.processId())), sleepPath_);
    }
    void TearDown() override {
        qunsetenv("XDG_DATA_HOME");
        for (QProcess* p : {&first_, &second_}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    std::unique_ptr<GnomeShellWatch> makeWatch() {
        auto watch = std::make_unique<GnomeShellWatch>(GnomeShellWatch::Options{program_, 3000});
        QObject::connect(watch.get(), &ProgramWatch::programStarted,
                         [this](const QString& path) { reports_ << path; });
        return watch;
    }

    test::PrivateBus bus_;
    QTemporaryDir dataHome_;
    QDBusConnection program_{QString()};
    QProcess first_, second_;
    QString sleepPath_;
    QStringList reports_;
};

TEST_F(GnomeShellWatchTest, RunningExtensionReportsFocusAndOnlyGnomeShellIsHeard) {
    FakeGnomeShell shell(bus_.connect("shell"), FakeGnomeShell::Extension::Running);
    shell.focusedPid = first_.processId();
    auto watch = makeWatch();
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(watch->isActive()) << watch->lastError().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return watch->isConfirmed(); }));
    EXPECT_EQ(watch->extensionStatus(), GnomeExtensionStatus::Running);
    ASSERT_TRUE(WaitUntil([&] { return reports_.size() == 1; }));
    EXPECT_EQ(reports_.last(), sleepPath_);

    // Another client sends the same signal from its own connection: the bus does not route
    // it to a subscription on org.gnome.Shell. The impostor's round trip to the bus makes
    // sure its signal was handled before gnome-shell's own signal is sent.
    QDBusConnection impostor = bus_.connect("impostor");
    ASSERT_TRUE(impostor.send(FakeGnomeShell::FocusSignal(second_.processId())));
    ASSERT_TRUE(impostor.interface()->isServiceRegistered(dn::kGnomeShellService).value());
    shell.emitFocus(first_.processId());
    ASSERT_TRUE(WaitUntil([&] { return reports_.size() >= 2; }));
    EXPECT_EQ(reports_, (QStringList{sleepPath_, sleepPath_}));
}

// The extension does not answer: the watch fails with its status, which says what to do.
TEST_F(GnomeShellWatchTest, ExtensionNotRunningFailsWithItsStatus) {
    struct Case {
        FakeGnomeShell::Extension extension;
        GnomeExtensionStatus status;
        const char* says;
    };
    for (const Case& c :
         {Case{FakeGnomeShell::Extension::Absent, GnomeExtensionStatus::Absent, "is not installed"},
          Case{FakeGnomeShell::Extension::Disabled, GnomeExtensionStatus::Disabled, "disabled"},
          Case{FakeGnomeShell::Extension::Failed, GnomeExtensionStatus::Failed, "SyntaxError"}}) {
        FakeGnomeShell shell(bus_.connect("shell"), c.extension);
        auto watch = makeWatch();
        QString failure;
        QObject::connect(watch.get(), &ProbedProgramWatch::failed,
                         [&](const QString& why) { failure = why; });
        watch->setProgramWatch(true, true);
        ASSERT_TRUE(WaitUntil([&] { return !failure.isEmpty(); }));
        EXPECT_EQ(watch->extensionStatus(), c.status);
        EXPECT_TRUE(failure.contains(QLatin1String(c.says))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QLatin1String("z472ctl gnome-extension install")) ||
                    c.status == GnomeExtensionStatus::Failed)
            << failure.toStdString();
        EXPECT_FALSE(watch->isActive());
        EXPECT_TRUE(watch->isWanted());
    }
    // Installed after the shell started: the shell does not know it, the folder has it.
    {
        FakeGnomeShell shell(bus_.connect("shell"), FakeGnomeShell::Extension::Absent);
        QString why;
        ASSERT_TRUE(CopyGnomeExtension(QStringLiteral(Z472_SOURCE_DIR "/desktop-integration/gnome-shell/"),
                                       45, UserGnomeExtensionsFolder(), &why))
            << why.toStdString();
        auto watch = makeWatch();
        QString failure;
        QObject::connect(watch.get(), &ProbedProgramWatch::failed,
                         [&](const QString& text) { failure = text; });
        watch->setProgramWatch(true, true);
        ASSERT_TRUE(WaitUntil([&] { return !failure.isEmpty(); }));
        EXPECT_EQ(watch->extensionStatus(), GnomeExtensionStatus::NotLoaded);
        EXPECT_TRUE(failure.contains(QLatin1String("next login"))) << failure.toStdString();
    }
    // No gnome-shell at all: refused at once, nothing asked.
    auto watch = makeWatch();
    watch->setProgramWatch(true, true);
    EXPECT_FALSE(watch->isActive());
    EXPECT_TRUE(watch->lastError().contains(QLatin1String("GNOME Shell is not running")));
}

// The shipped extension (both forms) exports what the watch asks for, under the uuid the
// program names.
TEST(GnomeShellExtensionFiles, ExportTheNamesTheWatchUses) {
    for (const char* form : {"43-44", "45-47"}) {
        const QString folder =
            QStringLiteral(Z472_SOURCE_DIR "/desktop-integration/gnome-shell/%1/").arg(form);
        QFile script(folder + "extension.js"), metadata(folder + "metadata.json");
        ASSERT_TRUE(script.open(QIODevice::ReadOnly) && metadata.open(QIODevice::ReadOnly)) << form;
        const QString js = QString::fromUtf8(script.readAll());
        for (const QString& name :
             {QStringLiteral("'%1'").arg(dn::kGnomeFocusPath),
              QStringLiteral("<interface name=\"%1\">").arg(dn::kGnomeFocusInterface),
              QStringLiteral("<method name=\"FocusedWindowPid\">"),
              QStringLiteral("<signal name=\"FocusChanged\">"),
              QStringLiteral("emit_signal('FocusChanged'")})
            EXPECT_TRUE(js.contains(name)) << form << " lacks " << name.toStdString();
        EXPECT_TRUE(QString::fromUtf8(metadata.readAll())
                        .contains(QStringLiteral("\"uuid\": \"%1\"").arg(dn::kGnomeExtensionUuid)))
            << form;
    }
}

// The uuid is added to the enabled list as gsettings prints it; a list of another shape is
// never rewritten (a wrong rewrite would disable the user's other extensions).
TEST(GnomeExtensionInstall, AddsTheUuidToTheEnabledList) {
    struct Case {
        const char* printed;
        const char* result;  // nullptr: refused
    };
    for (const Case& c : {
             Case{"@as []", "['u@x']"},
             Case{"[]", "['u@x']"},
             Case{"['a@b', 'c@d']", "['a@b', 'c@d', 'u@x']"},
             Case{"['u@x', 'a@b']", "['u@x', 'a@b']"},
             Case{"['it\\'s']", nullptr},
             Case{"['a@b', \"c\"]", nullptr},
             Case{"nonsense", nullptr},
             Case{"", nullptr},
         }) {
        QString result;
        const bool ok = AddToGSettingsStringList(c.printed, QStringLiteral("u@x"), &result);
        EXPECT_EQ(ok, c.result != nullptr) << c.printed;
        if (ok && c.result) {
            EXPECT_EQ(result, QString(c.result)) << c.printed;
        }
    }
}

// The form that fits the shell's version lands under the uuid; an unsupported version
// installs nothing.
TEST(GnomeExtensionInstall, CopiesTheFormOfTheShellsVersion) {
    const QString source = QStringLiteral(Z472_SOURCE_DIR "/desktop-integration/gnome-shell/");
    for (const int major : {43, 44, 45, 47}) {
        QTemporaryDir home;
        QString why;
        ASSERT_TRUE(CopyGnomeExtension(source, major, home.path() + '/', &why)) << why.toStdString();
        QFile copied(home.path() + '/' + dn::kGnomeExtensionUuid + "/metadata.json");
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << major;
        EXPECT_TRUE(copied.readAll().contains(QStringLiteral("\"%1\"").arg(major).toUtf8())) << major;
        EXPECT_TRUE(QFile::exists(home.path() + '/' + dn::kGnomeExtensionUuid + "/extension.js"));
    }
    for (const int major : {42, 48}) {
        QTemporaryDir home;
        QString why;
        EXPECT_FALSE(CopyGnomeExtension(source, major, home.path() + '/', &why));
        EXPECT_TRUE(why.contains(QLatin1String("43 to 47"))) << why.toStdString();
        EXPECT_FALSE(QFile::exists(home.path() + '/' + dn::kGnomeExtensionUuid));
    }
}

}  // namespace
}  // namespace z472
