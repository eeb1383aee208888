// A skin: one skin ini file bound to one form. It loads the file's full-window state
// pictures, creates one TSkinButton per [BUTTONPOS] definition, shows the composed picture
// in an image control on the form, shapes the window, and answers the form's requests by
// button name ("BUTTON_New", "Caption Title", ...). A name that no button has is ignored by
// every operation; queries answer false for it. A null skin is ignored the same way, so a
// form whose skin could not be created simply skips its skin work.
//
// Skin file grammar:
//   [SCREEN]     Normal (required), Over, Down, Disable, Hide, ColorMask: picture files
//                relative to the ini file's folder; Mask: the window-shape bitmap;
//                TransparentColor "r,g,b"; OffsetX, OffsetY added to every button.
//   [BUTTONPOS]  any key = NAME,FLAGS X,Y,W,H[,E1[,E2[,E3[,E4]]]] (core/skin_button_line.h),
//                one button per valid value, in file order.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "skin/skin_button.h"
#include "skin/skin_colour.h"
#include "skin/skin_image.h"
#include "skin/skin_look.h"
#include "skin/skin_tint.h"

namespace z472 {

struct TSkin;

// The form's click handler: the skin and the clicked button (none after a selection band).
using SkinClickHandler = std::function<void(TSkin* skin, TSkinButton* button)>;

// The scroll-arrow pictures every skin loads from the skins folder (slider thumbs).
enum ArrowPicture : int {
    apUp = 0,
    apUpDisabled,
    apDown,
    apDownDisabled,
    apLeft,
    apLeftDisabled,
    apRight,
    apRightDisabled,
};
inline constexpr std::array<const char*, 8> kArrowPictureFiles = {
    "scroll_arrow_up.bmp",       "scroll_arrow_up_dis.bmp",   "scroll_arrow_down.bmp",
    "scroll_arrow_down_dis.bmp", "scroll_arrow_left.bmp",     "scroll_arrow_left_dis.bmp",
    "scroll_arrow_right.bmp",    "scroll_arrow_right_dis.bmp"};

struct TSkin {
    TSkin() = default;
    ~TSkin();  // releases everything FreeSkin releases
    TSkin(const TSkin&) = delete;
    TSkin& operator=(const TSkin&) = delete;

    // The [SCREEN] pictures, RGB32, all of the size of NormalImage; a null one is absent.
    // The state looks keep only where they differ from NormalImage and read the rest from it.
    QImage NormalImage, ColorMaskImage;
    SkinLook OverImage, DownImage, DisableImage, HideImage;
    // NormalImage as a look, for the code that draws any look.
    const SkinLook NormalLook = SkinLook::Following(&NormalImage);
    QImage ComposedImage;     // what the image control shows: NormalImage with buttons drawn in
    TintSpanCache TintSpans;  // the ColorMask's dark spans by tinted rectangle
    // Counts the changes of NormalImage and the looks after loading (SetButtonImages).
    std::uint64_t LooksVersion = 0;
    std::string MaskPath;               // folder of the ini file + value of Mask
    std::array<QImage, 8> ArrowImages;  // by ArrowPicture; null when absent
    std::array<SkinColour, 8> ArrowKeyColours{};
    QPointer<QWidget> Form;
    QPointer<TSkinImage> ImageControl;
    bool OwnsImageControl = false;
    SkinClickHandler OnClick;
    std::vector<std::unique_ptr<TSkinButton>> Buttons;  // file order; pointers stay valid

    // Mouse state.
    TSkinButton* CapturedButton = nullptr;
    QPoint DragOrigin;
    bool Dragging = false;
    bool Dirty = false;   // ComposedImage changed since the last Present ...
    QRegion DirtyRegion;  // ... there (MarkDirty); Dirty with an empty region: anywhere
    bool IgnoreUntilRelease = false;
    bool BackgroundDrag = true;  // pressing where no button is drags the form
    bool SelectionMode = false;  // ... or draws a selection band
    bool SelectionEnabled = false;
    // The 100 ms hover watch; a Qt timer needs no hidden message window to deliver it.
    std::unique_ptr<QTimer> HoverTimer;

    // The font of all button texts: face and character set (the character set is kept for
    // the callers that compare it; Qt picks fallback fonts per script by itself).
    QString FontFace;
    int FontCharset = 1;  // DEFAULT_CHARSET

    // TransparentColor: pixels of this colour in the window picture are see-through.
    std::optional<SkinColour> TransparentColour;
    QRegion TransparentRegion;          // the form area that stays visible, in form coordinates
    bool ShapedForm = false;            // this skin set the form's mask ...
    QRegion AppliedMask;                // ... to this region
    std::optional<QRegion> MaskRegion;  // from PlaceForm
};

using SkinPtr = std::unique_ptr<TSkin>;

// Reads folder + iniName (a "\" in iniName is taken as "/"; folder ends with "/"), loads
// its pictures (each cut to maxWidth x maxHeight, 0 = no limit), creates the buttons and
// puts the composed picture into `image`, or into an image control it creates on `form`
// (none when there is no form either), placed at (left, top). Returns null when the ini
// file does not exist or its Normal picture is absent; nothing stays allocated then.
SkinPtr CreateSkin(const std::string& folder, const std::string& iniName, QWidget* form,
                   TSkinImage* image, SkinClickHandler onClick, int left, int top, int maxWidth = 0,
                   int maxHeight = 0);

// Stops the hover watch, detaches the mouse handling from the image control, releases
// buttons and pictures, and deletes the image control if the skin created it.
void FreeSkin(SkinPtr& skin);

// Places the form at (left, top), or centred in the rectangle with `centre`, inside the
// screen, at the size of the picture, and shapes it: the pixels of the Mask bitmap whose
// colour differs from maskColour (callers pass white). Without a usable mask the window
// keeps its full rectangle. False only when the skin has no form.
bool PlaceForm(TSkin* skin, int left, int top, int right, int bottom, bool centre,
               SkinColour maskColour);

// Puts the image control in front of the form's other controls.
void BringImageToFront(TSkin* skin);

// Sets the face (if fontName is not empty and differs) and the character set (if it
// differs) of the font of all button texts; with redraw and a change, repaints every
// button with relayout.
void SetFontFace(TSkin* skin, const QString& fontName, int charset, bool redraw);

// Copies ComposedImage to the image control when it changed since the last call, or always
// with force. Without force only the changed region (DirtyRegion) is copied and repainted
// when it is known.
void Present(TSkin* skin, bool force);

// Draws the named button (every button for an empty name), first laying its caption out
// again when relayout and it fits its hit area to its text; then presents with force.
void Repaint(TSkin* skin, std::string_view name, bool relayout);

// The first button whose name equals `name` exactly (with case), or null.
TSkinButton* FindButton(TSkin* skin, std::string_view name);

bool IsButtonEnabled(TSkin* skin, std::string_view name);  // exists, effectively enabled
bool IsButtonChecked(TSkin* skin, std::string_view name);
bool IsButtonHot(TSkin* skin, std::string_view name);

// Index of the first of `names` equal to name, or -1; click handlers switch on it.
int IndexOfName(std::string_view name, std::span<const std::string_view> names);

// The skins folder with a trailing "/": "skins/" beside the executable when that folder
// exists (a build tree), else the installed <prefix>/share/brimvale-z472/skins/.
std::string SkinFolder();
// The same choice for a given executable folder and installed folder.
std::string ResolveSkinFolder(const std::string& executableFolder,
                              const std::string& installedFolder);

}  // namespace z472
