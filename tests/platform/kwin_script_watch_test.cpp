// The KWin backend of the program watch against a fake KWin on a private bus. The fake reads
// the shipped script and calls what its callDBus line names, as KWin would when it runs it,
// so the script and the program must agree on the names.
#include "platform/kwin_script_watch.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QFile>
#include <QRegularExpression>

#include "platform/desktop_dbus_names.h"
#include "platform/fallback_program_watch.h"
#include "platform/process_scan_watch.h"
#include "private_bus.h"
#include "fake_desktop_peer.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

using test::CallAndRecord;
using test::WaitUntil;

const QString kScript = QStringLiteral(Z472_SOURCE_DIR "/desktop-integration/kwin/brimvale-z472-focus.js");

// KWin's scripting service as far as the watch uses it: loadScript, unloadScript and each
// loaded script's run. A script that "runs" calls what its callDBus line names, with the
// pid of the window the fake calls active.
class FakeKWin {
public:
    enum class Behaviour { Runs, Silent, RefusesLoad };

    FakeKWin(QDBusConnection bus, Behaviour behaviour)
        : bus_(std::move(bus)), behaviour_(behaviour),
          scripting_([this](const QDBusMessage& m, const QDBusConnection& c) { handle(m, c); }) {
        bus_.registerService(desktop_dbus::kKWinService);
        bus_.registerVirtualObject(desktop_dbus::kKWinScriptingPath, &scripting_,
                                   QDBusConnection::SubPath);
    }
    ~FakeKWin() {
        bus_.unregisterObject(desktop_dbus::kKWinScriptingPath);
        bus_.unregisterService(desktop_dbus::kKWinService);
    }

    // What the script does when KWin activates a window of process `pid`.
    std::shared_ptr<test::RecordedCall> activate(qint64 pid) {
        return activateWithText(QString::number(pid));
    }
    std::shared_ptr<test::RecordedCall> activateWithText(const QString& pid) {
        QFile file(loadedPaths.value(0));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        static const QRegularExpression kCall(
            R"re(callDBus\(\s*"([^"]+)",\s*"([^"]+)",\s*"([^"]+)",\s*"([^"]+)")re");
        const auto match = kCall.match(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(match.hasMatch()) << "no callDBus line in the script";
        QDBusMessage call = QDBusMessage::createMethodCall(match.captured(1), match.captured(2),
                                                           match.captured(3), match.captured(4));
        call << pid;
        return CallAndRecord(bus_, call);
    }

    QStringList loadedPaths, loadedPlugins, unloadedPlugins;
    int runs = 0;
    qint64 activePid = 0;
    std::shared_ptr<test::RecordedCall> firstCall;

private:
    void handle(const QDBusMessage& m, const QDBusConnection& c) {
        if (m.path() == desktop_dbus::kKWinScriptingPath && m.member() == "loadScript") {
            loadedPaths << m.arguments().value(0).toString();
            loadedPlugins << m.arguments().value(1).toString();
            c.send(m.createReply(behaviour_ == Behaviour::RefusesLoad ? -1 : 7));
        } else if (m.path() == desktop_dbus::kKWinScriptingPath && m.member() == "unloadScript") {
            unloadedPlugins << m.arguments().value(0).toString();
            c.send(m.createReply(true));
        } else if (m.path() == "/Scripting/Script7" && m.member() == "run") {
            ++runs;
            c.send(m.createReply());
            if (behaviour_ == Behaviour::Runs) firstCall = activate(activePid);
        } else {
            c.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
        }
    }

    QDBusConnection bus_;
    Behaviour behaviour_;
    test::FakeObject scripting_;
};

class KWinScriptWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
        program_ = bus_.connect("program");
        ASSERT_TRUE(program_.isConnected());
        // A real process for the window's pid, so its executable path can be checked.
        sleeper_.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(sleeper_.waitForStarted(5000));
        sleeperPath_ = ProcessExecutablePath(static_cast<pid_t>(sleeper_.processId()));
        ASSERT_FALSE(sleeperPath_.isEmpty());
    }
    void TearDown() override {
        sleeper_.kill();
        sleeper_.waitForFinished(5000);
    }
    std::unique_ptr<KWinScriptWatch> makeWatch(int silenceMs = 5000) {
        auto watch = std::make_unique<KWinScriptWatch>(
            KWinScriptWatch::Options{program_, kScript, silenceMs});
        QObject::connect(watch.get(), &ProgramWatch::programStarted,
                         [this](const QString& path) { reports_ << path; });
        return watch;
    }

    test::PrivateBus bus_;
    QDBusConnection program_{QString()};
    QProcess sleeper_;
    QString sleeperPath_;
    QStringList reports_;
};

TEST_F(KWinScriptWatchTest, ActiveWindowSwitchesAndStopUnloadsTheScript) {
    FakeKWin kwin(bus_.connect("kwin"), FakeKWin::Behaviour::Runs);
    kwin.activePid = sleeper_.processId();
    std::string why;
    ASSERT_TRUE(KWinScriptWatch::Available(program_, &why)) << why;
    auto watch = makeWatch();
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(watch->isActive()) << watch->lastError().toStdString();

    // The script's call at start names the window active then.
    ASSERT_TRUE(WaitUntil([&] { return !reports_.isEmpty(); })) << watch->lastError().toStdString();
    EXPECT_EQ(reports_, QStringList{sleeperPath_});
    EXPECT_TRUE(watch->isConfirmed());
    EXPECT_EQ(kwin.loadedPaths, QStringList{kScript});
    EXPECT_EQ(kwin.loadedPlugins, QStringList{desktop_dbus::kKWinScriptPlugin});
    EXPECT_EQ(kwin.runs, 1);

    // Another window of the same program is no new report; another program's is, and the
    // first program's again after it.
    QProcess other;
    other.start(QStringLiteral("tail"), {QStringLiteral("-f"), QStringLiteral("/dev/null")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const QString otherPath = ProcessExecutablePath(static_cast<pid_t>(other.processId()));
    auto same = kwin.activate(sleeper_.processId());
    auto call = kwin.activate(other.processId());
    auto back = kwin.activate(sleeper_.processId());
    ASSERT_TRUE(WaitUntil([&] { return same->done && call->done && back->done; }));
    EXPECT_EQ(call->reply.type(), QDBusMessage::ReplyMessage) << call->reply.errorMessage().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return reports_.size() == 3; }));
    EXPECT_EQ(reports_, (QStringList{sleeperPath_, otherPath, sleeperPath_}));
    other.kill();
    other.waitForFinished(5000);

    // A window of no process (0) or of this program is no switch.
    auto none = kwin.activate(0);
    auto own = kwin.activate(QCoreApplication::applicationPid());
    ASSERT_TRUE(WaitUntil([&] { return none->done && own->done; }));
    EXPECT_EQ(reports_.size(), 3);

    const int unloadsBefore = kwin.unloadedPlugins.size();  // the stale copy's unload at start
    watch->setProgramWatch(false, false);
    EXPECT_FALSE(program_.interface()->isServiceRegistered(desktop_dbus::kProgramService).value());
    ASSERT_TRUE(WaitUntil([&] { return kwin.unloadedPlugins.size() == unloadsBefore + 1; }));
    EXPECT_EQ(kwin.unloadedPlugins.last(), desktop_dbus::kKWinScriptPlugin);
    // Stopped: the object is gone from the bus, a late call is an error.
    auto late = kwin.activate(sleeper_.processId());
    ASSERT_TRUE(WaitUntil([&] { return late->done; }));
    EXPECT_EQ(late->reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reports_.size(), 3);
}

// Only KWin's own connection may report; the pid text must be a plain number.
TEST_F(KWinScriptWatchTest, RefusesReportsFromOthersAndMalformedPids) {
    FakeKWin kwin(bus_.connect("kwin"), FakeKWin::Behaviour::Runs);
    auto watch = makeWatch();
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(WaitUntil([&] { return watch->isConfirmed(); })) << watch->lastError().toStdString();

    QDBusConnection impostor = bus_.connect("impostor");
    QDBusMessage forged = QDBusMessage::createMethodCall(
        desktop_dbus::kProgramService, desktop_dbus::kActiveWindowPath,
        desktop_dbus::kActiveWindowInterface, "WindowActivated");
    forged << QString::number(sleeper_.processId());
    auto refused = CallAndRecord(impostor, forged);
    ASSERT_TRUE(WaitUntil([&] { return refused->done; }));
    EXPECT_EQ(refused->reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));

    for (const QString& text : {QStringLiteral("12x"), QStringLiteral("-5"), QStringLiteral(" 5"),
                               QStringLiteral("99999999999"), QString()}) {
        auto bad = kwin.activateWithText(text);
        ASSERT_TRUE(WaitUntil([&] { return bad->done; }));
        EXPECT_EQ(bad->reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
            << text.toStdString();
    }
    EXPECT_TRUE(reports_.isEmpty());
}

// A KWin that loads the script but never runs it, or refuses it: the watch fails and the
// next way takes over with the same state.
TEST_F(KWinScriptWatchTest, SilenceOrRefusalFallsThroughToTheNextWatch) {
    struct Case {
        FakeKWin::Behaviour behaviour;
        const char* reason;
    };
    for (const Case& c : {Case{FakeKWin::Behaviour::Silent, "no call within"},
                          Case{FakeKWin::Behaviour::RefusesLoad, "refused"}}) {
        FakeKWin kwin(bus_.connect("kwin"), c.behaviour);
        auto kwinWatch = makeWatch(300);
        KWinScriptWatch* probed = kwinWatch.get();
        FallbackProgramWatch watch(std::move(kwinWatch),
                                   [] { return std::make_unique<ProcessScanWatch>(2000); });
        QString changed;
        QObject::connect(&watch, &FallbackProgramWatch::backendChanged,
                         [&](const QString& why) { changed = why; });
        watch.setProgramWatch(true, true);
        EXPECT_EQ(watch.mode(), ProgramWatchMode::KWinScript);
        ASSERT_TRUE(WaitUntil([&] { return !changed.isEmpty(); }));
        EXPECT_TRUE(changed.contains(QLatin1String(c.reason))) << changed.toStdString();
        EXPECT_EQ(watch.mode(), ProgramWatchMode::ProcessScan);
        EXPECT_TRUE(watch.isActive());
        EXPECT_TRUE(watch.current()->isActive());
        EXPECT_FALSE(probed->isActive());
        // The failed script does not stay loaded, and the name is free again.
        EXPECT_TRUE(WaitUntil([&] { return kwin.unloadedPlugins.size() >= 2; }));
        EXPECT_FALSE(
            program_.interface()->isServiceRegistered(desktop_dbus::kProgramService).value());
        watch.setProgramWatch(false, false);
        EXPECT_FALSE(watch.current()->isActive());
    }
}

}  // namespace
}  // namespace z472
