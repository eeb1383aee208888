// A plain Xlib client for the program-watch tests: opens one top-level window on $DISPLAY
// with the properties a test asks for, prints "mapped WINDOW" once the window manager has
// mapped it, and stays until it is terminated.
//   window_tool [--pid self|none|N] [--machine self|none|NAME]
// --pid: _NET_WM_PID of this process, none (like plain Xlib and Xt programs), or any number.
// --machine: WM_CLIENT_MACHINE of this host, none, or any name.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv) {
    std::string pid = "self";
    std::string machine = "self";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pid") == 0) pid = argv[i + 1];
        if (std::strcmp(argv[i], "--machine") == 0) machine = argv[i + 1];
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_tool: cannot open the display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100,
                                              0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "window_tool");
    if (pid != "none") {
        const unsigned long value =
            pid == "self" ? static_cast<unsigned long>(::getpid()) : std::stoul(pid);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    }
    if (machine != "none") {
        char host[HOST_NAME_MAX + 1] = {};
        if (machine == "self")
            ::gethostname(host, sizeof host - 1);
        else
            std::snprintf(host, sizeof host, "%s", machine.c_str());
        XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host),
                        static_cast<int>(std::strlen(host)));
    }
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    std::printf("mapped 0x%lx\n", window);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);  // keeps the connection served until terminated
    }
}
