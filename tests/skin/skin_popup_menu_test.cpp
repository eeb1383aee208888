// The popup-menu skin: the look of items (hot item on the selection in the hot colour,
// default item bold and white, disabled grey, separators, check ticks, submenu arrows, the
// "&" prefix), the frame, the measures, the minimum width, the open/close notification,
// translucent selection and background, pictures, installing and removing; and the picture
// arithmetic behind translucent menus (blend, box blur, corner transparency).
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QRandomGenerator>

#include "skin/skin_blend.h"
#include "skin/skin_popup_menu.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// ---- Blending and blurring ----------------------------------------------------------------

TEST(MenuPictures, AlphaFromPercent) {
    EXPECT_EQ(AlphaFromPercent(100), 256);
    EXPECT_EQ(AlphaFromPercent(50), 128);
    EXPECT_EQ(AlphaFromPercent(0), 0);
    EXPECT_EQ(AlphaFromPercent(33), 84);
    EXPECT_EQ(AlphaFromPercent(250), 256);
    EXPECT_EQ(AlphaFromPercent(-5), 0);
}

TEST(MenuPictures, Blend) {
    struct Case {
        int alpha;
        QRgb result;
    };
    // Destination (200, 100, 0) over source (0, 100, 200).
    const Case cases[] = {
        {-3, qRgb(0, 100, 200)},   {0, qRgb(0, 100, 200)},   {128, qRgb(100, 100, 100)},
        {64, qRgb(50, 100, 150)},  {255, qRgb(199, 100, 0)}, {256, qRgb(200, 100, 0)},
        {1000, qRgb(200, 100, 0)},
    };
    for (const Case& c : cases) {
        QImage destination = Solid(3, 2, qRgb(200, 100, 0));
        ASSERT_TRUE(BlendPictures(destination, Solid(3, 2, qRgb(0, 100, 200)), c.alpha));
        EXPECT_EQ(Rgb(destination, 2, 1), c.result) << c.alpha;
    }
    QImage destination = Solid(3, 2, qRgb(200, 100, 0));
    EXPECT_FALSE(BlendPictures(destination, Solid(2, 2, 0), 128));
    EXPECT_FALSE(
        BlendPictures(destination, Solid(3, 2, 0).convertToFormat(QImage::Format_RGB888), 128));
    EXPECT_EQ(Rgb(destination, 0, 0), qRgb(200, 100, 0));
}

// A plain reading of the box blur, to hold the running sums against.
QImage NaiveBlur(const QImage& in, int radius, int weight) {
    QImage out(in.size(), QImage::Format_RGB32);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            long sum[3] = {0, 0, 0};
            long count = weight;
            for (int v = std::max(0, y - radius); v <= std::min(in.height() - 1, y + radius); ++v)
                for (int u = std::max(0, x - radius); u <= std::min(in.width() - 1, x + radius);
                     ++u) {
                    const QRgb p = in.pixel(u, v);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
                    ++count;
                }
            const QRgb own = in.pixel(x, y);
            out.setPixel(x, y,
                         qRgb(static_cast<int>((sum[0] + weight * qRed(own)) / count),
                              static_cast<int>((sum[1] + weight * qGreen(own)) / count),
                              static_cast<int>((sum[2] + weight * qBlue(own)) / count)));
        }
    return out;
}

TEST(MenuPictures, BoxBlurMatchesThePlainSum) {
    QImage noise(23, 17, QImage::Format_RGB32);
    QRandomGenerator random(472);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    for (int radius : {0, 1, 5, 11})
        for (int weight : {0, 1, 7})
            EXPECT_EQ(BoxBlur(noise, radius, weight), NaiveBlur(noise, radius, weight))
                << radius << " " << weight;
    // The radius stops at 25: a larger one blurs as 25 does.
    QImage wide(60, 3, QImage::Format_RGB32);
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 3; ++y) wide.setPixel(x, y, qRgb(x * 4, 0, 255 - x * 4));
    EXPECT_EQ(BoxBlur(wide, 100, 0), NaiveBlur(wide, 25, 0));
    // One bright pixel in a 3 x 3 black picture, radius 1.
    QImage dot = Solid(3, 3, qRgb(0, 0, 0));
    dot.setPixel(1, 1, qRgb(255, 255, 255));
    EXPECT_EQ(qRed(BoxBlur(dot, 1, 0).pixel(1, 1)), 255 / 9);
    EXPECT_EQ(qRed(BoxBlur(dot, 1, 1).pixel(1, 1)), 510 / 10);
    EXPECT_EQ(qRed(BoxBlur(dot, 1, 0).pixel(0, 0)), 255 / 4);  // the box clipped to 4 pixels
    EXPECT_TRUE(BoxBlur(QImage(), 5, 0).isNull());
}

TEST(MenuPictures, CornerTransparency) {
    QImage picture = Solid(4, 4, qRgb(255, 0, 255));
    picture.setPixel(1, 1, qRgb(10, 20, 30));
    const QImage out = WithCornerTransparency(picture);
    EXPECT_EQ(qAlpha(out.pixel(0, 3)), 0);
    EXPECT_EQ(qAlpha(out.pixel(3, 0)), 0);
    EXPECT_EQ(out.pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_TRUE(WithCornerTransparency(QImage()).isNull());
}

// ---- The skinned menus ---------------------------------------------------------------------

constexpr QRgb kFrame = 0xFF808080;
constexpr QRgb kBack = 0xFF323232;
constexpr QRgb kText = 0xFFC0C0C0;
constexpr QRgb kSelFill = 0xFF646464;
constexpr QRgb kSelBorder = 0xFF808080;
constexpr QRgb kHot = 0xFFFF0000;  // the skin colour 0x0000FF
constexpr QRgb kDefault = 0xFFFFFFFF;
constexpr QRgb kDisabled = 0xFF808080;

bool InstallMainWindowTheme(int selAlpha = 100, int backAlpha = 100, const std::string& sel = "",
                            const std::string& back = "", const std::string& check = "") {
    return SetupSkinPopupMenus(0x808080, 0x323232, 0xC0C0C0, 0x646464, 0x808080, 0x0000FF, 0xFFFFFF,
                               0x808080, selAlpha, sel, back, backAlpha, check);
}

class MenuFixture : public SkinFolderFixture {
protected:
    void TearDown() override {
        for (auto& m : menus) m->hide();
        menus.clear();
        ShutdownSkinPopupMenus();
        SetPopupNotify({});
        SetPopupMinWidth(0);
    }

    QMenu* newMenu() {
        menus.push_back(std::make_unique<QMenu>());
        return menus.back().get();
    }

    // Opens the menu at a place on the screen and waits until it shows.
    void open(QMenu* menu, QPoint at = QPoint(100, 100)) {
        menu->popup(at);
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        QApplication::processEvents();
    }

    static QImage Shot(QMenu* menu) {
        return menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The colours drawn in rect r of a picture that are not in `except`.
    static std::vector<QRgb> Inks(const QImage& shot, const QRect& r,
                                  std::initializer_list<QRgb> except) {
        std::vector<QRgb> inks;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = Rgb(shot, x, y);
                if (std::find(except.begin(), except.end(), p) == except.end()) inks.push_back(p);
            }
        return inks;
    }
    static bool Has(const std::vector<QRgb>& inks, QRgb colour) {
        return std::find(inks.begin(), inks.end(), colour) != inks.end();
    }
    // The width of the columns holding ink.
    static int InkWidth(const QImage& shot, const QRect& r, QRgb background) {
        int left = r.right() + 1, right = r.left() - 1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (Rgb(shot, x, y) != background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right >= left ? right - left + 1 : 0;
    }

    // The first column holding ink.
    static int InkLeft(const QImage& shot, const QRect& r, QRgb background) {
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (Rgb(shot, x, y) != background) return x;
        return -1;
    }

    std::vector<std::unique_ptr<QMenu>> menus;
};

TEST_F(MenuFixture, ItemLooks) {
    ASSERT_TRUE(InstallMainWindowTheme());
    EXPECT_TRUE(IsSkinPopupActive());
    QMenu* menu = newMenu();
    QAction* plain = menu->addAction(QStringLiteral("Wave"));
    QAction* bold = menu->addAction(QStringLiteral("Wave"));
    menu->setDefaultAction(bold);
    QAction* hot = menu->addAction(QStringLiteral("Breathing"));
    QAction* off = menu->addAction(QStringLiteral("Off"));
    off->setEnabled(false);
    QAction* separator = menu->addSeparator();
    QAction* checked = menu->addAction(QStringLiteral("Ripple"));
    checked->setCheckable(true);
    checked->setChecked(true);
    QMenu* sub = menu->addMenu(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Radar"));
    open(menu);
    EXPECT_EQ(menu->style(), SkinPopupMenuStyle());
    menu->setActiveAction(hot);
    QApplication::processEvents();
    const QImage shot = Shot(menu);

    // The frame: one line in the frame colour, then the background colour.
    EXPECT_EQ(Rgb(shot, 0, 0), kFrame);
    EXPECT_EQ(Rgb(shot, shot.width() - 1, shot.height() - 1), kFrame);
    EXPECT_EQ(Rgb(shot, 1, 1), kBack);
    EXPECT_EQ(Rgb(shot, 2, shot.height() / 2), kBack);
    EXPECT_EQ(menu->actionGeometry(plain).topLeft(), QPoint(kMenuFrameWidth, kMenuFrameWidth));

    // Normal text in the text colour; the default item bold in white.
    const QRect plainRect = menu->actionGeometry(plain);
    const QRect boldRect = menu->actionGeometry(bold);
    const auto plainInks = Inks(shot, plainRect, {kBack});
    EXPECT_TRUE(Has(plainInks, kText));
    EXPECT_FALSE(Has(plainInks, kDefault));
    EXPECT_TRUE(Has(Inks(shot, boldRect, {kBack}), kDefault));
    EXPECT_GT(InkWidth(shot, boldRect, kBack), InkWidth(shot, plainRect, kBack));
    // Text starts 22 pixels into the item.
    EXPECT_GE(InkLeft(shot, plainRect, kBack), plainRect.left() + kMenuTextLeft);
    EXPECT_LE(InkLeft(shot, plainRect, kBack), plainRect.left() + kMenuTextLeft + 2);

    // The hot item: the selection rectangle (border and fill) with the text in red.
    const QRect hotRect = menu->actionGeometry(hot);
    EXPECT_EQ(Rgb(shot, hotRect.left(), hotRect.center().y()), kSelBorder);
    EXPECT_EQ(Rgb(shot, hotRect.right(), hotRect.center().y()), kSelBorder);
    EXPECT_EQ(Rgb(shot, hotRect.left() + 3, hotRect.top() + 2), kSelFill);
    EXPECT_TRUE(Has(Inks(shot, hotRect, {kSelFill, kSelBorder}), kHot));

    // Disabled: grey, nothing brighter.
    const auto offInks = Inks(shot, menu->actionGeometry(off), {kBack});
    EXPECT_TRUE(Has(offInks, kDisabled));
    for (QRgb p : offInks) EXPECT_LE(qRed(p), 0x80);

    // The separator: 8 pixels high, a line across its middle, inset one pixel.
    const QRect sepRect = menu->actionGeometry(separator);
    EXPECT_EQ(sepRect.height(), kMenuSeparatorHeight);
    const int middle = sepRect.top() + sepRect.height() / 2;
    EXPECT_EQ(Rgb(shot, sepRect.left(), middle), kBack);
    EXPECT_EQ(Rgb(shot, sepRect.left() + 1, middle), kFrame);
    EXPECT_EQ(Rgb(shot, sepRect.right() - 1, middle), kFrame);
    EXPECT_EQ(Rgb(shot, sepRect.right(), middle), kBack);
    EXPECT_EQ(Rgb(shot, sepRect.left() + 10, middle - 1), kBack);

    // The tick of a checked item: (4, y) (6, y + 2) (11, y - 3), three pixels thick.
    const QRect checkRect = menu->actionGeometry(checked);
    const int ty = checkRect.top() + (checkRect.height() - 7) / 2 + 2;
    for (const auto& [dx, dy] : std::initializer_list<std::pair<int, int>>{
             {4, 0}, {6, 2}, {6, 4}, {8, 0}, {10, -2}, {10, 0}})
        EXPECT_EQ(Rgb(shot, checkRect.left() + dx, ty + dy), kText) << dx << "," << dy;
    EXPECT_EQ(Rgb(shot, checkRect.left() + 3, ty), kBack);
    EXPECT_EQ(Rgb(shot, checkRect.left() + 6, ty + 5), kBack);

    // The submenu arrow: a triangle from right - 10 to right - 7.
    const QRect subRect = menu->actionGeometry(sub->menuAction());
    const int right = subRect.left() + subRect.width();
    const int ay = subRect.top() + (subRect.height() - 6) / 2;
    EXPECT_EQ(Rgb(shot, right - 10, ay), kText);
    EXPECT_EQ(Rgb(shot, right - 10, ay + 6), kText);
    EXPECT_EQ(Rgb(shot, right - 7, ay + 3), kText);
    EXPECT_EQ(Rgb(shot, right - 7, ay + 2), kBack);
    EXPECT_EQ(Rgb(shot, right - 6, ay + 3), kBack);
    EXPECT_EQ(Rgb(shot, right - 11, ay + 3), kBack);
}

TEST_F(MenuFixture, PrefixCharacterUnderlinesTheNextOne) {
    ASSERT_TRUE(InstallMainWindowTheme());
    QMenu* menu = newMenu();
    QAction* prefixed = menu->addAction(QStringLiteral("&Kb"));
    QAction* literal = menu->addAction(QStringLiteral("&&Kb"));
    QAction* plainText = menu->addAction(QStringLiteral("Kb"));
    open(menu);
    const QImage shot = Shot(menu);
    auto item = [&](QAction* a) {
        const QRect r = menu->actionGeometry(a);
        return shot.copy(r.translated(0, 0));
    };
    // "&K" draws K underlined: the same letters as plain "Kb", plus a line under K.
    EXPECT_NE(item(prefixed), item(plainText));
    EXPECT_NEAR(InkWidth(shot, menu->actionGeometry(prefixed), kBack),
                InkWidth(shot, menu->actionGeometry(plainText), kBack), 1);
    // "&&" is a literal "&": wider than "Kb".
    EXPECT_GT(InkWidth(shot, menu->actionGeometry(literal), kBack),
              InkWidth(shot, menu->actionGeometry(plainText), kBack));
}

TEST_F(MenuFixture, MeasuresAndMinimumWidth) {
    ASSERT_TRUE(InstallMainWindowTheme());
    QMenu* menu = newMenu();
    QAction* item = menu->addAction(QStringLiteral("Static"));
    QAction* separator = menu->addSeparator();
    menu->addAction(QStringLiteral("Off"));  // a separator at the end is not shown
    open(menu);
    const QFontMetrics metrics(menu->font());
    EXPECT_EQ(menu->actionGeometry(item).height(),
              std::max(metrics.height() + 4, kMenuItemMinHeight));
    EXPECT_EQ(menu->actionGeometry(separator).height(), kMenuSeparatorHeight);
    const int natural = menu->width();
    EXPECT_GE(natural, metrics.horizontalAdvance(QStringLiteral("Static")) + kMenuItemExtraWidth +
                           2 * kMenuFrameWidth);
    menu->hide();

    // Dropped from a wider control: as wide as the control, the item filling it.
    SetPopupMinWidth(natural + 150);
    open(menu);
    EXPECT_GE(menu->width(), natural + 150);
    EXPECT_EQ(menu->actionGeometry(item).width(), menu->width() - 2 * kMenuFrameWidth);
    menu->hide();
    QApplication::processEvents();
    // Only for that popup.
    open(menu);
    EXPECT_EQ(menu->width(), natural);
}

TEST_F(MenuFixture, NotifiesOncePerPopupWithSubmenus) {
    std::vector<bool> calls;
    SetPopupNotify([&](bool open) { calls.push_back(open); });
    ASSERT_TRUE(InstallMainWindowTheme());
    QMenu* menu = newMenu();
    menu->addAction(QStringLiteral("Static"));
    QMenu* sub = menu->addMenu(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Radar"));
    open(menu);
    EXPECT_EQ(calls, std::vector<bool>({true}));
    menu->setActiveAction(sub->menuAction());
    ASSERT_TRUE(WaitFor([&] { return sub->isVisible(); }));
    EXPECT_EQ(calls, std::vector<bool>({true}));
    EXPECT_EQ(sub->style(), SkinPopupMenuStyle());
    menu->hide();
    sub->hide();
    QApplication::processEvents();
    EXPECT_EQ(calls, std::vector<bool>({true, false}));
}

TEST_F(MenuFixture, TranslucentSelection) {
    ASSERT_TRUE(InstallMainWindowTheme(50));
    QMenu* menu = newMenu();
    QAction* hot = menu->addAction(QStringLiteral("Breathing"));
    open(menu);
    menu->setActiveAction(hot);
    QApplication::processEvents();
    const QImage shot = Shot(menu);
    const QRect r = menu->actionGeometry(hot);
    // 50 % is 128 of 256: (128 x 0x64 + 128 x 0x32) / 256 = 0x4B; the border likewise.
    EXPECT_EQ(Rgb(shot, r.left() + 3, r.top() + 2), qRgb(0x4B, 0x4B, 0x4B));
    EXPECT_EQ(Rgb(shot, r.left(), r.center().y()), qRgb(0x59, 0x59, 0x59));
}

TEST_F(MenuFixture, TranslucentBackgroundShowsWhatLiesUnder) {
    // A window of one colour under the menu: blurred, it stays that colour.
    QWidget under;
    under.setWindowFlag(Qt::FramelessWindowHint);
    under.setAutoFillBackground(true);
    QPalette palette = under.palette();
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    under.setPalette(palette);
    under.setGeometry(0, 0, 600, 500);
    under.show();
    ASSERT_TRUE(WaitFor([&] { return under.isVisible(); }));
    QApplication::processEvents();
    ASSERT_TRUE(InstallMainWindowTheme(100, 50));
    QMenu* menu = newMenu();
    QAction* item = menu->addAction(QStringLiteral("Static"));
    open(menu, QPoint(100, 100));
    const QImage shot = Shot(menu);
    const QRect r = menu->actionGeometry(item);
    // Half the background colour, half the green: (128 x 0x32 + 128 x c) / 256.
    EXPECT_EQ(Rgb(shot, r.left() + 2, r.top() + 1), qRgb(0x19, 0x7D, 0x19));
    EXPECT_EQ(Rgb(shot, 0, 0), kFrame);
}

TEST_F(MenuFixture, Pictures) {
    // Background picture: one colour; check and selection pictures with a magenta corner
    // colour that must never show.
    savePicture("back.bmp", Solid(40, 40, qRgb(20, 40, 90)));
    QImage check = Solid(16, 16, qRgb(255, 0, 255));
    QPainter(&check).fillRect(QRect(4, 4, 8, 8), QColor(0, 0, 250));
    savePicture("check.bmp", check);
    QImage sel = Solid(20, 10, qRgb(255, 0, 255));
    QPainter(&sel).fillRect(QRect(10, 0, 10, 10), QColor(250, 250, 0));
    savePicture("sel.bmp", sel);
    ASSERT_TRUE(
        InstallMainWindowTheme(100, 100, path("sel.bmp"), path("back.bmp"), path("check.bmp")));
    QMenu* menu = newMenu();
    QAction* hot = menu->addAction(QStringLiteral("Breathing"));
    QAction* checked = menu->addAction(QStringLiteral("Ripple"));
    checked->setCheckable(true);
    checked->setChecked(true);
    open(menu);
    menu->setActiveAction(hot);
    QApplication::processEvents();
    const QImage shot = Shot(menu);
    const QRgb back = qRgb(20, 40, 90);
    EXPECT_EQ(Rgb(shot, 1, 1), back);  // the frame from the background copy, then the line
    EXPECT_EQ(Rgb(shot, 0, 0), kFrame);
    const QRect c = menu->actionGeometry(checked);
    EXPECT_EQ(Rgb(shot, c.left() + 2 + 8, c.top() + (c.height() - 16) / 2 + 8), qRgb(0, 0, 250));
    EXPECT_EQ(Rgb(shot, c.left() + 3, c.top() + (c.height() - 16) / 2 + 1), back);
    const QRect h = menu->actionGeometry(hot);
    EXPECT_EQ(Rgb(shot, h.right() - 2, h.center().y()), qRgb(250, 250, 0));  // right half
    EXPECT_EQ(Rgb(shot, h.left() + 2, h.top() + 1), back);                   // the see-through half
    for (QRgb p : Inks(shot, shot.rect(), {})) EXPECT_NE(p, qRgb(255, 0, 255));
}

TEST_F(MenuFixture, InstallFailuresAndRemoval) {
    // A named picture that does not load: nothing installed.
    EXPECT_FALSE(InstallMainWindowTheme(100, 100, "", path("missing.bmp")));
    EXPECT_FALSE(IsSkinPopupActive());
    EXPECT_EQ(SkinPopupTheme(), nullptr);

    // A menu made before installing takes the skin too; removing gives the style back.
    QMenu* early = newMenu();
    early->addAction(QStringLiteral("Static"));
    early->ensurePolished();
    QStyle* before = early->style();
    ASSERT_TRUE(InstallMainWindowTheme(40, 100));
    EXPECT_EQ(early->style(), SkinPopupMenuStyle());
    ASSERT_NE(SkinPopupTheme(), nullptr);
    EXPECT_EQ(SkinPopupTheme()->SelAlpha, 102);  // 40 x 256 / 100
    EXPECT_EQ(SkinPopupTheme()->HotTextColour, 0x0000FFu);
    ShutdownSkinPopupMenus();
    EXPECT_FALSE(IsSkinPopupActive());
    EXPECT_EQ(early->style(), before);
    open(early);
    EXPECT_NE(Rgb(Shot(early), 1, 1), kBack);  // the platform's look again
}

}  // namespace
}  // namespace z472::test
