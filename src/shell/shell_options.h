// What one start of the configurator is asked to do: the switches of the command line
// ("Destroy", "DestroyDelete", "Hide", "Demo", "Beta", compared exactly, others ignored) and
// the Linux build's own options (where the keyboard comes from, where the user data lives).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/instance_request.h"

namespace z472::hid {
class HidBackend;
}

namespace z472::shell {

struct ShellOptions {
    StartSwitches switches;
    // The emulated keyboard in process (its memory and the program's files in the
    // configuration folder's "emulated/").
    bool emulate = false;
    // A Unix socket where out-of-process devices plug in (z472-emulator --connect PATH).
    std::string hidBridge;
    // The configuration folder; empty: Z472_CONFIG_DIR, else $XDG_CONFIG_HOME/brimvale-z472/.
    std::string configDir;
    // The folder of the running executable, with a trailing '/' (icons beside it).
    std::string programFolder;
    // The skins folder with a trailing '/'; empty: skins/ beside the executable, else the
    // installed one (tests give the build tree's).
    std::string skinFolder;
    // The source of real keyboards when neither --emulate nor --hid-bridge is given; empty:
    // the kernel's hidraw nodes (tests hand in a hidraw backend with nodes of their own).
    std::function<std::unique_ptr<hid::HidBackend>()> hidBackend;
    // An option that needs a value came last without one, or an unknown "--" option was given.
    std::string error;
};

// `arguments` without the program name.
ShellOptions ParseShellOptions(const std::vector<std::string>& arguments);

// The usage text for --help and option errors.
const char* ShellUsage();

}  // namespace z472::shell
