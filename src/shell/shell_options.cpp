#include "shell/shell_options.h"

namespace z472::shell {

ShellOptions ParseShellOptions(const std::vector<std::string>& arguments) {
    ShellOptions options;
    options.switches = ParseStartSwitches(arguments);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--emulate") {
            options.emulate = true;
        } else if (a == "--hid-bridge" || a == "--config-dir") {
            if (!hasValue) {
                options.error = a + " needs a value";
                break;
            }
            (a == "--hid-bridge" ? options.hidBridge : options.configDir) = arguments[++i];
        } else if (a.rfind("--", 0) == 0 && a != "--help") {
            // Qt's own options (-platform, -style) start with one dash and are taken by Qt.
            options.error = "unknown option " + a;
            break;
        }
    }
    if (options.error.empty() && options.emulate && !options.hidBridge.empty())
        options.error = "--emulate and --hid-bridge exclude each other";
    return options;
}

const char* ShellUsage() {
    return "usage: brimvale-z472 [Hide] [Demo] [Beta] [Destroy [DestroyDelete]]\n"
           "                     [--emulate | --hid-bridge PATH] [--config-dir DIR]\n"
           "  Hide             do not open the window when the keyboard is found\n"
           "  Demo             work without a keyboard (nothing is sent)\n"
           "  Destroy          end the running configurator (DestroyDelete: and delete the\n"
           "                   user data)\n"
           "  --emulate        use the emulated keyboard (its files in the configuration\n"
           "                   folder's emulated/)\n"
           "  --hid-bridge P   accept out-of-process devices on the Unix socket P\n"
           "  --config-dir D   keep the user data in D\n";
}

}  // namespace z472::shell
