/*
 * Splits a command-line ini path into the skins folder and the ini name relative to it.
 */
#include "skin_location.h"

#include <filesystem>
#include <system_error>

namespace z472::skinview {

SkinLocation LocateSkin(const std::string& iniPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(iniPath), ec);
    if (ec) path = fs::path(iniPath);
    path = path.lexically_normal();
    const fs::path own = path.parent_path();
    const fs::path parent = own.parent_path();
    // The ini file's own folder wins when it holds ScrollBar.bmp. The parent != own test stops at
    // a filesystem root, whose parent is itself.
    const bool ownIsRoot = fs::exists(own / "ScrollBar.bmp", ec);
    if (!ownIsRoot && !parent.empty() && parent != own && fs::exists(parent / "ScrollBar.bmp", ec))
        return {parent.string() + "/", (own.filename() / path.filename()).generic_string()};
    return {own.string() + "/", path.filename().string()};
}

}  // namespace z472::skinview
