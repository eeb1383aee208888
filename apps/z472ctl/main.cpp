// z472ctl: checks, shows and creates the configurator's files from the command line.
// Exit 0 = valid / done, 1 = invalid file or failure (reason on stderr), 2 = usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace {

constexpr const char* kHelp =
    "usage: z472ctl [--json] GROUP VERB ARGS...\n"
    "\n"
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
    "  --json   print 'show' output as JSON\n"
    "\n"
    "Exit status: 0 valid / done, 1 invalid file or failure, 2 usage error.\n";

struct Group {
    const char* name;
    int (*run)(const z472ctl::Args&);
};

constexpr Group kGroups[] = {
    {"profile", z472ctl::RunProfileCommand},     {"macros", z472ctl::RunMacrosCommand},
    {"macro", z472ctl::RunMacroCommand},         {"lightsync", z472ctl::RunLightSyncCommand},
    {"firmware", z472ctl::RunFirmwareCommand},
};

}  // namespace

int main(int argc, char** argv) {
    z472ctl::Args args;
    std::string group;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fputs(kHelp, stdout);
            return z472ctl::kExitOk;
        }
        if (word == "--json") {
            args.json = true;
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
    for (const auto& g : kGroups)
        if (group == g.name) {
            if (args.verb.empty()) return z472ctl::Usage(group + ": no verb given");
            return g.run(args);
        }
    return z472ctl::Usage("unknown command " + group);
}
