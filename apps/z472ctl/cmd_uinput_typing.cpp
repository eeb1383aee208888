// z472ctl uinput-typing status|on|off: typing texts through a virtual keyboard of the kernel,
// which the configurator uses in a Wayland session only when the user turned it on here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "commands.h"
#include "core/config_folder.h"
#include "core/desktop_options.h"
#include "platform/uinput_text_typer.h"

namespace z472ctl {

namespace {

// The rule text and the file it goes to are only printed for the user to install; this command
// writes neither.
constexpr const char* kDevice = "/dev/uinput";
constexpr const char* kRuleFile = "/etc/udev/rules.d/61-brimvale-z472-uinput.rules";
constexpr const char* kRule =
    "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", OPTIONS+=\"static_node=uinput\"";

// Why the device cannot be opened by this user, empty when it can.
std::string DeviceProblem() {
    // Opening the device only tests permission, and it is closed at once. O_NONBLOCK keeps the
    // test from blocking, and errno is read straight after the failed open, before any other call
    // can change it.
    const int fd = ::open(kDevice, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return z472::UinputTextTyper::OpenFailure(kDevice, errno);
}

void ExplainRule() {
    std::printf(
        "\nThe udev rule gives the user logged in at the seat access to %s. With it, every\n"
        "program of that user can type into every program of the seat, so install it only\n"
        "if you want that:\n\n"
        "  echo '%s' | sudo tee %s\n"
        "  sudo udevadm control --reload && sudo udevadm trigger --name-match=uinput\n\n"
        "(log out and back in if the access does not change). The same rule is shipped as\n"
        "share/brimvale-z472/61-brimvale-z472-uinput.rules. To undo: remove the file and\n"
        "run z472ctl uinput-typing off.\n",
        kDevice, kRule, kRuleFile);
}

}  // namespace

int RunUinputTypingCommand(const Args& args) {
    if (args.verb != "status" && args.verb != "on" && args.verb != "off")
        return Usage("uinput-typing: the verbs are status, on and off, not " + args.verb);
    if (!args.words.empty()) return Usage("uinput-typing " + args.verb + " takes no arguments");
    // With emulate, the setting is kept in an emulated/ subfolder of the config folder. The base
    // is created before that subfolder, since the subfolder lives inside it.
    std::string folder = z472::ResolveConfigFolder(args.configDir);
    const std::string base = folder;
    if (args.emulate) folder += "emulated/";

    // on and off save the setting before it is read back, so the status lines below show what was
    // actually stored.
    if (args.verb != "status") {
        std::string why;
        if (!z472::EnsureConfigFolder(base, &why) || !z472::EnsureConfigFolder(folder, &why) ||
            !z472::SetUinputTyping(folder, args.verb == "on", &why))
            return Fail("the setting could not be saved: " + why);
    }
    const bool on = z472::UinputTypingEnabled(folder);
    const std::string problem = DeviceProblem();
    std::printf("typing through uinput is %s (%s%s)\n", on ? "on" : "off", folder.c_str(),
                z472::kDesktopOptionsFileName);
    std::printf("%s: %s\n", kDevice, problem.empty() ? "this user can open it" : problem.c_str());
    if (on)
        std::printf("the configurator uses it in a Wayland session when neither the desktop's "
                    "portal nor the compositor's virtual keyboard types (it starts again to "
                    "take a change)\n");
    if (!problem.empty()) ExplainRule();
    // on and off succeed when saved; status when typing through uinput can work.
    if (args.verb != "status") return kExitOk;
    // status succeeds only when typing is on and this user can open the device.
    return on && problem.empty() ? kExitOk : kExitFailure;
}

}  // namespace z472ctl
