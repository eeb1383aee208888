/*
 * Turns the command-line words (program name already removed) into one ShellOptions value.
 * ParseShellOptions first hands the whole list to ParseStartSwitches, then walks it again for this
 * build's "--" options. Callers check options.error first: on an error the fields after the
 * failing word stay unset. ShellUsage supplies the fixed text shown for --help and after such
 * errors.
 */
#include "shell/shell_options.h"

namespace z472::shell {

// Parsing stops at the first error, so only one message is reported. "--help" and "--version" pass
// through the loop without effect or error.
ShellOptions ParseShellOptions(const std::vector<std::string>& arguments) {
    ShellOptions options;
    // ParseStartSwitches sees every word, including the values of --config-dir and --hid-bridge
    // and the words after a failing option.
    options.switches = ParseStartSwitches(arguments);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Computed before the branches so that a value-taking option in last place is caught. The
        // next word is taken whatever it is: "--hid-bridge --emulate" makes "--emulate" the socket
        // path. With {"--config-dir", "/x", "Hide"}, configDir becomes "/x" and the loop resumes
        // at "Hide", which matches no branch.
        const bool hasValue = i + 1 < arguments.size();
        // Words are compared exactly. A repeated --config-dir or --hid-bridge overwrites the
        // earlier value, so the last one wins.
        if (a == "--emulate") {
            options.emulate = true;
        } else if (a == "--hid-bridge" || a == "--config-dir") {
            if (!hasValue) {
                // For example, a trailing "--config-dir" gives "--config-dir needs a value".
                options.error = a + " needs a value";
                break;
            }
            (a == "--hid-bridge" ? options.hidBridge : options.configDir) = arguments[++i];
        } else if (a.rfind("--", 0) == 0 && a != "--help" && a != "--version") {
            // Qt's own options (-platform, -style) start with one dash and are taken by Qt.
            options.error = "unknown option " + a;
            // Words without the "--" prefix, such as the switch words, fall through every branch.
            break;
        }
    }
    // Checked only after a clean parse, so an error found in the loop keeps its own message. An
    // empty value given to --hid-bridge counts as no bridge here.
    if (options.error.empty() && options.emulate && !options.hidBridge.empty())
        options.error = "--emulate and --hid-bridge exclude each other";
    // Returned even on error, holding whatever was set before the failing word.
    return options;
}

// Returns a pointer to a string literal, which lives as long as the program does; callers must not
// free or change it.
const char* ShellUsage() {
    // Also the source of the manual page (help2man at build time), so both say the same.
    return "Usage: brimvale-z472 [Hide] [Demo] [Beta] [Destroy [DestroyDelete]] [OPTIONS]\n"
           "\n"
           "Configures the Brimvale Z472-PLT keyboard: its profiles, backlight, key\n"
           "assignments and macros. It waits in the system tray until the keyboard is\n"
           "found, then opens its window. Where the desktop has no system tray, the window\n"
           "is the program: closing it ends the program.\n"
           "\n"
           "Switches (the words exactly as written):\n"
           "  Hide                do not open the window when the keyboard is found\n"
           "  Demo                work without a keyboard (nothing is sent)\n"
           "  Beta                the maker's test mode\n"
           "  Destroy             end the running configurator\n"
           "  DestroyDelete       with Destroy: the running configurator also deletes the\n"
           "                      user data\n"
           "\n"
           "Options:\n"
           "  --emulate           use the emulated keyboard (its files in the configuration\n"
           "                      folder's emulated/); excludes --hid-bridge\n"
           "  --hid-bridge PATH   accept out-of-process devices on the Unix socket PATH\n"
           "                      (z472-emulator --connect PATH)\n"
           "  --config-dir DIR    keep the user data in DIR (default: $Z472_CONFIG_DIR, else\n"
           "                      $XDG_CONFIG_HOME/brimvale-z472/)\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "Desktop services: each takes the first way that works in the session; in a\n"
           "Wayland session the window's status line names them, and the start prints\n"
           "them with the reasons:\n"
           "  profile switch  X11 windows; sway IPC or Hyprland's event socket, a KWin\n"
           "                  script on KDE Plasma, the program's GNOME Shell extension on\n"
           "                  GNOME (installed by 'z472ctl gnome-extension install' when\n"
           "                  you ask), the wlr-foreign-toplevel list of other wlroots\n"
           "                  compositors (labwc, wayfire, river; matched by the window's\n"
           "                  app_id) (when a window gets the focus); else the kernel's\n"
           "                  process events or a scan of /proc: switches when the program\n"
           "                  starts, not when its window opens\n"
           "  typing          on KDE Plasma and GNOME the RemoteDesktop portal (the desktop\n"
           "                  asks once); on sway and Hyprland the virtual keyboard (wtype);\n"
           "                  in a Wayland session a kernel virtual keyboard (uinput) when\n"
           "                  turned on with 'z472ctl uinput-typing on'; else XTest: in a\n"
           "                  Wayland session X11 (XWayland) programs only\n"
           "  key repeat      sway or Hyprland commands; on GNOME and KDE Plasma the\n"
           "                  desktop's own setting (applied at once, kept for good); else\n"
           "                  XKB (in a Wayland session X11 programs only)\n"
           "  macro recording the X keyboard grab (in a Wayland session: only while the\n"
           "                  macro window has the focus)\n"
           "In a Wayland session with XWayland the window runs as an X11 window\n"
           "(QT_QPA_PLATFORM=xcb unless set otherwise).\n"
           "\n"
           "Exit status: 0 ended normally, 1 the start failed, 2 usage error.\n";
}

}  // namespace z472::shell
