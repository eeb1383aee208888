// The popup-menu skin: once installed, every QMenu the application shows (its own popup
// menus, context menus, submenus) is drawn in the theme's colours: a dark background with a
// thin frame, the hot item on a selection rectangle in the hot text colour, the default item
// bold, disabled items grey, check ticks and submenu arrows in the item's colour, separators
// as thin lines; optionally translucent over a blurred copy of what lies under the menu, and
// with pictures for the background, the selection and the check mark. The menus stay
// ordinary QMenus: the skin is a style every QMenu takes when it is first polished.
//
//   SetPopupNotify([](bool open) { SetPopupMenuOpen(open); });
//   SetupSkinPopupMenus(0x808080, 0x323232, 0xC0C0C0, 0x646464, 0x808080, 0x0000FF, 0xFFFFFF,
//                       0x808080, 100, "", "", 100, "");
//   ...
//   SetPopupMinWidth(button width);   // the next menu drops down from a control this wide
//   menu->exec(point);
//
// Colours are skin colours (red + green x 256 + blue x 65536). User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include <QImage>

#include "skin/skin_colour.h"

class QMenu;
class QStyle;

namespace z472 {

// Measures of the skinned menus, in pixels.
inline constexpr int kMenuFrameWidth = 3;  // the border around the items
inline constexpr int kMenuSeparatorHeight = 8;
inline constexpr int kMenuItemMinHeight = 18;
inline constexpr int kMenuItemExtraWidth = 47;  // an item is its text plus this wide
inline constexpr int kMenuTextLeft = 22;        // the text starts this far into the item ...
inline constexpr int kMenuTextRight = 12;       // ... and ends this far before its end
inline constexpr int kMenuLevels = 20;          // nested menus with a background copy
inline constexpr int kMenuBlurRadius = 5;

struct PopupMenuTheme {
    SkinColour FrameColour = 0x808080;  // outer border line, separators
    SkinColour BackColour = 0x323232;   // background and the rest of the border
    SkinColour TextColour = 0xC0C0C0;   // item text, submenu arrows, check ticks
    SkinColour SelFillColour = 0x646464;
    SkinColour SelBorderColour = 0x808080;
    SkinColour HotTextColour = 0x0000FF;      // text of the highlighted item (red)
    SkinColour DefaultTextColour = 0xFFFFFF;  // text of the default item, drawn bold
    SkinColour DisabledTextColour = 0x808080;
    int SelAlpha = 256;   // 0..256; 256 opaque
    int BackAlpha = 256;  // 0..256; below 256 the menu shows a blurred copy of the screen
    QImage SelPicture;    // optional, with corner transparency
    QImage BackPicture;   // optional
    QImage CheckPicture;  // optional, with corner transparency
};

// Installs the menu skin for the whole application (a second call replaces the theme).
// The alphas are percentages 0..100. A picture file that is named but does not load, or no
// running QApplication, fails: false, and nothing is installed (menus keep their look).
bool SetupSkinPopupMenus(SkinColour frameColour, SkinColour backColour, SkinColour textColour,
                         SkinColour selFillColour, SkinColour selBorderColour,
                         SkinColour hotTextColour, SkinColour defaultTextColour,
                         SkinColour disabledTextColour, int selAlphaPercent,
                         const std::string& selPictureFile, const std::string& backPictureFile,
                         int backAlphaPercent, const std::string& checkPictureFile);

// Called with true just before the first of a set of menus shows (a popup and its
// submenus count once) and with false just after the last of them has closed. An empty
// function removes it.
void SetPopupNotify(std::function<void(bool open)> notify);

// The next top-level menu is at least controlWidth pixels wide, its items stretched to fill
// it, so it is as wide as the control it drops down from; reset once that popup has closed.
void SetPopupMinWidth(int controlWidth);

// The menu skin is installed.
bool IsSkinPopupActive();

// Removes the menu skin: every menu gets the application's style back. Also run when the
// application quits.
void ShutdownSkinPopupMenus();

// The installed theme, or null.
const PopupMenuTheme* SkinPopupTheme();

// The style the skinned menus use (null when not installed), for a menu to be skinned at
// once rather than when it is first shown.
QStyle* SkinPopupMenuStyle();

}  // namespace z472
