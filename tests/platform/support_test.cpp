// The end-to-end support itself: the private X server and the window manager with a tray.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "platform_test_util.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"
#include "test_util.h"

#include <X11/Xlib.h>

namespace z472::test {
namespace {

TEST(XvfbServerTest, StartsOnAFreeDisplayAndEndsWithTheObject) {
    pid_t pid = -1;
    std::string display;
    {
        XvfbServer server;
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
        display = server.display();
        pid = server.pid();
        ASSERT_EQ(display, ":" + std::to_string(server.displayNumber()));

        Display* client = XOpenDisplay(display.c_str());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(DisplayWidth(client, DefaultScreen(client)), 1280);
        EXPECT_EQ(DisplayHeight(client, DefaultScreen(client)), 800);
        EXPECT_EQ(DefaultDepth(client, DefaultScreen(client)), 24);
        XCloseDisplay(client);

        // A second server at the same time gets another display.
        XvfbServer second;
        ASSERT_TRUE(second.start(&why)) << why;
        EXPECT_NE(second.display(), display);
        EXPECT_TRUE(server.running());
    }
    // Gone with the object: the process is reaped and the display refuses clients.
    EXPECT_NE(::kill(pid, 0), 0);
    Display* late = XOpenDisplay(display.c_str());
    EXPECT_EQ(late, nullptr);
    if (late) XCloseDisplay(late);
}

TEST(XvfbServerTest, FailuresAreReportedNotWaitedFor) {
    {
        XvfbServer::Options options;
        options.screen = "not-a-screen";
        XvfbServer server(options);
        std::string why;
        EXPECT_FALSE(server.start(&why));
        EXPECT_NE(why.find("Invalid screen configuration"), std::string::npos) << why;
        EXPECT_TRUE(server.display().empty());
    }
    {
        TempDir emptyPath;
        ScopedEnv path("PATH", emptyPath.folder().c_str());
        XvfbServer server;
        std::string why;
        EXPECT_FALSE(server.start(&why));
        EXPECT_NE(why.find("Xvfb is not installed"), std::string::npos) << why;
    }
}

TEST(WindowManagerTest, JwmAnnouncesItselfAndOwnsTheTray) {
    XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    EXPECT_FALSE(HasEwmhWindowManager(server.display()));
    EXPECT_FALSE(HasSystemTray(server.display()));

    WindowManager manager(server);
    ASSERT_TRUE(manager.start(&why)) << why << "\n" << manager.log();
    EXPECT_TRUE(HasEwmhWindowManager(server.display()));
    EXPECT_TRUE(HasSystemTray(server.display()));

    const pid_t pid = manager.pid();
    manager.stop();
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_FALSE(HasSystemTray(server.display()));  // the selection goes with its owner
}

TEST(WindowManagerTest, NeedsARunningServer) {
    XvfbServer server;  // never started
    WindowManager manager(server);
    std::string why;
    EXPECT_FALSE(manager.start(&why));
    EXPECT_NE(why.find("not running"), std::string::npos) << why;
}

}  // namespace
}  // namespace z472::test
