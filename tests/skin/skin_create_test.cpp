// Creating and freeing skins: the ini file, its pictures, the buttons it defines, lookup,
// the image control and the skins folder.
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include "skin/skin.h"
#include "skin/skin_draw.h"
#include "skin/skin_picture.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

class SkinCreate : public SkinFolderFixture {};

TEST_F(SkinCreate, FailsWithoutIniOrNormalPictureAndLeavesNothing) {
    savePicture("normal.bmp", Solid(40, 30, kNormal));
    WriteText(path("broken.bmp"), "BM this is no bitmap");
    // A bitmap header that declares a width of 0.
    WriteBmp(path("zero.bmp"), Solid(1, 1, kNormal), 32);
    std::vector<std::uint8_t> zero = ReadAll(path("zero.bmp"));
    PutI32(&zero[18], 0);
    WriteAll(path("zero.bmp"), zero);
    writeIni("no_normal.ini", "[SCREEN]\r\nOver=normal.bmp\r\n[BUTTONPOS]\r\n1=A,,1,1,5,5\r\n");
    writeIni("missing.ini", "[SCREEN]\r\nNormal=nothere.bmp\r\n");
    writeIni("broken.ini", "[SCREEN]\r\nNormal=broken.bmp\r\n");
    writeIni("zero.ini", "[SCREEN]\r\nNormal=zero.bmp\r\n");
    writeIni("folder.ini", "[SCREEN]\r\nNormal=.\r\n");
    writeIni("png.ini", "[SCREEN]\r\nNormal=normal.png\r\n");
    savePicture("normal.png", Solid(40, 30, kNormal), "PNG");  // only BMP and JPEG are read

    QWidget form;
    for (const char* ini : {"not_there.ini", "no_normal.ini", "missing.ini", "broken.ini",
                            "zero.ini", "folder.ini", "png.ini"}) {
        EXPECT_EQ(CreateSkin(folder(), ini, &form, nullptr, nullptr, 0, 0), nullptr) << ini;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.findChildren<TSkinImage*>().isEmpty());
}

TEST_F(SkinCreate, ButtonsFollowTheIniLinesInFileOrder) {
    writeStandardSkin({"BUTTON_New,,10,20,30,40", "BUTTON_Bad,10,20,30,40",
                       "BUTTON_Once,ONCE,50,0,10,10", "BUTTON_once,once,60,0,10,10",
                       "BUTTON_New,,100,20,30,40", "Edge,,180,0,20,10", "", "Zero,,5,5,0,5"},
                      "OffsetX=5\r\nOffsetY=2\r\n");
    SkinPtr skin = createStandard();
    ASSERT_NE(skin, nullptr);
    std::vector<std::string> names;
    for (const auto& b : skin->Buttons) names.push_back(b->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"BUTTON_New", "BUTTON_Once", "BUTTON_once",
                                               "BUTTON_New", "Edge"}));

    // Lookup is exact and finds the first of two equal names.
    TSkinButton* newButton = FindButton(skin.get(), "BUTTON_New");
    ASSERT_NE(newButton, nullptr);
    EXPECT_EQ(newButton, skin->Buttons[0].get());
    EXPECT_EQ(newButton->IniRect, (SkinRect{15, 22, 45, 62}));
    EXPECT_EQ(newButton->Main.Rect, newButton->IniRect);
    EXPECT_EQ(FindButton(skin.get(), "button_new"), nullptr);
    EXPECT_EQ(FindButton(skin.get(), "BUTTON_Bad"), nullptr);
    EXPECT_EQ(FindButton(skin.get(), ""), nullptr);

    EXPECT_TRUE(FindButton(skin.get(), "BUTTON_Once")->Once);
    EXPECT_FALSE(FindButton(skin.get(), "BUTTON_once")->Once);
    // 180 + 5 + 20 passes the 200-pixel picture: the edge is cut to 199.
    EXPECT_EQ(FindButton(skin.get(), "Edge")->IniRect, (SkinRect{185, 2, 199, 12}));

    // Defaults of a new button.
    EXPECT_EQ(newButton->Kind, bkPush);
    EXPECT_TRUE(newButton->Enabled && newButton->Visible && newButton->OnceEnabled);
    EXPECT_EQ(newButton->Group, -1);
    EXPECT_EQ(newButton->Align, -1);
    EXPECT_EQ(newButton->Fonts[flNormal].Size, 8);
    EXPECT_TRUE(newButton->HintWhenTruncated);

    // Nothing is drawn at creation: the composed picture is the resting look.
    EXPECT_EQ(skin->ComposedImage, skin->NormalImage);
    EXPECT_FALSE(skin->Dirty);
}

TEST_F(SkinCreate, ColoursComeFromThePixelAtTheButtonCentre) {
    QImage normal = Solid(100, 50, kNormal);
    normal.setPixel(10 + 21 / 2, 20 + 9 / 2, qRgb(0x11, 0x22, 0x33));
    savePicture("normal.bmp", normal);
    writeIni("skin_test.ini",
             "[SCREEN]\r\nNormal=normal.bmp\r\n[BUTTONPOS]\r\nKey=A,,10,20,21,9\r\n");
    SkinPtr skin = createStandard();
    ASSERT_NE(skin, nullptr);
    const TSkinButton* b = FindButton(skin.get(), "A");
    ASSERT_NE(b, nullptr);
    // red + green x 256 + blue x 65536, and its inverse for the caption.
    EXPECT_EQ(b->FillColour, 0x332211u);
    EXPECT_EQ(b->TextColour, 0xCCDDEEu);
    for (const FontSpec& font : b->Fonts) EXPECT_EQ(font.Colour, 0xCCDDEEu);
}

TEST_F(SkinCreate, PicturesAreCutToTheLimitsKeepingTheirTopLeft) {
    QImage normal = Solid(300, 200, kNormal);
    normal.setPixel(0, 0, kDown);
    normal.setPixel(149, 99, kOver);
    savePicture("normal.bmp", normal);
    savePicture("over.bmp", Solid(300, 200, kOver));
    savePicture("small.bmp", Solid(100, 60, kDown));
    writeIni("skin_test.ini",
             "[SCREEN]\r\nNormal=normal.bmp\r\nOver=over.bmp\r\nDown=small.bmp\r\n"
             "[BUTTONPOS]\r\n1=A,,140,90,40,40\r\n");
    SkinPtr skin = CreateSkin(folder(), "skin_test.ini", nullptr, nullptr, nullptr, 0, 0, 150, 100);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->NormalImage.size(), QSize(150, 100));
    EXPECT_EQ(skin->OverImage.size(), QSize(150, 100));
    EXPECT_EQ(skin->DownImage.size(), QSize(100, 60));  // smaller pictures stay as they are
    EXPECT_EQ(Rgb(skin->NormalImage, 0, 0), kDown);
    EXPECT_EQ(Rgb(skin->NormalImage, 149, 99), kOver);
    // Buttons are cut against the cut picture.
    EXPECT_EQ(FindButton(skin.get(), "A")->IniRect, (SkinRect{140, 90, 149, 99}));
}

TEST_F(SkinCreate, PictureFormats) {
    const QImage colours = [] {
        QImage image = Solid(16, 8, qRgb(0x10, 0x80, 0xF0));
        image.setPixel(3, 2, qRgb(0xFF, 0, 0));
        return image;
    }();
    // JPEG by name, in any case; a JPEG under another name is read as a bitmap and fails.
    savePicture("photo.JPG", Solid(16, 8, qRgb(200, 40, 40)), "JPEG");
    savePicture("photo_as.bmp", Solid(16, 8, qRgb(200, 40, 40)), "JPEG");
    savePicture("photo.jpeg", Solid(16, 8, qRgb(200, 40, 40)), "JPEG");
    const QImage jpeg = LoadSkinPicture(path("photo.JPG"));
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.format(), QImage::Format_RGB32);
    EXPECT_NEAR(qRed(jpeg.pixel(8, 4)), 200, 8);
    EXPECT_FALSE(LoadSkinPicture(path("photo.jpeg")).isNull());
    EXPECT_TRUE(LoadSkinPicture(path("photo_as.bmp")).isNull());

    // Bitmaps of 8 (palette), 16, 24 and 32 bits per pixel.
    WriteBmp(path("indexed.bmp"), colours, 8);
    WriteBmp(path("b16.bmp"), colours, 16);
    savePicture("b24.bmp", colours);
    WriteBmp(path("b32.bmp"), colours, 32, 0xFF);
    for (const char* name : {"indexed.bmp", "b16.bmp", "b24.bmp", "b32.bmp"}) {
        const QImage image = LoadSkinPicture(path(name));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.format(), QImage::Format_RGB32) << name;
        EXPECT_EQ(image.size(), QSize(16, 8)) << name;
        // 16-bit pixels carry 5-6-5 bits of the colour.
        const int tolerance = std::string(name) == "b16.bmp" ? 8 : 0;
        EXPECT_NEAR(qRed(image.pixel(0, 0)), 0x10, tolerance) << name;
        EXPECT_NEAR(qGreen(image.pixel(0, 0)), 0x80, tolerance) << name;
        EXPECT_NEAR(qBlue(image.pixel(0, 0)), 0xF0, tolerance) << name;
        EXPECT_GE(qRed(image.pixel(3, 2)), 0xF8) << name;
        EXPECT_EQ(qGreen(image.pixel(3, 2)), 0) << name;
    }

    // A header that promises more pixels than any skin has is refused, not allocated.
    WriteBmp(path("huge.bmp"), Solid(2, 2, kNormal), 32);
    std::vector<std::uint8_t> huge = ReadAll(path("huge.bmp"));
    PutI32(&huge[18], 40000);
    PutI32(&huge[22], 40000);
    WriteAll(path("huge.bmp"), huge);
    EXPECT_TRUE(LoadSkinPicture(path("huge.bmp")).isNull());

    // An alpha channel is dropped; the colour of a fully transparent pixel is kept.
    WriteBmp(path("alpha.bmp"), colours, 32, 0x00, true);
    const QImage alpha = LoadSkinPicture(path("alpha.bmp"));
    ASSERT_FALSE(alpha.isNull());
    EXPECT_EQ(Rgb(alpha, 0, 0), qRgb(0x10, 0x80, 0xF0));
}

TEST_F(SkinCreate, DeviceSubfolderBackslashNameAndArrowPictures) {
    std::filesystem::create_directory(path("Z472"));
    savePicture("Z472/keyboard.bmp", Solid(120, 60, kNormal));
    writeIni("Z472/skin_keyboard.ini",
             "[SCREEN]\r\nNormal=keyboard.bmp\r\nMask=mask.bmp\r\n[BUTTONPOS]\r\n1=KEY_ESC,,2,2,10,"
             "10\r\n");
    // Arrow pictures come from the skins folder itself; each has its key colour at a
    // pixel of its own (up: left middle, down: right middle, left: top centre, right:
    // bottom centre).
    const QPoint keyPixel[8] = {{0, 4}, {0, 4}, {8, 4}, {8, 4}, {4, 0}, {4, 0}, {4, 8}, {4, 8}};
    for (int i = 0; i < 8; ++i) {
        if (i == apLeftDisabled) continue;  // absent
        QImage arrow = Solid(9, 9, qRgb(0, 0, 0));
        arrow.setPixel(keyPixel[i], qRgb(i + 1, 2 * i, 0xF0));
        savePicture(kArrowPictureFiles[i], arrow);
    }
    QWidget form;
    SkinPtr skin =
        CreateSkin(folder(), "Z472\\skin_keyboard.ini", &form, nullptr, nullptr, 0, 0, 4, 4);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->MaskPath, folder() + "Z472/mask.bmp");
    EXPECT_NE(FindButton(skin.get(), "KEY_ESC"), nullptr);
    for (int i = 0; i < 8; ++i) {
        if (i == apLeftDisabled) {
            EXPECT_TRUE(skin->ArrowImages[i].isNull());
            EXPECT_EQ(skin->ArrowKeyColours[i], 0u);
            continue;
        }
        EXPECT_EQ(skin->ArrowImages[i].size(), QSize(9, 9)) << i;  // never cut
        EXPECT_EQ(skin->ArrowKeyColours[i], MakeSkinColour(i + 1, 2 * i, 0xF0)) << i;
    }
}

TEST_F(SkinCreate, MissingStatePicturesFallBack) {
    writeStandardSkin({"A,,10,10,20,20"}, "", /*withDisableAndHide=*/false);
    SkinPtr skin = createStandard();
    ASSERT_NE(skin, nullptr);
    TSkinButton* b = FindButton(skin.get(), "A");
    b->Enabled = false;
    EXPECT_EQ(StatePicture(*skin, *b, b->Main), &skin->NormalLook);
    b->Visible = false;
    EXPECT_EQ(StatePicture(*skin, *b, b->Main), &skin->NormalLook);
}

TEST_F(SkinCreate, ImageControlCreatedOrGiven) {
    writeStandardSkin({"A,,10,10,20,20"});
    QWidget form;
    {
        SkinPtr skin = CreateSkin(folder(), "skin_test.ini", &form, nullptr, nullptr, 7, 9);
        ASSERT_NE(skin, nullptr);
        TSkinImage* control = skin->ImageControl;
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(skin->OwnsImageControl);
        EXPECT_EQ(control->parentWidget(), &form);
        EXPECT_EQ(control->geometry(), QRect(7, 9, 200, 100));
        EXPECT_EQ(control->picture(), skin->ComposedImage);
        FreeSkin(skin);
        EXPECT_EQ(skin, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.findChildren<TSkinImage*>().isEmpty());
    }
    {
        // A control of the form: used, and left to the form after the skin is freed, with
        // its mouse events no longer routed to the freed skin.
        auto* own = new TSkinImage(&form);
        SkinPtr skin = CreateSkin(folder(), "skin_test.ini", &form, own, nullptr, 0, 0);
        ASSERT_NE(skin, nullptr);
        EXPECT_FALSE(skin->OwnsImageControl);
        own->setMouseHook([](int, int, bool, bool) {});
        FreeSkin(skin);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(form.findChildren<TSkinImage*>().size(), 1);
        EXPECT_FALSE(own->hasMouseHook());
    }
    // Without a form and a control the skin still works on its pictures.
    SkinPtr bare = createStandard();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->ImageControl, nullptr);
    SetFontFace(bare.get(), "DejaVu Sans", 1, true);
    Present(bare.get(), true);
}

TEST_F(SkinCreate, PresentCopiesOnlyWhatChangedUnlessForced) {
    writeStandardSkin({"A,,10,10,20,20", "B,,50,10,20,20"});
    QWidget form;
    SkinPtr skin = CreateSkin(folder(), "skin_test.ini", &form, nullptr, nullptr, 0, 0);
    ASSERT_NE(skin, nullptr);
    // A change the skin does not know of is not shown by an ordinary present ...
    skin->ComposedImage.setPixel(100, 80, kDown);
    skin->ComposedImage.setPixel(15, 15, kDown);
    Present(skin.get(), false);
    EXPECT_EQ(Rgb(skin->ImageControl->picture(), 100, 80), kNormal);
    // ... but Repaint of every button redraws them and shows the result even without a change.
    Repaint(skin.get(), "", false);
    EXPECT_EQ(Rgb(skin->ImageControl->picture(), 100, 80), kDown);
    EXPECT_EQ(Rgb(skin->ImageControl->picture(), 15, 15), kNormal);
    EXPECT_FALSE(skin->Dirty);
    // An unknown name repaints nothing.
    skin->ComposedImage.setPixel(100, 80, kOver);
    Repaint(skin.get(), "Nobody", false);
    EXPECT_EQ(Rgb(skin->ImageControl->picture(), 100, 80), kDown);
}

TEST_F(SkinCreate, QueriesAndIndexOfName) {
    writeStandardSkin({"A,,10,10,20,20", "Once,ONCE,50,10,20,20"});
    SkinPtr skin = createStandard();
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(IsButtonEnabled(skin.get(), "A"));
    EXPECT_FALSE(IsButtonEnabled(skin.get(), "Nobody"));
    EXPECT_FALSE(IsButtonChecked(skin.get(), "Nobody"));
    EXPECT_FALSE(IsButtonHot(skin.get(), "A"));
    TSkinButton* once = FindButton(skin.get(), "Once");
    once->OnceEnabled = false;  // while its click is handled
    EXPECT_FALSE(IsButtonEnabled(skin.get(), "Once"));
    once->OnceEnabled = true;
    once->Main.Hover = true;
    EXPECT_TRUE(IsButtonHot(skin.get(), "Once"));
    once->Visible = false;
    EXPECT_FALSE(IsButtonHot(skin.get(), "Once"));

    static constexpr std::string_view kNames[] = {"BUTTON_OK", "BUTTON_Cancel", "BUTTON_OK"};
    EXPECT_EQ(IndexOfName("BUTTON_Cancel", kNames), 1);
    EXPECT_EQ(IndexOfName("BUTTON_OK", kNames), 0);
    EXPECT_EQ(IndexOfName("button_ok", kNames), -1);
    // A null skin is ignored by everything.
    EXPECT_EQ(FindButton(nullptr, "A"), nullptr);
    EXPECT_FALSE(PlaceForm(nullptr, 0, 0, 10, 10, true, 0xFFFFFF));
    Repaint(nullptr, "", true);
}

TEST(SkinFolderChoice, BesideTheExecutableWhenPresentElseInstalled) {
    TempDir dir;
    EXPECT_EQ(ResolveSkinFolder(dir.folder(), "/usr/share/brimvale-z472/skins/"),
              "/usr/share/brimvale-z472/skins/");
    std::filesystem::create_directory(dir.file("skins"));
    EXPECT_EQ(ResolveSkinFolder(dir.folder(), "/x/"), dir.folder() + "skins/");
    const std::string noSlash = dir.folder().substr(0, dir.folder().size() - 1);
    EXPECT_EQ(ResolveSkinFolder(noSlash, "/x/"), dir.folder() + "skins/");
    EXPECT_EQ(SkinFolder().back(), '/');
}

}  // namespace
}  // namespace z472::test
