// "z472-skinview --dump": the buttons of a skin as the engine created them, one line per
// button in file order, fields separated by tabs:
//
//   NAME  LEFT,TOP,RIGHT,BOTTOM  TEXTLEFT,TEXTTOP,TEXTRIGHT,TEXTBOTTOM  SKEWLEFT  SKEWRIGHT
//   ONCE(0/1)  FILLCOLOUR(%06X)
//
// Rectangles are the button rectangle (IniRect) and the text rectangle, right and bottom
// exclusive, in picture pixels with the file offsets applied. A tab or a backslash in a
// name is written as "\t" or "\\", so every line has exactly seven fields.
#pragma once

#include <string>

#include "skin/skin.h"

namespace z472::skinview {

std::string DumpLine(const TSkinButton& button);

// Creates the skin without a window and writes its lines into out. False with the reason
// when the ini file is missing or its Normal picture cannot be loaded.
bool DumpSkin(const std::string& folder, const std::string& iniName, std::string* out,
              std::string* why);

}  // namespace z472::skinview
