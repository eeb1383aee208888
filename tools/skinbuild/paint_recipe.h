// The [PAINT] section of a skin ini file: the recipe the skin builder paints the skin's
// pictures from (the skin engine ignores the section). docs/skins.md describes the language;
// in short, every key of the section is one step, painted in file order:
//
//   KEY = VERB ":" ITEM {"," ITEM}
//
// An ITEM is a position argument (a number, a button name of [BUTTONPOS], a file name), a
// flag word of the verb ("raised", "checked", ...) or an option "word=value". An item may be
// written in double quotes ("" for a quote inside) to keep commas, or to make a name that
// looks like a flag a name. The first step is "window: WIDTH, HEIGHT".
//
// Plain C++ (no Qt), so skin files can be fuzzed as a plain library; the skin builder paints
// the steps and z472-skinview reads their preview options (captions, values, colours).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ini_file.h"
#include "core/skin_button_line.h"

namespace z472::skinbuild {

enum class PaintVerb {
    Window,         // WIDTH, HEIGHT [radius=R] [title=H] [noframe]: background, frame, mask
    Panel,          // X, Y, W, H [raised] [radius=R]
    Line,           // X1, Y1, X2, Y2: a hairline
    Button,         // NAMES [glyph=folder|up|down|copy]: push-button faces
    Flat,           // NAMES [glyph=close|minimise]: title-bar buttons, a face only on hover
    Tab,            // NAMES: text-only tabs of one toggle group, underlined when checked
    Check,          // NAMES: check boxes (box at the left of the rectangle)
    Radio,          // NAMES: radio buttons of one toggle group
    Number,         // NAMES: number boxes (field and up/down arrows)
    Slider,         // NAMES: slider tracks (horizontal or vertical by shape)
    Progress,       // NAMES: progress bars
    Swatch,         // NAMES: colour swatches around their text rectangle
    Key,            // NAMES [legend=A|B|...] [joined] [lit]: key caps whose top faces the
                    // ColorMask marks; joined: one cap over all the listed rectangles; lit:
                    // the legend takes the light too
    LightBar,       // NAMES [fixed] [legend=...]: light strips whose inside the ColorMask marks
    Frame,          // NAMES [show=FILE]: image frames
    List,           // NAMES [items=N]: list-box wells
    Edit,           // NAMES [text=T]: fields a centred edit is laid over
    Dropdown,       // NAMES [menu=A|B|-|C]: push faces with a drop-down chevron
    Label,          // NAMES: captions only, nothing painted
    DevicePicture,  // FILE, WIDTH, HEIGHT: a separate device picture (for image frames)
    Well,           // NAMES: sunken areas the window lays a widget over (the colour field)
    Absent,         // NAMES: names the code looks up that this board lacks: nothing painted
};

struct PaintStep {
    std::string key;  // the ini key, for messages
    PaintVerb verb = PaintVerb::Window;
    std::vector<std::string> args;               // position arguments, in order
    std::set<std::string> flags;                 // flag words given
    std::map<std::string, std::string> options;  // option word -> value as written

    bool flag(std::string_view word) const { return flags.count(std::string(word)) != 0; }
    const std::string* option(std::string_view word) const;
    // The position arguments as numbers (only for the verbs that take numbers).
    int number(std::size_t index) const;
    // An integer option, or def when it is absent.
    int intOption(std::string_view word, int def) const;
    // A "MIN..MAX" option, or def.
    std::pair<int, int> rangeOption(std::string_view word, std::pair<int, int> def) const;
    // The i-th of a "|"-separated option (texts, colours, legends), or the last one when the
    // list is shorter; empty when the option is absent.
    std::string listItem(std::string_view word, std::size_t i) const;
    // The i-th colour of a "|"-separated "#RRGGBB" option as red + green x 256 +
    // blue x 65536, or def.
    std::uint32_t colourItem(std::string_view word, std::size_t i, std::uint32_t def) const;
};

struct PaintRecipe {
    int width = 0;  // of every picture of the skin
    int height = 0;
    std::vector<PaintStep> steps;  // steps[0] is the window step
};

// The name of a verb as written in the recipe.
std::string_view VerbName(PaintVerb verb);
// Whether the verb's position arguments are button names.
bool TakesButtonNames(PaintVerb verb);

// Largest picture the builder paints: far above any window, far below memory trouble.
inline constexpr int kMaxPictureSide = 8192;

// Parses one step. nullopt with a reason for an unknown verb, an unknown flag or option, a
// malformed value or the wrong number of arguments.
std::optional<PaintStep> ParsePaintStep(std::string_view key, std::string_view value,
                                        std::string* why);

// Parses a [PAINT] section (key, value pairs in file order). The first step must be the one
// window step; sizes are limited to kMaxPictureSide.
std::optional<PaintRecipe> ParsePaintRecipe(
    const std::vector<std::pair<std::string, std::string>>& entries, std::string* why);

// A skin file as the builder and the viewer see it: its [SCREEN] picture names, its buttons
// (placed on the recipe's picture size exactly as the engine places them) and its recipe.
struct SkinSource {
    std::map<std::string, std::string> pictures;  // [SCREEN] key ("Normal", ...) -> file name
    PaintRecipe recipe;
    std::vector<SkinButtonDefinition> buttons;  // file order

    const SkinButtonDefinition* findButton(std::string_view name) const;
};

// The [SCREEN] keys that name pictures, in the order they are painted.
inline constexpr std::string_view kScreenPictureKeys[] = {"Normal", "Over",      "Down", "Disable",
                                                          "Hide",   "ColorMask", "Mask"};

// Reads the skin's pictures, recipe and buttons, and checks that every step names buttons
// that exist and that Normal is named. nullopt with a reason otherwise.
std::optional<SkinSource> ReadSkinSource(const IniFile& ini, std::string* why);

}  // namespace z472::skinbuild
