/*
 * Picks the user's configuration folder from the command line, then the environment, then the home
 * folder, always ending in '/', and creates it with owner-only access through EnsureFolder.
 */
#include "core/config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/file_io.h"

namespace z472 {
namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// HOME wins when set and not empty; else the password entry of the real user id; /tmp is the last
// resort, so the result is never empty.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

std::string ResolveConfigFolder(const std::string& explicitFolder) {
    if (!explicitFolder.empty()) return WithSlash(explicitFolder);
    if (const char* env = std::getenv("Z472_CONFIG_DIR"); env && *env) return WithSlash(env);
    // XDG: a relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return WithSlash(std::string(xdg) + "/brimvale-z472");
    return WithSlash(HomeFolder() + "/.config/brimvale-z472");
}

bool EnsureConfigFolder(const std::string& folder, std::string* why) {
    return EnsureFolder(folder, 0700, why);
}

}  // namespace z472
