// Where a skin given on the command line lives: the skins folder (the one holding the
// shared pictures, ScrollBar.bmp and the scroll arrows) and the ini file's name relative to
// it, so "build/skins/Z472/skin_keyboard.ini" opens as "Z472/skin_keyboard.ini" of
// "build/skins/" and finds its slider thumbs.
#pragma once

#include <string>

namespace z472::skinview {

struct SkinLocation {
    std::string folder;   // with a trailing "/"
    std::string iniName;  // relative to folder
};

// The ini file's own folder, or its parent when only the parent holds "ScrollBar.bmp" (a
// device sub-folder of a skins folder).
SkinLocation LocateSkin(const std::string& iniPath);

}  // namespace z472::skinview
