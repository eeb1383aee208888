/*
 * Builds the --dump text. DumpSkin creates the skin with no window or callbacks, then appends one
 * DumpLine per created button, with the name escaped and the fields formatted.
 */
#include "skin_dump.h"

#include <cstdio>

#include "core/file_io.h"

namespace z472::skinview {
namespace {

std::string EscapedName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // Backslashes are doubled too, so a name holding a real backslash followed by t is not
        // read back as an escaped tab.
        if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string Rect(const SkinRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

}  // namespace

std::string DumpLine(const TSkinButton& b) {
    char fill[16];
    // Only the low 24 bits are printed, so the field is always six hex digits: 0x00FF8000 gives
    // FF8000.
    std::snprintf(fill, sizeof fill, "%06X", static_cast<unsigned>(b.FillColour & 0xFFFFFFu));
    return EscapedName(b.Name) + "\t" + Rect(b.IniRect) + "\t" + Rect(b.TextRect) + "\t" +
           std::to_string(b.SkewLeft) + "\t" + std::to_string(b.SkewRight) + "\t" +
           (b.Once ? "1" : "0") + "\t" + fill + "\n";
}

bool DumpSkin(const std::string& folder, const std::string& iniName, std::string* out,
              std::string* why) {
    // Checked before CreateSkin so that a missing file gets its own reason, apart from an
    // unloadable picture.
    if (!FileExists(folder + iniName)) {
        if (why) *why = folder + iniName + ": no such file";
        return false;
    }
    SkinPtr skin = CreateSkin(folder, iniName, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    if (!skin) {
        if (why) *why = folder + iniName + ": the skin has no loadable Normal picture";
        return false;
    }
    // Lines are appended, and out is not cleared first.
    for (const auto& b : skin->Buttons) *out += DumpLine(*b);
    return true;
}

}  // namespace z472::skinview
