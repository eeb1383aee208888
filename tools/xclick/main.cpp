// z472-xclick X Y: moves the X pointer to (X, Y) of the screen and clicks the left button
// there through XTest, as a user would; z472-xclick --key KEYSYM presses and releases a key
// ("Up", "Return", "a"). For the documentation's screenshot scripts.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool key = argc == 3 && std::strcmp(argv[1], "--key") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: z472-xclick X Y | z472-xclick --key KEYSYM\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "z472-xclick: no X display\n");
        return 1;
    }
    if (key) {
        const KeySym sym = XStringToKeysym(argv[2]);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) {
            std::fprintf(stderr, "z472-xclick: no key %s on this keyboard\n", argv[2]);
            XCloseDisplay(display);
            return 1;
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    } else {
        XTestFakeMotionEvent(display, -1, std::atoi(argv[1]), std::atoi(argv[2]), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
