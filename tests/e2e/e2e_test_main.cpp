// The end-to-end tests: one private X server with a window manager and a system tray for
// the whole run, started before the QApplication so that Qt connects to it over xcb. When
// Xvfb or jwm is missing, the QApplication runs offscreen and every test skips with the
// reason.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "e2e_desktop.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;

    int result = 0;
    {
        std::string why = "only listing the tests";
        if (listing || !z472::e2e::StartDesktop(&why)) {
            if (!listing)
                std::fprintf(stderr, "shell_e2e_tests: every test skips: %s\n", why.c_str());
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QApplication app(argc, argv);
        // Closing the main window only hides it; the tests end every form themselves.
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }  // the application lets go of the display before the server ends
    z472::e2e::StopDesktop();
    return result;
}
