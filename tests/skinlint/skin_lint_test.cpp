// The skin lint: every shipped skin (every skins/**/*.ini of the sources), as the build
// painted it into the build tree's skins/, is checked the way the engine will use it:
// - it loads;
// - every picture its [SCREEN] names exists and has the Normal picture's size; the Mask is
//   a bitmap the window shape can be read from;
// - every button line defines a button, every rectangle (slants included) lies inside the
//   picture without the engine having to cut it, and every text rectangle it gives is taken;
// - no button name and no key of a section repeats (the ini reader keeps only the first of
//   two equal keys, so a repeated key silently loses a button);
// - every button name the program's code looks up (src/skin/names/) exists in its skin;
// - every slider's track holds its thumb picture, and tint zones are marked in the
//   ColorMask (and nothing else is).
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/skin_button_line.h"
#include "paint_recipe.h"
#include "skin/names/skin_lookups.h"
#include "skin/skin.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

using skinbuild::PaintStep;
using skinbuild::PaintVerb;

const std::string kBuilt = Z472_BUILT_SKINS;     // with a trailing "/"
const std::string kSources = Z472_SKIN_SOURCES;  // with a trailing "/"

// The shipped skins: every ini file under the sources' skins folder, relative to it.
std::vector<std::string> ShippedSkins() {
    std::vector<std::string> skins;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSources)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ini")
            skins.push_back(std::filesystem::relative(entry.path(), kSources).generic_string());
    }
    std::sort(skins.begin(), skins.end());
    return skins;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The keys of every section as written, repeats included (the ini reader shows only the
// first of equal keys). Section and key names compare without case.
std::map<std::string, std::vector<std::string>> RawKeys(const std::string& text) {
    std::map<std::string, std::vector<std::string>> keys;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = Lower(line.substr(1, line.size() - 2));
        } else if (const auto eq = line.find('='); eq != std::string::npos && !section.empty()) {
            keys[section].push_back(Lower(Trim(line.substr(0, eq))));
        }
    }
    return keys;
}

struct LoadedSource {
    std::string folder;  // the built skin's folder
    IniFile ini;
    skinbuild::SkinSource source;
    QImage normal;
};

class SkinLint : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string& name = GetParam();
        path_ = kBuilt + name;
        ASSERT_TRUE(FileExists(path_)) << path_ << " was not built";
        std::string why;
        auto ini = IniFile::Load(path_, &why);
        ASSERT_TRUE(ini) << why;
        auto source = skinbuild::ReadSkinSource(*ini, &why);
        ASSERT_TRUE(source) << name << ": " << why;
        loaded_.folder = path_.substr(0, path_.rfind('/') + 1);
        loaded_.ini = std::move(*ini);
        loaded_.source = std::move(*source);
        loaded_.normal = LoadSkinPicture(loaded_.folder + loaded_.source.pictures.at("Normal"));
        ASSERT_FALSE(loaded_.normal.isNull()) << name << ": Normal picture";
    }

    std::string path_;
    LoadedSource loaded_;
};

TEST_P(SkinLint, LoadsInTheEngine) {
    SkinPtr skin = CreateSkin(kBuilt, GetParam(), nullptr, nullptr, nullptr, 0, 0, 0, 0);
    ASSERT_TRUE(skin) << GetParam();
    EXPECT_EQ(skin->Buttons.size(), loaded_.source.buttons.size());
    EXPECT_EQ(skin->NormalImage.size(),
              QSize(loaded_.source.recipe.width, loaded_.source.recipe.height));
}

TEST_P(SkinLint, EveryNamedPictureExistsWithTheNormalSize) {
    const QSize size = loaded_.normal.size();
    for (const auto& [key, file] : loaded_.source.pictures) {
        const std::string picture = loaded_.folder + SkinPath(file);
        if (key == "Mask") {
            // The window shape is read from a bitmap of 8, 16, 24 or 32 bits.
            const auto region = LoadMaskRegion(picture, 0xFFFFFF);
            ASSERT_TRUE(region) << GetParam() << ": Mask " << file << " is not a usable bitmap";
            EXPECT_EQ(region->boundingRect().size(), size) << GetParam() << ": Mask";
        }
        const QImage image = LoadSkinPicture(picture);
        ASSERT_FALSE(image.isNull()) << GetParam() << ": " << key << " " << file << " missing";
        EXPECT_EQ(image.size(), size) << GetParam() << ": " << key << " " << file;
    }
    // Pictures the recipe's image frames show.
    for (const PaintStep& step : loaded_.source.recipe.steps) {
        if (const std::string* show = step.option("show")) {
            EXPECT_FALSE(LoadSkinPicture(loaded_.folder + *show).isNull())
                << GetParam() << ": [PAINT] " << step.key << " shows " << *show;
        }
    }
}

TEST_P(SkinLint, EveryButtonLineDefinesAButtonInsideThePicture) {
    const int width = loaded_.normal.width();
    const int height = loaded_.normal.height();
    const int offsetX =
        ParseIniInteger(loaded_.ini.value("SCREEN", "OffsetX").value_or("0")).value_or(0);
    const int offsetY =
        ParseIniInteger(loaded_.ini.value("SCREEN", "OffsetY").value_or("0")).value_or(0);
    for (const auto& [key, value] : loaded_.ini.entries("BUTTONPOS")) {
        SCOPED_TRACE(GetParam() + " [BUTTONPOS] " + key + "=" + value);
        const auto b = ParseSkinButtonLine(value, offsetX, offsetY, width, height);
        ASSERT_TRUE(b) << "the line defines no button";
        const SkinButtonFields f = ScanSkinButtonFields(value);
        // As written, before the engine cuts anything: a right or bottom edge that reaches
        // the picture's edge is cut by one pixel, one outside it is moved in.
        const long left = long{f.x} + offsetX;
        const long top = long{f.y} + offsetY;
        EXPECT_GE(left + std::min(0, b->skewLeft), 0);
        EXPECT_GE(top, 0);
        EXPECT_LT(left + f.w + std::max(0, b->skewRight), width);
        EXPECT_LT(top + f.h, height);
        // A text rectangle written in the line must be the one the engine takes.
        const bool slant = f.e1 != SkinButtonFields::kAbsent && f.e3 < 0 && f.e4 < 0;
        if (f.e1 != SkinButtonFields::kAbsent && !slant) {
            if (f.e3 > 0) {
                EXPECT_EQ(b->textRect.left, f.e1) << "text span not inside the button";
                EXPECT_EQ(b->textRect.right, f.e1 + f.e3) << "text span not inside the button";
            }
            if (f.e4 > 0) {
                EXPECT_EQ(b->textRect.top, f.e2) << "text span not inside the button";
                EXPECT_EQ(b->textRect.bottom, f.e2 + f.e4) << "text span not inside the button";
            }
        }
    }
}

TEST_P(SkinLint, NoButtonNameOrKeyRepeats) {
    std::set<std::string> names;
    for (const SkinButtonDefinition& b : loaded_.source.buttons)
        EXPECT_TRUE(names.insert(b.name).second)
            << GetParam() << ": button " << b.name << " repeats";
    for (const auto& [section, keys] : RawKeys(loaded_.ini.text())) {
        std::set<std::string> seen;
        for (const std::string& key : keys)
            EXPECT_TRUE(seen.insert(key).second)
                << GetParam() << ": key " << key << " repeats in [" << section << "]";
    }
}

TEST_P(SkinLint, EverySliderTrackHoldsItsThumb) {
    // The engine draws no thumb when the picture is larger than the track either way.
    for (const PaintStep& step : loaded_.source.recipe.steps) {
        if (step.verb != PaintVerb::Slider || step.flag("nothumb")) continue;
        for (const std::string& name : step.args) {
            const SkinButtonDefinition* b = loaded_.source.findButton(name);
            ASSERT_TRUE(b);
            const bool vertical = b->rect.width() < b->rect.height();
            const char* file =
                vertical ? (step.flag("side") ? "scroll_arrow_right.bmp" : "scroll_arrow_left.bmp")
                         : (step.flag("side") ? "scroll_arrow_down.bmp" : "scroll_arrow_up.bmp");
            const QImage thumb = LoadSkinPicture(kBuilt + file);
            ASSERT_FALSE(thumb.isNull()) << file;
            EXPECT_LE(thumb.width(), b->rect.width()) << GetParam() << ": slider " << name;
            EXPECT_LE(thumb.height(), b->rect.height()) << GetParam() << ": slider " << name;
        }
    }
}

TEST_P(SkinLint, TintZonesAndOnlyTheyAreMarkedInTheColorMask) {
    std::vector<SkinRect> zones;
    for (const PaintStep& step : loaded_.source.recipe.steps)
        if (step.verb == PaintVerb::Key || step.verb == PaintVerb::LightBar)
            for (const std::string& name : step.args)
                zones.push_back(loaded_.source.findButton(name)->rect);
    const auto it = loaded_.source.pictures.find("ColorMask");
    if (it == loaded_.source.pictures.end()) {
        EXPECT_TRUE(zones.empty()) << GetParam() << ": tint zones without a ColorMask";
        return;
    }
    const QImage mask = LoadSkinPicture(loaded_.folder + it->second);
    ASSERT_FALSE(mask.isNull());
    auto dark = [&](int x, int y) {
        const QRgb p = mask.pixel(x, y);
        return qRed(p) <= 10 && qGreen(p) <= 10 && qBlue(p) <= 10;  // the engine's threshold
    };
    for (const SkinRect& z : zones) {
        int marked = 0;
        for (int y = z.top; y < z.bottom; ++y)
            for (int x = z.left; x < z.right; ++x) marked += dark(x, y);
        EXPECT_GT(marked, z.width() * z.height() / 4)
            << GetParam() << ": zone at " << z.left << "," << z.top;
    }
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (!dark(x, y)) continue;
            ASSERT_TRUE(std::any_of(zones.begin(), zones.end(),
                                    [&](const SkinRect& z) { return z.contains(x, y); }))
                << GetParam() << ": ColorMask marks " << x << "," << y
                << " outside every tint zone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, SkinLint, ::testing::ValuesIn(ShippedSkins()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(SkinLookups, EveryNameTheCodeLooksUpExistsInItsShippedSkin) {
    const std::vector<std::string> shipped = ShippedSkins();
    for (const names::SkinLookups& lookups : names::kSkinLookups) {
        const std::string file(lookups.skinFile);
        ASSERT_NE(std::find(shipped.begin(), shipped.end(), file), shipped.end())
            << file << " is looked up by code but not shipped";
        SkinPtr skin = CreateSkin(kBuilt, file, nullptr, nullptr, nullptr, 0, 0, 0, 0);
        ASSERT_TRUE(skin) << file;
        for (std::string_view name : lookups.names)
            EXPECT_TRUE(FindButton(skin.get(), name)) << file << " has no button " << name;
    }
}

TEST(SharedPictures, ScrollArrowsAreThumbsOnTheirKeyColour) {
    // The engine takes each arrow picture's transparent colour from one edge pixel; the
    // thumb must not touch it, and must have pixels of its own.
    for (int i = 0; i < static_cast<int>(kArrowPictureFiles.size()); ++i) {
        const QImage arrow = LoadSkinPicture(kBuilt + kArrowPictureFiles[i]);
        ASSERT_FALSE(arrow.isNull()) << kArrowPictureFiles[i];
        const int w = arrow.width(), h = arrow.height();
        const QPoint key = i < 2   ? QPoint(0, h / 2)
                           : i < 4 ? QPoint(w - 1, h / 2)
                           : i < 6 ? QPoint(w / 2, 0)
                                   : QPoint(w / 2, h - 1);
        const QRgb keyColour = arrow.pixel(key);
        int own = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) own += arrow.pixel(x, y) != keyColour;
        EXPECT_GT(own, w * h / 3) << kArrowPictureFiles[i];
        // The whole edge row or column the key pixel lies on is transparent.
        for (int t = 0; t < (i < 4 ? h : w); ++t) {
            const QPoint p = i < 4 ? QPoint(key.x(), t) : QPoint(t, key.y());
            EXPECT_EQ(arrow.pixel(p), keyColour)
                << kArrowPictureFiles[i] << " at " << p.x() << "," << p.y();
        }
    }
}

TEST(SharedPictures, ScrollBarSpriteHasItsCellGrid) {
    const QImage sprite = LoadSkinPicture(kBuilt + "ScrollBar.bmp");
    ASSERT_FALSE(sprite.isNull());
    EXPECT_GE(sprite.width(), 144);
    EXPECT_GE(sprite.height(), 54);
    // Tracks are stretched along the bar and thumbs keep four pixels at each end: both must
    // be uniform along the bar in their stretched part, or the bar shows seams.
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 18; ++x)
            for (int y = 0; y < 18; ++y)
                ASSERT_EQ(sprite.pixel(3 * 18 + x, row * 18 + y),
                          sprite.pixel(3 * 18 + x, row * 18))
                    << "vertical track, state " << row;
        for (int x = 0; x < 18; ++x)
            for (int y = 4; y < 14; ++y)
                ASSERT_EQ(sprite.pixel(2 * 18 + x, row * 18 + y),
                          sprite.pixel(2 * 18 + x, row * 18 + 4))
                    << "vertical thumb middle, state " << row;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                ASSERT_EQ(sprite.pixel(7 * 18 + x, row * 18 + y),
                          sprite.pixel(7 * 18, row * 18 + y))
                    << "horizontal track, state " << row;
        // The three states of the thumb differ (hover and press are visible).
        EXPECT_NE(sprite.pixel(2 * 18 + 9, 9), sprite.pixel(2 * 18 + 9, 18 + 9));
        EXPECT_NE(sprite.pixel(2 * 18 + 9, 18 + 9), sprite.pixel(2 * 18 + 9, 36 + 9));
    }
}

// The gallery shows every kind of control; a recipe change that drops one fails here.
TEST(Gallery, UsesEveryKind) {
    std::string why;
    const auto ini = IniFile::Load(kBuilt + "gallery.ini", &why);
    ASSERT_TRUE(ini) << why;
    const auto source = skinbuild::ReadSkinSource(*ini, &why);
    ASSERT_TRUE(source) << why;
    std::set<PaintVerb> verbs;
    bool slanted = false, horizontal = false, vertical = false, rainbow = false, grouped = false;
    for (const PaintStep& step : source->recipe.steps) {
        verbs.insert(step.verb);
        for (const std::string& name : step.args) {
            const SkinButtonDefinition* b = source->findButton(name);
            if (!b) continue;
            if (b->skewLeft != 0 || b->skewRight != 0) slanted = true;
            if (step.verb == PaintVerb::Slider)
                (b->rect.width() < b->rect.height() ? vertical : horizontal) = true;
        }
        if (step.verb == PaintVerb::Swatch && step.flag("rainbow")) rainbow = true;
        if ((step.verb == PaintVerb::Tab || step.verb == PaintVerb::Radio) && step.args.size() > 1)
            grouped = true;
    }
    for (PaintVerb v : {PaintVerb::Button, PaintVerb::Number, PaintVerb::Slider,
                        PaintVerb::Progress, PaintVerb::Swatch, PaintVerb::Key, PaintVerb::Frame,
                        PaintVerb::List, PaintVerb::Dropdown, PaintVerb::Check, PaintVerb::Edit})
        EXPECT_TRUE(verbs.count(v)) << skinbuild::VerbName(v);
    EXPECT_TRUE(slanted && horizontal && vertical && rainbow && grouped);
    EXPECT_TRUE(source->pictures.count("ColorMask"));
}

}  // namespace
}  // namespace z472
