// z472ctl: checks, shows and creates the configurator's files from the command line.
// Exit 0 = valid / done, 1 = invalid file or failure (reason on stderr), 2 = usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"

namespace {

// The command lists here must be kept in step with kGroups and the device commands by hand, since
// nothing checks the text against them.
constexpr const char* kHelp =
    "Usage: z472ctl [OPTIONS] COMMAND ARGS...\n"
    "\n"
    "Checks, shows and creates the Brimvale Z472-PLT configurator's files, and reads and\n"
    "writes the keyboard itself.\n"
    "\n"
    "File commands:\n"
    "  profile default INDEX FILE   write the factory-default profile INDEX (0..4)\n"
    "  profile check FILE           validate a profile file (DefaultN.Z472 or an export)\n"
    "  profile show FILE            print a profile file\n"
    "  profile help                 the profile commands and what 'check' reports\n"
    "  macros check FILE            validate a macro store (macro.zep)\n"
    "  macros show FILE             print a macro store\n"
    "  macro check FILE             validate an exported macro (.macro)\n"
    "  macro show FILE              print an exported macro\n"
    "  lightsync default FILE       write the default light-sync record\n"
    "  lightsync check FILE         validate lightSyncData.bin\n"
    "  lightsync show FILE          print lightSyncData.bin\n"
    "  firmware check FILE          validate a firmware HEX file and its name\n"
    "\n"
    "Keyboard commands:\n"
    "  devices                      list the HID devices that are this keyboard, with their\n"
    "                               firmware and whether an update is offered (and say how\n"
    "                               to get access to one this user cannot open)\n"
    "  read                         attach the keyboard as the program does and print it\n"
    "  apply N                      show profile N (0..4), write it and make it active\n"
    "  reset                        reset the shown profile to factory defaults\n"
    "  flash FILE                   flash a firmware HEX file into the keyboard (no questions;\n"
    "                               the file's checks come first, progress goes to stderr;\n"
    "                               $Z472_FLASH_UNLOCK names another unlock payload file)\n"
    "\n"
    "Desktop commands:\n"
    "  gnome-extension status       whether the program's GNOME Shell extension (which tells\n"
    "                               it the focused window on GNOME) is installed and runs\n"
    "  gnome-extension install      install it for this user and enable it (GNOME Shell\n"
    "                               loads a newly installed extension at the next login)\n"
    "  uinput-typing status         whether texts may be typed through a virtual keyboard\n"
    "                               of the kernel (Wayland sessions without another way),\n"
    "                               and the udev rule that access to /dev/uinput needs\n"
    "  uinput-typing on|off         turn that on or off (the configurator takes it at its\n"
    "                               next start)\n"
    "\n"
    "Options:\n"
    "  --json               print 'show' and 'read' output as JSON\n"
    "  --emulate            use the emulated keyboard (memory and configuration in\n"
    "                       emulated/ of the configuration folder)\n"
    "  --hid-bridge PATH    listen on the socket PATH for devices (z472-emulator --connect)\n"
    "  --wait SECONDS       how long to wait for a bridge device to plug in (default 10)\n"
    "  --config-dir DIR     configuration folder (default: $Z472_CONFIG_DIR, else\n"
    "                       $XDG_CONFIG_HOME/brimvale-z472/)\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Exit status: 0 valid / done, 1 invalid file or failure, 2 usage error.\n";

// One file or desktop command group: its first word, and the handler that receives the parsed Args
// with the verb and the remaining words.
struct Group {
    const char* name;
    int (*run)(const z472ctl::Args&);
};

// Searched in order by exact name once device commands are ruled out; a group missing here ends in
// the "unknown command" usage error.
constexpr Group kGroups[] = {
    {"profile", z472ctl::RunProfileCommand},   {"macros", z472ctl::RunMacrosCommand},
    {"macro", z472ctl::RunMacroCommand},       {"lightsync", z472ctl::RunLightSyncCommand},
    {"firmware", z472ctl::RunFirmwareCommand}, {"gnome-extension", z472ctl::RunGnomeExtensionCommand},
    {"uinput-typing", z472ctl::RunUinputTypingCommand},
};

}  // namespace

// Options may appear anywhere among the words. Of the other words, the first is the group, the
// second the verb, and the rest go to args.words. For example, "z472ctl profile --json show
// a.Z472" gives group profile, verb show and words [a.Z472].
int main(int argc, char** argv) {
    z472ctl::Args args;
    std::string group;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // --help and --version act as soon as they are met, so words before them are not validated
        // and words after them are never read.
        if (word == "--help" || word == "-h") {
            std::fputs(kHelp, stdout);
            return z472ctl::kExitOk;
        }
        if (word == "--version") {
            std::printf("z472ctl %s\n", Z472_VERSION);
            return z472ctl::kExitOk;
        }
        // The value check runs before the option is handled, so "--wait" as the last word is a
        // usage error instead of reading past argv.
        const bool hasValue = word == "--hid-bridge" || word == "--wait" || word == "--config-dir";
        if (hasValue && i + 1 >= argc) return z472ctl::Usage(word + " needs a value");
        if (word == "--json") {
            args.json = true;
        } else if (word == "--emulate") {
            args.emulate = true;
        } else if (word == "--hid-bridge") {
            args.hidBridge = argv[++i];
        } else if (word == "--config-dir") {
            args.configDir = argv[++i];
        } else if (word == "--wait") {
            const std::string value = argv[++i];
            char* end = nullptr;
            // strtol must consume the whole value: "10" passes, "10s" leaves end at 's', and an
            // empty value is rejected explicitly. The range keeps the result within int.
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds < 0 || seconds > 86400)
                return z472ctl::Usage("--wait: SECONDS must be 0..86400, not '" + value + "'");
            args.waitSeconds = static_cast<int>(seconds);
        } else if (word.size() > 1 && word[0] == '-' && word != "-") {
            return z472ctl::Usage("unknown option " + word);
        } else if (group.empty()) {
            group = word;
        } else if (args.verb.empty()) {
            args.verb = word;
        } else {
            args.words.push_back(word);
        }
    }
    if (group.empty()) return z472ctl::Usage("no command given");
    // Device commands are checked before the group table, so their names are never looked up in
    // kGroups.
    if (z472ctl::IsDeviceCommand(group)) {
        // The device commands have no group: the first word after the command is an argument.
        if (!args.verb.empty()) args.words.insert(args.words.begin(), args.verb);
        args.verb = group;
        // argc and argv pass through unchanged, because the device side runs a QCoreApplication.
        return z472ctl::RunDeviceCommand(group, args, argc, argv);
    }
    for (const auto& g : kGroups)
        if (group == g.name) {
            // A known group without a verb stops here, before its handler runs.
            if (args.verb.empty()) return z472ctl::Usage(group + ": no verb given");
            return g.run(args);
        }
    return z472ctl::Usage("unknown command " + group);
}
