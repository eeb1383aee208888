// Captions: the 4-pixel margins, the end ellipsis, word wrap, the hit area fitted to the
// text, Truncated, the font of each look, and the label setters' redraw rules.
#include <string>

#include "skin/skin.h"
#include "skin/skin_caption.h"
#include "skin/skin_draw.h"
#include "skin/skin_setters.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

constexpr SkinColour kWhite = 0xFFFFFF;

class SkinCaption : public SkinFolderFixture {
protected:
    void SetUp() override {
        writeStandardSkin({"Label,,10,10,120,20", "Text,,10,70,200,40,60,75,100,30",
                           "Wrap,,220,10,70,100", "Partner,,150,10,60,20"},
                          "", true, QSize(300, 120));
        skin = createStandard();
        ASSERT_NE(skin, nullptr);
        ASSERT_EQ(skin->Buttons.size(), 4u);
        SetFontFace(skin.get(), "DejaVu Sans", 1, false);
    }
    TSkinButton* button(const char* name) { return FindButton(skin.get(), name); }
    QRect ink(const char* name) {
        return InkBox(skin->ComposedImage, button(name)->IniRect, kNormal);
    }
    // Whether some pixel of the button shows exactly this colour.
    bool shows(const char* name, SkinColour colour) {
        const SkinRect& r = button(name)->IniRect;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Rgb(skin->ComposedImage, x, y) == (SkinColourToRgb(colour) | 0xFF000000u))
                    return true;
        return false;
    }
    QFont font(const char* name) { return SkinFont(skin->FontFace, StateFont(*button(name))); }

    SkinPtr skin;
};

TEST_F(SkinCaption, MarginsAndAlignment) {
    const SkinRect tr = button("Label")->TextRect;  // (10, 10)-(130, 30)
    for (int align : {-1, 0, 1}) {
        SetLabel(skin.get(), "Label", "", align, 8, kWhite, 0, false, false, false);
        SetLabel(skin.get(), "Label", "Apply", align, 8, kWhite, 0, false, false, false);
        const QRect box = ink("Label");
        ASSERT_FALSE(box.isEmpty()) << align;
        if (align < 0) {
            EXPECT_GE(box.left(), tr.left + 4);
            EXPECT_LE(box.left(), tr.left + 6);
        } else if (align > 0) {
            EXPECT_LE(box.right(), tr.right - 4 - 1);
            EXPECT_GE(box.right(), tr.right - 4 - 3);
        } else {
            EXPECT_NEAR(box.center().x(), (tr.left + tr.right) / 2, 2);
        }
        EXPECT_NEAR(box.center().y(), (tr.top + tr.bottom) / 2, 3) << align;
        EXPECT_FALSE(button("Label")->Truncated);
    }
}

TEST_F(SkinCaption, OneLineCaptionTooLongEndsInAnEllipsisAndIsTruncated) {
    SetLabel(skin.get(), "Label", QString(40, 'M'), -1, 8, kWhite, 0, false, false, false);
    EXPECT_TRUE(button("Label")->Truncated);
    const QRect box = ink("Label");
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), 10 + 4);
    // The last inked column belongs to a dot of the ellipsis near the baseline, not to the
    // stem of a cut-off capital.
    int inkedRows = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        if (Rgb(skin->ComposedImage, box.right(), y) != kNormal) ++inkedRows;
    EXPECT_LE(inkedRows, 3);
    EXPECT_GT(box.height(), 5);

    // A caption that just fits is not truncated; Truncated follows every new text.
    SetButtonText(skin.get(), "Label", "OK");
    EXPECT_FALSE(button("Label")->Truncated);
    // Without HintWhenTruncated nothing is measured.
    button("Label")->HintWhenTruncated = false;
    SetButtonText(skin.get(), "Label", QString(40, 'M'));
    EXPECT_FALSE(button("Label")->Truncated);
}

TEST_F(SkinCaption, WordWrapUsesSeveralLines) {
    SetLabel(skin.get(), "Wrap", "one two three four", 0, 8, kWhite, 0, false, true, false);
    EXPECT_FALSE(button("Wrap")->Truncated);
    // Count the bands of rows with ink: one per line.
    const SkinRect& r = button("Wrap")->IniRect;
    int bands = 0;
    bool inBand = false;
    for (int y = r.top; y < r.bottom; ++y) {
        bool inked = false;
        for (int x = r.left; x < r.right && !inked; ++x)
            inked = Rgb(skin->ComposedImage, x, y) != kNormal;
        if (inked && !inBand) ++bands;
        inBand = inked;
    }
    EXPECT_GE(bands, 2);
    // The block of lines is centred vertically.
    EXPECT_NEAR(ink("Wrap").center().y(), (r.top + r.bottom) / 2, 3);

    // Too many lines for the height, or a word wider than the line: truncated.
    SetButtonText(skin.get(), "Wrap", QString("word ").repeated(40));
    EXPECT_TRUE(button("Wrap")->Truncated);
    SetButtonText(skin.get(), "Wrap", "Incomprehensibilities");
    EXPECT_TRUE(button("Wrap")->Truncated);
    // ... which is still drawn, broken inside the word, within the rectangle.
    const QRect box = ink("Wrap");
    EXPECT_GE(box.left(), r.left);
    EXPECT_LT(box.right(), r.right);
}

TEST_F(SkinCaption, HitAreaFitsTheText) {
    const SkinRect ini = button("Text")->IniRect;  // (10, 70)-(210, 110)
    const SkinRect tr = button("Text")->TextRect;  // (60, 75)-(160, 105)
    ASSERT_EQ(tr, (SkinRect{60, 75, 160, 105}));

    // Empty captions: a strip beside the text rectangle, or nothing to click.
    struct EmptyCase {
        int align;
        SkinRect main;
    } empties[] = {
        {-1, {10, 75, 60, 105}},
        {1, {160, 75, 210, 105}},
        {0, {}},
    };
    for (const EmptyCase& c : empties) {
        SetLabel(skin.get(), "Text", "x", c.align, 8, kWhite, 0, false, false, true);
        SetLabel(skin.get(), "Text", "", c.align, 8, kWhite, 0, false, false, true);
        EXPECT_EQ(button("Text")->Main.Rect, c.main) << c.align;
    }
    SetLabel(skin.get(), "Label", "", -1, 8, kWhite, 0, false, false, true);
    EXPECT_TRUE(button("Label")->Main.Rect.isEmpty());  // text rectangle = button rectangle

    // A caption: its measured extent, centred vertically, placed by the alignment and
    // stretched to the button's edge on the aligned side.
    const CaptionExtent e =
        MeasureCaption(font("Text"), "Hi", tr.width(), CaptionLines::SingleEllipsis);
    ASSERT_GT(e.width, 0);
    const int top = tr.top + (tr.height() - e.height) / 2;
    struct TextCase {
        int align;
        SkinRect main;
    } texts[] = {
        {0,
         {tr.left + (tr.width() - e.width) / 2, top, tr.left + (tr.width() - e.width) / 2 + e.width,
          top + e.height}},
        {-1, {ini.left, top, tr.left + 4 + e.width, top + e.height}},
        {1, {tr.right - 4 - e.width, top, ini.right, top + e.height}},
    };
    for (const TextCase& c : texts) {
        SetLabel(skin.get(), "Text", "Hi", c.align, 8, kWhite, 0, false, false, true);
        EXPECT_EQ(button("Text")->Main.Rect, c.main) << c.align;
    }
    // A long caption is measured as drawn (cut with the ellipsis) and kept inside the button.
    SetLabel(skin.get(), "Text", QString(60, 'W'), -1, 8, kWhite, 0, false, false, true);
    EXPECT_LE(button("Text")->Main.Rect.right, tr.right + 4);
    // Without FitHitArea the whole button is clickable again.
    SetLabel(skin.get(), "Text", "Hi", -1, 8, kWhite, 0, false, false, false);
    EXPECT_EQ(button("Text")->Main.Rect, ini);
}

TEST_F(SkinCaption, LabelSettersRedrawOnlyOnChange) {
    auto scribble = [&] { skin->ComposedImage.setPixel(12, 12, kDown); };
    auto scribbled = [&] { return Rgb(skin->ComposedImage, 12, 12) == kDown; };

    SetLabel(skin.get(), "Label", "Apply", 0, 9, kWhite, fsBold, false, false, false);
    scribble();
    SetLabel(skin.get(), "Label", "Apply", 0, 9, kWhite, fsBold, false, false, false);
    EXPECT_TRUE(scribbled());  // the same text and style draw nothing
    SetLabel(skin.get(), "Label", "Apply", 0, 9, kNoColour, fsBold, false, false, false);
    EXPECT_TRUE(scribbled());  // "no colour" keeps the colours
    SetLabel(skin.get(), "Label", "Apply", 0, 9, 0x00FFFF, fsBold, false, false, false);
    EXPECT_FALSE(scribbled());
    EXPECT_EQ(button("Label")->Fonts[flDisabled].Colour, 0x00FFFFu);

    scribble();
    SetButtonText(skin.get(), "Label", "Apply");
    EXPECT_TRUE(scribbled());
    SetButtonText(skin.get(), "Label", "Cancel");
    EXPECT_FALSE(scribbled());
    EXPECT_EQ(button("Label")->Caption, "Cancel");

    // The text rectangle: all zeros keep it, a rectangle with a size replaces it.
    scribble();
    SetLabel(skin.get(), "Label", "Cancel", 0, 9, 0x00FFFF, fsBold, false, false, false,
             SkinRect{});
    EXPECT_TRUE(scribbled());
    EXPECT_EQ(button("Label")->TextRect, (SkinRect{10, 10, 130, 30}));
    SetLabel(skin.get(), "Label", "Cancel", 0, 9, 0x00FFFF, fsBold, false, false, false,
             SkinRect{20, 12, 120, 28});
    EXPECT_FALSE(scribbled());
    EXPECT_EQ(button("Label")->TextRect, (SkinRect{20, 12, 120, 28}));

    // "disabled" sets Enabled.
    SetLabel(skin.get(), "Label", "Cancel", 0, 9, 0x00FFFF, fsBold, true, false, false);
    EXPECT_FALSE(button("Label")->Enabled);
    SetLabel(skin.get(), "Label", "Cancel", 0, 9, 0x00FFFF, fsBold, false, false, false);
    EXPECT_TRUE(button("Label")->Enabled);
}

TEST_F(SkinCaption, EachLookHasItsFont) {
    const SkinColour normal = 0x0000FF, over = 0x00FF00, down = 0xFF0000, disabled = 0x00FFFF;
    SetLabel4Colours(skin.get(), "Label", "HHHH", 0, 12, {normal, over, down, disabled}, fsBold,
                     false, false, false);
    EXPECT_TRUE(shows("Label", normal));
    TSkinButton* b = button("Label");
    b->Main.Hover = true;
    Repaint(skin.get(), "Label", false);
    EXPECT_TRUE(shows("Label", over));
    EXPECT_FALSE(shows("Label", normal));
    b->Main.Pressed = true;
    Repaint(skin.get(), "Label", false);
    EXPECT_TRUE(shows("Label", down));
    b->Main = ButtonPart{.Rect = b->IniRect};
    b->Checked = true;
    Repaint(skin.get(), "Label", false);
    EXPECT_TRUE(shows("Label", down));
    b->Checked = false;
    SetButtonEnabled(skin.get(), "Label", false);
    EXPECT_TRUE(shows("Label", disabled));

    // Three colours: the disabled look takes the normal colour.
    SetLabel3Colours(skin.get(), "Text", "HHHH", 0, 12, normal, over, down, fsBold, true, false,
                     false);
    EXPECT_EQ(button("Text")->Fonts[flDisabled].Colour, normal);
    EXPECT_TRUE(shows("Text", normal));
    SetLabel3Fonts(skin.get(), "Text", "HHHH", 0, {10, 0, down}, {11, 0, over}, {12, 0, normal},
                   false, false, false);
    EXPECT_EQ(button("Text")->Fonts[flDisabled], (FontSpec{10, 0, down}));
    EXPECT_EQ(button("Text")->Fonts[flDown], (FontSpec{12, 0, normal}));
}

TEST_F(SkinCaption, HiddenButtonsHideTheirCaptionButPartnersShowTheirs) {
    SetLabel(skin.get(), "Label", "HHHH", 0, 12, 0x0000FF, fsBold, false, false, false);
    SetButtonVisible(skin.get(), "Label", false);
    EXPECT_TRUE(InkBox(skin->ComposedImage, button("Label")->IniRect, kHide).isEmpty());

    // The invisible partner's caption is drawn with its own fonts in this button's look.
    SetLabel4Colours(skin.get(), "Partner", "HHHH", 0, 12, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00},
                     fsBold, false, false, false);
    LinkButtons(skin.get(), "Text", "Partner", false, true, false);
    SetButtonChecked(skin.get(), "Text", true);
    EXPECT_TRUE(shows("Partner", 0xFF0000));
    SetButtonChecked(skin.get(), "Text", false);
    SetButtonEnabled(skin.get(), "Text", false);
    EXPECT_TRUE(shows("Partner", 0xFFFF00));
}

TEST_F(SkinCaption, FontFaceChangeLaysCaptionsOutAgain) {
    SetLabel(skin.get(), "Text", "iiiiiiii", -1, 8, kWhite, 0, false, false, true);
    const int proportional = button("Text")->Main.Rect.width();
    SetFontFace(skin.get(), "DejaVu Sans Mono", 1, true);
    EXPECT_EQ(skin->FontFace, "DejaVu Sans Mono");
    EXPECT_GT(button("Text")->Main.Rect.width(), proportional);
    // An empty name keeps the face; the character set alone is a change too.
    SetFontFace(skin.get(), "", 134, false);
    EXPECT_EQ(skin->FontFace, "DejaVu Sans Mono");
    EXPECT_EQ(skin->FontCharset, 134);
}

TEST(CaptionFont, PointsAt96PixelsPerInch) {
    EXPECT_EQ(FontPixelSize(8), 11);
    EXPECT_EQ(FontPixelSize(9), 12);
    EXPECT_EQ(FontPixelSize(16), 21);
    EXPECT_EQ(FontPixelSize(0), 1);
    EXPECT_EQ(FontPixelSize(100000), FontPixelSize(256));
}

}  // namespace
}  // namespace z472::test
