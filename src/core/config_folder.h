// Where the user's files live: profiles, the macro store, the ini files, the light-sync
// record and the user colours. An installed program's own folder is not writable, so the
// folder follows the XDG base-directory rules instead of sitting beside the program.
#pragma once

#include <string>

namespace z472 {

// The configuration folder, always with a trailing '/': `explicitFolder` (from
// --config-dir) when not empty, else $Z472_CONFIG_DIR, else $XDG_CONFIG_HOME/brimvale-z472/,
// else $HOME/.config/brimvale-z472/. The folder is not created here.
std::string ResolveConfigFolder(const std::string& explicitFolder);

// Creates the folder (mode 0700: profiles and macros are the user's own) when missing.
[[nodiscard]] bool EnsureConfigFolder(const std::string& folder, std::string* why);

}  // namespace z472
