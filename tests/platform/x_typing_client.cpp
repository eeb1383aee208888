// A small X client for the host-action tests: opens a window, takes the input focus and
// appends every character it receives to a file, in UTF-8, as soon as it arrives.
//
//   x_typing_client OUTPUT READY
//
// READY gets the window id (decimal) once the window is mapped and focused. Characters are
// taken from the keysym of each KeyPress (XLookupString, so Shift and the keyboard mapping
// of that moment apply), which needs no locale: Latin-1 and Unicode keysyms are their
// characters, Return is "\n", Tab is "\t". A key that types no character (a modifier)
// writes nothing; any other keysym writes "<keysym 0x...>" so a test shows what came
// instead. Sent events (XSendEvent) count like real ones.
#include <cstdio>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "core/utf16.h"

namespace {

std::string Utf8(unsigned long c) {
    std::string out;
    z472::AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::string TextOfKeysym(KeySym keysym) {
    if (keysym == XK_Return || keysym == XK_KP_Enter) return "\n";
    if (keysym == XK_Tab) return "\t";
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return Utf8(keysym);
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return Utf8(keysym - 0x01000000);
    if (keysym == XK_EuroSign) return Utf8(0x20AC);
    if (keysym == NoSymbol || IsModifierKey(keysym)) return "";
    char text[32];
    std::snprintf(text, sizeof text, "<keysym 0x%lx>", keysym);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT READY\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "ab");
    if (!out) return 1;

    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 20, 20, 300, 200, 0,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "z472 typing client");
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);

    const std::string ready = std::string(argv[2]);
    if (FILE* f = std::fopen((ready + ".tmp").c_str(), "w")) {
        std::fprintf(f, "%lu\n", window);
        std::fclose(f);
        std::rename((ready + ".tmp").c_str(), ready.c_str());
    }

    // Runs until the test ends it (SIGTERM); every character is on disk when it arrives.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            // The typer maps characters to a spare keycode for a moment: see it.
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress) {
            KeySym keysym = NoSymbol;
            char bytes[16];
            XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
            const std::string text = TextOfKeysym(keysym);
            if (!text.empty()) {
                std::fwrite(text.data(), 1, text.size(), out);
                std::fflush(out);
            }
        }
    }
}
