/*
 * Finds the running executable's folder through the /proc/self/exe link and picks the shared-files
 * folder: the relative install path joined to the executable's folder when that directory exists,
 * else the fixed absolute folder. WithSlash gives every returned folder a trailing '/' so callers
 * can append file names directly.
 */
#include "core/installed_files.h"

#include <filesystem>
#include <system_error>

// Set by the build from its install layout; the defaults are the usual /usr layout.
#ifndef Z472_DATA_FROM_BIN
#define Z472_DATA_FROM_BIN "../share/brimvale-z472"
#endif
#ifndef Z472_INSTALLED_DATA_DIR
#define Z472_INSTALLED_DATA_DIR "/usr/share/brimvale-z472"
#endif

namespace z472 {

namespace {

// An empty folder stays empty, so a failed lookup does not turn into "/", the root folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return WithSlash(exe.parent_path().string());
}

std::string InstalledDataFolder(const std::string& executableFolder,
                                const std::string& relativePath,
                                const std::string& absoluteFolder) {
    // With no executable folder the relative path would be resolved against the current directory,
    // so that candidate is skipped.
    if (!executableFolder.empty()) {
        const std::string beside = WithSlash(executableFolder) + WithSlash(relativePath);
        std::error_code ec;
        if (std::filesystem::is_directory(beside, ec)) {
            // "bin/../share/x/" reads as "share/x/" in messages.
            return WithSlash(std::filesystem::path(beside).lexically_normal().string());
        }
    }
    return WithSlash(absoluteFolder);
}

std::string InstalledDataFolder(const std::string& executableFolder) {
    return InstalledDataFolder(executableFolder, Z472_DATA_FROM_BIN, Z472_INSTALLED_DATA_DIR);
}

}  // namespace z472
