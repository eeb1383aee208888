// The configurator started inside a headless sway with XWayland, as a user starts it
// (`brimvale-z472 --emulate`, nothing else set): its window opens as an X11 window through
// XWayland, and the start names the backend of every desktop service: sway's IPC for the
// profile switch and the key repeat, the virtual keyboard for typing, the X grab for
// recording. Skips, saying why, where sway cannot start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <vector>

#include "core/compositor_ipc.h"
#include "platform/compositor_socket.h"
#include "support/sway_session.h"
#include "support/xvfb_server.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

using test::SwaySession;
using test::WaitUntil;

// The window of process `pid` in sway's tree: its "shell" ("xdg_shell", "xwayland"), or "".
QString ShellOfWindowOf(const std::string& socket, qint64 pid) {
    std::string tree;
    std::string why;
    if (!SwayIpcRequest(socket, sway_ipc::kGetTree, {}, &tree, &why)) return {};
    std::vector<QJsonObject> pending{
        QJsonDocument::fromJson(QByteArray::fromStdString(tree)).object()};
    while (!pending.empty()) {
        const QJsonObject node = pending.back();
        pending.pop_back();
        if (node.value(QLatin1String("pid")).toInteger() == pid &&
            node.value(QLatin1String("visible")).toBool())
            return node.value(QLatin1String("shell")).toString();
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node.value(QLatin1String(key)).toArray())
                pending.push_back(child.toObject());
    }
    return {};
}

TEST(ConfiguratorInSway, TheWindowRunsOnXWaylandAndTheStartNamesEveryBackend) {
    SwaySession::Options options;
    options.xwayland = true;
    SwaySession sway(options);
    std::string why;
    if (!sway.start(&why)) GTEST_SKIP() << "no headless sway with XWayland here: " << why;

    // As the session's user, with only the session's environment (no QT_QPA_PLATFORM).
    std::vector<std::string> argv = sway.asSessionUser(
        {Z472_CONFIGURATOR, "--emulate", "--config-dir", sway.runtimeDir() + "/config"});
    QStringList arguments;
    for (const std::string& a : argv) arguments << QString::fromStdString(a);
    QProcess configurator;
    configurator.setProcessChannelMode(QProcess::MergedChannels);
    configurator.start(arguments.takeFirst(), arguments);
    ASSERT_TRUE(configurator.waitForStarted(10000));
    QString output;
    auto said = [&](const QString& text) {
        output += QString::fromLocal8Bit(configurator.readAll());
        return output.contains(text);
    };

    // The window is mapped, as an X11 window (XWayland), not a native one.
    EXPECT_TRUE(WaitUntil(
        [&] { return !ShellOfWindowOf(sway.ipcSocket(), configurator.processId()).isEmpty(); },
        60000))
        << output.toStdString() << sway.log();
    EXPECT_EQ(ShellOfWindowOf(sway.ipcSocket(), configurator.processId()), "xwayland");

    ASSERT_TRUE(WaitUntil([&] { return said(QStringLiteral("macro recording:")); }, 30000))
        << output.toStdString();
    const QStringList expected = {
        QStringLiteral("desktop: Wayland session (sway) with XWayland"),
        QStringLiteral("profile switch: sway IPC (switches when a window of a linked program "
                       "gets the focus)"),
        // wtype is installed with the test dependencies; without it the line would say XTest
        // with the reason.
        test::ProgramInPath("wtype") ? QStringLiteral("typing: virtual keyboard (wtype)")
                                     : QStringLiteral("typing: XTest (X11 programs only)"),
        QStringLiteral("key repeat: sway (for this session"),
        QStringLiteral("tray: none"),
        QStringLiteral("macro recording: X grab (XWayland)"),
    };
    for (const QString& line : expected)
        EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n" << output.toStdString();

    configurator.terminate();  // SIGTERM ends it as the tray's Exit does
    EXPECT_TRUE(configurator.waitForFinished(30000));
}

}  // namespace
}  // namespace z472

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
