// Drawing buttons: slanted copies and their hit rows, the state picture of each look,
// hiding, toggle groups, pictures painted into the state pictures, and partners.
#include <functional>
#include <string>

#include "skin/skin.h"
#include "skin/skin_draw.h"
#include "skin/skin_picture.h"
#include "skin/skin_setters.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// The first x of a row that shows src, and the first x after it that does not.
std::pair<int, int> CopiedSpan(const QImage& image, int row, QRgb copied) {
    int first = -1, end = -1;
    for (int x = 0; x < image.width(); ++x) {
        const bool isCopied = Rgb(image, x, row) == copied;
        if (isCopied && first < 0) first = x;
        if (!isCopied && first >= 0 && end < 0) end = x;
    }
    return {first, end};
}

struct SlantRow {
    int row;
    int left, right;  // copied span [left, right)
};

TEST(SlantedCopy, RowsFollowTheEdgeFormula) {
    // Rectangle (20, 10)-(60, 30): 20 rows. Left edge slanted by 10 (10 at the top row,
    // 10 x 1 / 20 + 0.5 -> 1 at the bottom row), right edge by -6 (whole sum truncated:
    // 60 - 6 + 0.5 -> 54 at the top).
    const SkinRect rect{20, 10, 60, 30};
    QImage dst = Solid(80, 40, kNormal);
    CopySlantedRect(dst, Solid(80, 40, kDown), rect, 10, -6);
    const SlantRow rows[] = {
        {10, 30, 54}, {11, 30, 54}, {12, 29, 55}, {19, 26, 57}, {28, 21, 59}, {29, 21, 60},
    };
    for (const SlantRow& r : rows) {
        EXPECT_EQ(CopiedSpan(dst, r.row, kDown), std::make_pair(r.left, r.right))
            << "row " << r.row;
        EXPECT_EQ(SlantEdge(rect.left, 10, r.row, rect.top, rect.bottom), r.left)
            << "row " << r.row;
        EXPECT_EQ(SlantEdge(rect.right, -6, r.row, rect.top, rect.bottom), r.right)
            << "row " << r.row;
    }
    EXPECT_EQ(CopiedSpan(dst, 9, kDown).first, -1);
    EXPECT_EQ(CopiedSpan(dst, 30, kDown).first, -1);

    // The hit test uses the same rows.
    TSkinButton b;
    b.SkewLeft = 10;
    b.SkewRight = -6;
    for (const SlantRow& r : rows) {
        EXPECT_FALSE(HitTest(b, rect, r.left - 1, r.row)) << "row " << r.row;
        EXPECT_TRUE(HitTest(b, rect, r.left, r.row)) << "row " << r.row;
        EXPECT_TRUE(HitTest(b, rect, r.right - 1, r.row)) << "row " << r.row;
        EXPECT_FALSE(HitTest(b, rect, r.right, r.row)) << "row " << r.row;
    }
    EXPECT_FALSE(HitTest(b, rect, 40, 9));
    EXPECT_FALSE(HitTest(b, rect, 40, 30));
}

TEST(SlantedCopy, EdgesReachingOutsideThePictureAreClipped) {
    QImage dst = Solid(50, 20, kNormal);
    // A slant of 40 pushes the right edge 40 pixels past a 50-pixel picture.
    CopySlantedRect(dst, Solid(50, 20, kDown), SkinRect{0, 0, 49, 19}, -30, 40);
    EXPECT_EQ(CopiedSpan(dst, 0, kDown), std::make_pair(0, -1));
    // Pictures of different sizes: only what both hold is copied.
    QImage small = Solid(10, 10, kNormal);
    CopySlantedRect(small, Solid(50, 20, kDown), SkinRect{5, 5, 40, 19}, 3, 0);
    CopyPictureRect(small, Solid(4, 4, kOver), SkinRect{0, 0, 10, 10});
    EXPECT_EQ(Rgb(small, 3, 3), kOver);
    EXPECT_EQ(Rgb(small, 4, 4), kNormal);
    EXPECT_EQ(Rgb(small, 9, 9), kDown);
}

TEST(HitTest, RectangleEdgesAndSharedPartnerArea) {
    TSkinButton b;
    const SkinRect r{10, 10, 20, 20};
    EXPECT_TRUE(HitTest(b, r, 10, 10));
    EXPECT_TRUE(HitTest(b, r, 19, 19));
    EXPECT_FALSE(HitTest(b, r, 20, 15));
    EXPECT_FALSE(HitTest(b, r, 15, 20));
    EXPECT_FALSE(HitTest(b, SkinRect{}, 0, 0));

    // The lower half of an L-shaped key shares the hit area of the upper half.
    TSkinButton partner;
    partner.Main.Rect = SkinRect{10, 20, 20, 30};
    b.ShareHitArea = true;
    b.PartnerRect = partner.Main.Rect;
    EXPECT_TRUE(HitTest(b, r, 15, 25));  // no partner object: the rectangle decides
    b.Partner = &partner;
    EXPECT_TRUE(HitTest(b, r, 15, 25));
    partner.Main.Rect = SkinRect{10, 20, 20, 24};  // the partner's own hit area shrank
    EXPECT_FALSE(HitTest(b, r, 15, 25));
    b.ShareHitArea = false;
    EXPECT_FALSE(HitTest(b, r, 15, 22));
}

class SkinDraw : public SkinFolderFixture {
protected:
    void SetUp() override {
        writeStandardSkin(
            {"A,,10,10,20,20", "B,,40,10,20,20", "C,,70,10,20,20", "Slant,,100,10,40,20,10,0"});
        skin = CreateSkin(folder(), "skin_test.ini", &form, nullptr, nullptr, 0, 0);
        ASSERT_NE(skin, nullptr);
    }
    TSkinButton* button(const char* name) { return FindButton(skin.get(), name); }
    // The look at the centre of a button, as the image control shows it.
    QRgb shown(const char* name) {
        const SkinRect& r = button(name)->IniRect;
        return Rgb(skin->ImageControl->picture(), r.left + r.width() / 2, r.top + r.height() / 2);
    }

    QWidget form;
    SkinPtr skin;
};

TEST_F(SkinDraw, StatePictureOfEachLook) {
    struct Case {
        const char* what;
        std::function<void(TSkinButton&)> set;
        QRgb look;
    };
    const Case cases[] = {
        {"resting", [](TSkinButton&) {}, kNormal},
        {"hovered", [](TSkinButton& b) { b.Main.Hover = true; }, kOver},
        {"pressed", [](TSkinButton& b) { b.Main.Hover = b.Main.Pressed = true; }, kDown},
        {"pressed, pointer outside",
         [](TSkinButton& b) { b.Main.Pressed = b.Main.Captured = true; }, kNormal},
        {"disabled", [](TSkinButton& b) { b.Enabled = false; }, kDisable},
        {"disabled and hovered",
         [](TSkinButton& b) {
             b.Enabled = false;
             b.Main.Hover = true;
         },
         kDisable},
        {"once-button while clicked",
         [](TSkinButton& b) {
             b.Once = true;
             b.OnceEnabled = false;
         },
         kDisable},
        {"checked", [](TSkinButton& b) { b.Checked = true; }, kDown},
        {"checked and disabled",
         [](TSkinButton& b) {
             b.Checked = true;
             b.Enabled = false;
         },
         kDown},
        {"checked without checked look",
         [](TSkinButton& b) { b.Checked = b.NoCheckedImage = b.Main.Hover = true; }, kOver},
        {"toggle without hover look",
         [](TSkinButton& b) {
             b.Kind = bkToggle;
             b.NoHoverImage = b.Main.Hover = true;
         },
         kNormal},
        {"push ignores NoHoverImage", [](TSkinButton& b) { b.NoHoverImage = b.Main.Hover = true; },
         kOver},
        {"hidden, drawn when hidden",
         [](TSkinButton& b) {
             b.Visible = false;
             b.DrawWhenHidden = true;
             b.Checked = true;
         },
         kHide},
    };
    for (const Case& c : cases) {
        TSkinButton& b = *button("A");
        b = TSkinButton{
            .Name = "A", .IniRect = b.IniRect, .Main = {.Rect = b.IniRect}, .TextRect = b.IniRect};
        c.set(b);
        DrawButton(skin.get(), &b);
        Present(skin.get(), false);
        EXPECT_EQ(shown("A"), c.look) << c.what;
    }
}

TEST_F(SkinDraw, AbsentOverPictureDrawsNothingNew) {
    skin->OverImage = QImage();
    TSkinButton* b = button("A");
    b->Checked = true;
    DrawButton(skin.get(), b);
    b->Checked = false;
    b->Main.Hover = true;
    DrawButton(skin.get(), b);
    Present(skin.get(), false);
    EXPECT_EQ(shown("A"), kDown);  // keeps its previous look
}

TEST_F(SkinDraw, HidingPaintsTheHideLookOnceAndShowingTheNormalLook) {
    SetButtonVisible(skin.get(), "A", false);
    EXPECT_EQ(shown("A"), kHide);
    EXPECT_FALSE(button("A")->DrawWhenHidden);
    // A hidden button is not drawn any more.
    SetButtonEnabled(skin.get(), "A", false);
    EXPECT_EQ(shown("A"), kHide);
    SetButtonEnabled(skin.get(), "A", true);
    SetButtonVisible(skin.get(), "A", true);
    EXPECT_EQ(shown("A"), kNormal);

    SetButtonsVisible(skin.get(), {"B", "Nobody", "C"}, false);
    EXPECT_EQ(shown("B"), kHide);
    EXPECT_EQ(shown("C"), kHide);
    SetButtonsEnabled(skin.get(), {"A", "B"}, false);
    EXPECT_EQ(shown("A"), kDisable);
    EXPECT_EQ(shown("B"), kHide);
}

TEST_F(SkinDraw, SlantedButtonIsDrawnBetweenItsEdges) {
    SetButtonChecked(skin.get(), "Slant", true);
    const QImage& shownPicture = skin->ImageControl->picture();
    // Rectangle (100, 10)-(140, 30): the top row starts 10 pixels right, the bottom row 1.
    EXPECT_EQ(CopiedSpan(shownPicture, 10, kDown), std::make_pair(110, 140));
    EXPECT_EQ(CopiedSpan(shownPicture, 29, kDown), std::make_pair(101, 140));
}

TEST_F(SkinDraw, ToggleGroups) {
    MakeToggles(skin.get(), {"A", "B", "C"}, 2);
    for (const char* name : {"A", "B", "C"}) {
        EXPECT_EQ(button(name)->Kind, bkToggle);
        EXPECT_EQ(button(name)->Group, 2);
    }
    SetButtonChecked(skin.get(), "A", true);
    SetButtonChecked(skin.get(), "B", true);
    EXPECT_FALSE(IsButtonChecked(skin.get(), "A"));
    EXPECT_TRUE(IsButtonChecked(skin.get(), "B"));
    EXPECT_EQ(shown("A"), kNormal);
    EXPECT_EQ(shown("B"), kDown);

    // Two checked buttons of one group (checked before they were grouped): unchecking one
    // also unchecks the other.
    MakeToggles(skin.get(), {"A", "B", "C"}, -1);
    SetButtonsChecked(skin.get(), {"A", "C"}, true);
    MakeToggles(skin.get(), {"A", "B", "C"}, 2);
    EXPECT_TRUE(IsButtonChecked(skin.get(), "A") && IsButtonChecked(skin.get(), "C"));
    SetButtonChecked(skin.get(), "A", false);
    EXPECT_FALSE(IsButtonChecked(skin.get(), "A"));
    EXPECT_FALSE(IsButtonChecked(skin.get(), "B"));
    EXPECT_FALSE(IsButtonChecked(skin.get(), "C"));
    EXPECT_EQ(shown("C"), kNormal);

    // SetRadioChoice shows exactly the chosen one, whichever place it has in the group, and
    // none for a choice outside it.
    for (int chosen : {0, 2, 1, 0, -1}) {
        SetRadioChoice(skin.get(), {"A", "B", "C"}, chosen);
        for (int i = 0; i < 3; ++i) {
            const char* name = i == 0 ? "A" : i == 1 ? "B" : "C";
            EXPECT_EQ(IsButtonChecked(skin.get(), name), i == chosen) << name << " of " << chosen;
            EXPECT_EQ(shown(name), i == chosen ? kDown : kNormal) << name << " of " << chosen;
        }
    }

    // Independent toggles and other groups are left alone.
    MakeToggle(skin.get(), "C", 3, true);
    EXPECT_TRUE(button("C")->NoHoverImage);
    SetButtonChecked(skin.get(), "C", true);
    SetButtonChecked(skin.get(), "A", true);
    EXPECT_TRUE(IsButtonChecked(skin.get(), "C"));
}

// A placement area listed before the buttons that lie in it: hidden, it shows its Hide look
// only where no button lies, and the buttons keep their looks (a checked one its Down look).
TEST_F(SkinDraw, HidingAPlacementAreaKeepsTheButtonsInIt) {
    writeStandardSkin({"Area,,0,0,100,40", "A,,10,10,20,20", "B,,40,10,20,20"});
    skin = CreateSkin(folder(), "skin_test.ini", &form, nullptr, nullptr, 0, 0);
    ASSERT_NE(skin, nullptr);
    MakeToggles(skin.get(), {"A", "B"}, 1);
    SetButtonChecked(skin.get(), "A", true);
    HidePlacementArea(skin.get(), "Area");
    EXPECT_FALSE(button("Area")->Visible);
    EXPECT_EQ(shown("A"), kDown);
    EXPECT_EQ(shown("B"), kNormal);
    EXPECT_EQ(Rgb(skin->ImageControl->picture(), 5, 5), kHide);
    EXPECT_EQ(Rgb(skin->ImageControl->picture(), 150, 50), kNormal);
}

TEST_F(SkinDraw, SetButtonImagesPaintsTheStatePictures) {
    // Button-sized files: the look is at their top-left.
    savePicture("key_normal.bmp", Solid(20, 20, qRgb(1, 2, 3)));
    savePicture("key_over.bmp", Solid(20, 20, qRgb(4, 5, 6)));
    EXPECT_TRUE(SetButtonImages(skin.get(), "A", folder(), "key_normal.bmp", "key_over.bmp", "", "",
                                false));
    EXPECT_EQ(Rgb(skin->NormalImage, 10, 10), qRgb(1, 2, 3));
    EXPECT_EQ(Rgb(skin->NormalImage, 29, 29), qRgb(1, 2, 3));
    EXPECT_EQ(Rgb(skin->NormalImage, 30, 30), kNormal);
    EXPECT_EQ(Rgb(skin->DisableImage, 20, 20),
              qRgb(1, 2, 3));  // empty disable name: the normal file
    EXPECT_EQ(Rgb(skin->OverImage, 20, 20), qRgb(4, 5, 6));
    EXPECT_EQ(Rgb(skin->DownImage, 20, 20), kDown);
    EXPECT_EQ(shown("A"), qRgb(1, 2, 3));
    EXPECT_EQ(button("A")->ImageFiles[0], folder() + "key_normal.bmp");

    // The same names again load nothing, even if the files changed on disk; a name that
    // fails to load is remembered too.
    savePicture("key_normal.bmp", Solid(20, 20, qRgb(9, 9, 9)));
    EXPECT_FALSE(SetButtonImages(skin.get(), "A", folder(), "key_normal.bmp", "key_over.bmp", "",
                                 "", false));
    EXPECT_EQ(Rgb(skin->NormalImage, 20, 20), qRgb(1, 2, 3));
    EXPECT_FALSE(SetButtonImages(skin.get(), "B", folder(), "later.bmp", "", "", "", false));
    savePicture("later.bmp", Solid(20, 20, qRgb(7, 7, 7)));
    EXPECT_FALSE(SetButtonImages(skin.get(), "B", folder(), "later.bmp", "", "", "", false));
    EXPECT_EQ(Rgb(skin->NormalImage, 50, 20), kNormal);

    // Window-sized files: the look is at the button's own place.
    QImage window = Solid(200, 100, qRgb(0, 0, 0));
    window.fill(qRgb(8, 8, 8));
    for (int y = 10; y < 30; ++y)
        for (int x = 70; x < 90; ++x) window.setPixel(x, y, qRgb(0x30, 0x40, 0x50));
    savePicture("window_down.bmp", window);
    EXPECT_TRUE(SetButtonImages(skin.get(), "C", folder(), "", "", "window_down.bmp", "", true));
    EXPECT_EQ(Rgb(skin->DownImage, 80, 20), qRgb(0x30, 0x40, 0x50));
    EXPECT_EQ(Rgb(skin->DownImage, 60, 20), kDown);

    // A file smaller than the button paints what it has.
    savePicture("tiny.bmp", Solid(5, 5, qRgb(0x77, 0, 0)));
    EXPECT_TRUE(SetButtonImages(skin.get(), "B", folder(), "", "", "tiny.bmp", "", false));
    EXPECT_EQ(Rgb(skin->DownImage, 44, 14), qRgb(0x77, 0, 0));
    EXPECT_EQ(Rgb(skin->DownImage, 45, 15), kDown);
    EXPECT_FALSE(SetButtonImages(skin.get(), "Nobody", folder(), "tiny.bmp", "", "", "", false));
}

TEST_F(SkinDraw, PartnerRectangleFollowsTheButtonState) {
    LinkButtons(skin.get(), "A", "B", false, true, false);
    TSkinButton* a = button("A");
    EXPECT_EQ(a->PartnerRect, button("B")->IniRect);
    EXPECT_EQ(a->Partner, button("B"));
    EXPECT_TRUE(a->ShareHitArea);
    EXPECT_FALSE(button("B")->Visible);

    SetButtonChecked(skin.get(), "A", true);
    EXPECT_EQ(shown("B"), kDown);
    SetButtonChecked(skin.get(), "A", false);
    EXPECT_EQ(shown("B"), kNormal);
    a->Main.Hover = true;
    Repaint(skin.get(), "A", false);
    EXPECT_EQ(shown("B"), kOver);
    a->Main.Pressed = true;
    Repaint(skin.get(), "A", false);
    EXPECT_EQ(shown("B"), kDown);
    // A disabled button shows its partner in the normal look.
    a->Enabled = false;
    Repaint(skin.get(), "A", false);
    EXPECT_EQ(shown("A"), kDisable);
    EXPECT_EQ(shown("B"), kNormal);

    // A partner that keeps no checked look.
    a->Enabled = true;
    a->Main = ButtonPart{.Rect = a->IniRect};
    button("B")->NoCheckedImage = true;
    SetButtonChecked(skin.get(), "A", true);
    EXPECT_EQ(shown("A"), kDown);
    EXPECT_EQ(shown("B"), kNormal);
}

TEST_F(SkinDraw, UnknownNamesChangeNothing) {
    const QImage before = skin->ComposedImage;
    SetButtonText(skin.get(), "Nobody", "text");
    SetButtonHint(skin.get(), "Nobody", "hint", true, false);
    SetButtonEnabled(skin.get(), "Nobody", false);
    SetButtonVisible(skin.get(), "Nobody", false);
    SetDrawWhenHidden(skin.get(), "Nobody", true);
    SetButtonChecked(skin.get(), "Nobody", true);
    SetTextColour(skin.get(), "Nobody", 0xFF, true);
    SetFillColour(skin.get(), "Nobody", 0xFF, true);
    SetLabel(skin.get(), "Nobody", "x", 0, 9, 0xFF, fsBold, true, false, false);
    LinkButtons(skin.get(), "A", "Nobody", false, true, false);
    LinkButtons(skin.get(), "Nobody", "A", false, true, false);
    MakeToggle(skin.get(), "Nobody", 1, false);
    EXPECT_EQ(skin->ComposedImage, before);
    EXPECT_TRUE(button("A")->PartnerName.empty());
    EXPECT_TRUE(button("A")->Visible);
}

TEST_F(SkinDraw, HintAndColourSetters) {
    SetButtonHint(skin.get(), "A", "", true, true);
    EXPECT_TRUE(button("A")->ShowHint);
    EXPECT_TRUE(button("A")->CaptionAsHint);
    SetButtonHint(skin.get(), "A", "Save the profile", true, true);
    EXPECT_EQ(button("A")->Hint, "Save the profile");
    EXPECT_FALSE(button("A")->CaptionAsHint);  // only when the new hint is empty

    SetTextColour(skin.get(), "A", 0x0000FF, false);
    EXPECT_EQ(button("A")->TextColour, 0x0000FFu);
    for (const FontSpec& f : button("A")->Fonts) EXPECT_EQ(f.Colour, 0x0000FFu);
    SetFillColour(skin.get(), "A", 0x123456, false);
    EXPECT_EQ(button("A")->FillColour, 0x123456u);
    EXPECT_FALSE(skin->Dirty);  // neither drew
}

}  // namespace
}  // namespace z472::test
