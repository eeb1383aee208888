// Where a skin item lies, read from its built skin file, for tests that click the items of a
// configurator running as a separate process (they have no skin object to ask).
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "core/skin_button_line.h"
#include "e2e_x11.h"

namespace z472::e2e {

// The rectangle of item `name` ("56=Apply,,992,662,96,34") of the skin file `iniPath`, in its
// picture's coordinates; none when the file has no such item.
inline std::optional<ScreenRect> SkinItemRect(const std::string& iniPath, const std::string& name) {
    std::ifstream in(iniPath);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const SkinButtonFields f = ScanSkinButtonFields(std::string_view(line).substr(eq + 1));
        if (f.name == name && f.scanned >= 6) return ScreenRect{f.x, f.y, f.w, f.h};
    }
    return std::nullopt;
}

}  // namespace z472::e2e
