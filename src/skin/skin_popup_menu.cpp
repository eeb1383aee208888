/*
 * Skins every Qt popup menu of the application from one theme. SetupSkinPopupMenus loads the
 * theme's pictures, makes a proxy style over Fusion, installs it as an application event filter
 * and adopts the menus that already exist; later menus are adopted on their Polish event. The
 * style paints panels, frames and items from the theme and tracks shown menus through Show and
 * Hide. The first menu shown and the last one hidden are reported through the engine's notify
 * function, and a pending minimum width is applied to the first menu of a set.
 * ShutdownSkinPopupMenus removes the filter, releases the menus and deletes the style.
 */
#include "skin/skin_popup_menu.h"

#include <algorithm>
#include <map>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>

#include "skin/skin_blend.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

// Marks a menu the style has adopted: adopt and release test it, so each menu is adopted once and
// only adopted menus are released, and Show tracks only marked menus.
constexpr const char* kSkinnedProperty = "z472SkinnedMenu";

// One open menu: how deep it is nested, what lay under it when it opened (translucent
// menus), and its background copy, made when it is first painted.
struct MenuLevel {
    // The number of tracked menus already open when this one was shown: 0 for the first menu, 1
    // for a submenu of it; compared with kMenuLevels.
    int depth = 0;
    // A screen grab of the menu's geometry, taken only when the background is translucent and
    // depth is below kMenuLevels.
    QImage under;
    // Remade whenever it is null or its size differs from the menu's.
    QImage copy;
};

class SkinMenuStyle;

// What lives longer than one installation: the notification and the pending width.
struct MenuEngine {
    // Called with true when the first tracked menu shows, and with false when the last one hides
    // or when the style is deleted while menus are open.
    std::function<void(bool)> notify;
    // Applied only to the next menu about to show while none is open; reset to 0 when the last
    // menu hides and at shutdown.
    int minWidth = 0;
    SkinMenuStyle* style = nullptr;  // installed
    bool hooked = false;             // the quit hooks are connected
};

// A function-local static, so the notification and the pending width survive a style being
// replaced or shut down by the quit hooks.
MenuEngine& Engine() {
    static MenuEngine engine;
    return engine;
}

QColor Colour(SkinColour c) {
    return SkinColourToQColor(c);
}

void Notify(bool open) {
    // A copy: the function may replace itself.
    const auto notify = Engine().notify;
    if (notify) notify(open);
}

class SkinMenuStyle : public QProxyStyle {
public:
    // QProxyStyle owns the Fusion base style, which draws everything the overrides below pass on.
    explicit SkinMenuStyle(PopupMenuTheme theme)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), theme_(std::move(theme)) {}

    const PopupMenuTheme& theme() const { return theme_; }

    // The aboutToShow lambda checks the QPointer before use, so it never touches a destroyed menu.
    // The connection has the style as its context, so deleting the style drops it.
    void adopt(QMenu* menu) {
        if (menu->property(kSkinnedProperty).toBool()) return;
        menu->setProperty(kSkinnedProperty, true);
        menu->setStyle(this);
        QPointer<QMenu> guarded(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, guarded] {
            if (guarded) aboutToShow(guarded);
        });
    }

    // Undoes adopt; a menu still holding the widened minimum gets its own minimum back first.
    // setStyle(nullptr) returns the menu to the application style.
    void release(QMenu* menu) {
        if (!menu->property(kSkinnedProperty).toBool()) return;
        disconnect(menu, &QMenu::aboutToShow, this, nullptr);
        if (menu == widthMenu_) restoreWidth(menu);
        menu->setProperty(kSkinnedProperty, QVariant());
        menu->setStyle(nullptr);
    }

    // Menus still open when the skin goes away close their set for the notification.
    bool anyOpen() const { return open_ > 0; }

    // Runs for every object of the application. Polish adopts each new menu, Show tracks adopted
    // ones, and Hide reaches hidden, which ignores untracked menus. Returning false lets every
    // event go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::Hide) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        if (type == QEvent::Polish)
            adopt(menu);
        else if (type == QEvent::Show && menu->property(kSkinnedProperty).toBool())
            shown(menu);
        else if (type == QEvent::Hide)
            hidden(menu);
        return false;
    }

    // The panel is kMenuFrameWidth wide with no margins inside it, so items reach the frame that
    // paintBorder draws.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_MenuPanelWidth:
                return kMenuFrameWidth;
            case PM_MenuHMargin:
            case PM_MenuVMargin:
                return 0;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Separators are kMenuItemExtraWidth by kMenuSeparatorHeight. Other items measure only the
    // label before a tab, in bold for a default item. For example, a proposed 60×18 with text
    // 90×15 gives height max(18, 19, kMenuItemMinHeight) and width 90 + kMenuItemExtraWidth.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(kMenuItemExtraWidth, kMenuSeparatorHeight);
        const QFontMetrics metrics(ItemFont(*item));
        const QSize text =
            metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, Label(item->text));
        const int height = std::max({size.height(), text.height() + 4, kMenuItemMinHeight});
        const int width = std::max(size.width(), text.width()) + kMenuItemExtraWidth;
        return QSize(width, height);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
            case PE_PanelMenu:
                paintBackground(*painter, option->rect, widget);
                return;
            case PE_FrameMenu:
                paintBorder(*painter, option->rect, widget);
                return;
            default:
                QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    // The empty area gets the same background, so space not covered by items matches the panel.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuEmptyArea) {
            paintBackground(*painter, option->rect, widget);
            return;
        }
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        drawItem(*painter, *item, widget);
    }

private:
    // The text before the first tab: Label("Open\tCtrl+O") is "Open"; drawItem draws the part
    // after the tab right-aligned.
    static QString Label(const QString& text) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        return tab < 0 ? text : text.left(tab);
    }

    static QFont ItemFont(const QStyleOptionMenuItem& item) {
        QFont font = item.font;
        if (item.menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
        return font;
    }

    // A copy is needed when the background is translucent (alpha below 256) or has a picture;
    // otherwise the flat back colour is painted.
    bool wantsCopy() const { return theme_.BackAlpha < 256 || !theme_.BackPicture.isNull(); }

    // The background copy of a menu, made at its first paint; null when the menu has none
    // (opaque without picture, or nested deeper than kMenuLevels).
    const QImage* backgroundCopy(const QWidget* widget) const {
        if (!wantsCopy() || !widget) return nullptr;
        const auto it = levels_.find(widget);
        if (it == levels_.end() || it->second.depth >= kMenuLevels) return nullptr;
        MenuLevel& level = it->second;
        // Made at the first paint and again after a resize. The back picture is stretched over the
        // whole menu, then the grab of what lay under it is scaled to the menu's size, blurred by
        // kMenuBlurRadius and passed to BlendPictures with BackAlpha.
        if (level.copy.isNull() || level.copy.size() != widget->size()) {
            QImage copy(widget->size(), QImage::Format_RGB32);
            copy.fill(Colour(theme_.BackColour));
            if (!theme_.BackPicture.isNull()) {
                QPainter p(&copy);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(copy.rect(), theme_.BackPicture);
            }
            if (theme_.BackAlpha < 256 && !level.under.isNull()) {
                const QImage under =
                    level.under.convertToFormat(QImage::Format_RGB32)
                        .scaled(copy.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                BlendPictures(copy, BoxBlur(under, kMenuBlurRadius, 0), theme_.BackAlpha);
            }
            level.copy = copy;
        }
        return &level.copy;
    }

    // The background of rect r of the menu as a picture of r's size.
    QImage backgroundPiece(const QRect& r, const QWidget* widget) const {
        // Starts as the flat back colour, so any part of r the copy does not cover keeps that
        // colour.
        QImage piece(r.size(), QImage::Format_RGB32);
        piece.fill(Colour(theme_.BackColour));
        if (const QImage* copy = backgroundCopy(widget)) {
            QPainter p(&piece);
            p.drawImage(QPoint(0, 0), *copy, r);
        }
        return piece;
    }

    void paintBackground(QPainter& painter, const QRect& r, const QWidget* widget) const {
        if (const QImage* copy = backgroundCopy(widget))
            painter.drawImage(r.topLeft(), *copy, r);
        else
            painter.fillRect(r, Colour(theme_.BackColour));
    }

    void paintBorder(QPainter& painter, const QRect& r, const QWidget* widget) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        const QImage* copy = backgroundCopy(widget);
        if (copy) {
            painter.drawImage(r.topLeft(), *copy, r);
        } else {
            painter.setPen(Colour(theme_.BackColour));
            // Without a copy, rings 1 to kMenuFrameWidth - 1 are filled with the back colour, and
            // the outer ring is then drawn in the frame colour.
            for (int i = 1; i < kMenuFrameWidth; ++i)
                painter.drawRect(r.adjusted(i, i, -1 - i, -1 - i));
        }
        painter.setPen(Colour(theme_.FrameColour));
        // The rectangle is shrunk by one on the right and bottom because a one-pixel pen draws on
        // both edges of the rectangle it is given.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    void drawItem(QPainter& painter, const QStyleOptionMenuItem& item,
                  const QWidget* widget) const {
        const QRect r = item.rect;
        if (r.isEmpty()) return;
        const int right = r.x() + r.width();  // exclusive, as the item rectangle's right edge
        // The background under the item is kept, so that a selected item can be blended over it.
        QImage piece = backgroundPiece(r, widget);

        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            painter.drawImage(r.topLeft(), piece);
            painter.fillRect(QRect(r.x() + 1, r.y() + r.height() / 2, r.width() - 2, 1),
                             Colour(theme_.FrameColour));
            return;
        }

        const bool isDefault = item.menuItemType == QStyleOptionMenuItem::DefaultItem;
        const bool enabled = (item.state & State_Enabled) != 0;
        const bool hot = (item.state & State_Selected) != 0;
        SkinColour colour = isDefault ? theme_.DefaultTextColour : theme_.TextColour;
        if (!enabled)
            colour = theme_.DisabledTextColour;
        else if (hot)
            colour = theme_.HotTextColour;

        // The selection is SelPicture stretched over the item, or a filled rectangle with a
        // border. When SelAlpha is below 256 it is blended with the unselected piece.
        if (hot) {
            QImage selected = piece.copy();
            {
                QPainter p(&selected);
                if (!theme_.SelPicture.isNull()) {
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(selected.rect(), theme_.SelPicture);
                } else {
                    p.setPen(Colour(theme_.SelBorderColour));
                    p.setBrush(Colour(theme_.SelFillColour));
                    p.drawRect(selected.rect().adjusted(0, 0, -1, -1));
                }
            }
            if (theme_.SelAlpha < 256) BlendPictures(selected, piece, theme_.SelAlpha);
            piece = selected;
        }
        painter.drawImage(r.topLeft(), piece);

        const QColor ink = Colour(colour);
        const int h = r.height();
        if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
            // A filled triangle pointing right, 4 pixels wide and 7 high.
            const int y = r.y() + (h - 6) / 2;
            for (int dx = 0; dx <= 3; ++dx)
                painter.fillRect(QRect(right - 10 + dx, y + dx, 1, 7 - 2 * dx), ink);
        }
        if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
            if (!theme_.CheckPicture.isNull()) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRect(r.x() + 2, r.y() + (h - 16) / 2, 16, 16),
                                  theme_.CheckPicture);
                painter.restore();
            } else {
                // A tick three pixels thick: down two pixels, then up five.
                const int x = r.x();
                // For h = 20 the first row of the tick starts at r.y() + 8, and the offsets in
                // kTick are added to it.
                const int y = r.y() + (h - 7) / 2 + 2;
                constexpr int kTick[][2] = {{4, 0}, {5, 1},  {6, 2},  {7, 1},
                                            {8, 0}, {9, -1}, {10, -2}};
                // Each point is drawn in three consecutive rows, which gives the tick its
                // thickness.
                for (int row = 0; row < 3; ++row)
                    for (const auto& point : kTick)
                        painter.fillRect(QRect(x + point[0], y + point[1] + row, 1, 1), ink);
            }
        }

        // The text lies between the kMenuTextLeft and kMenuTextRight margins; its width is clamped
        // at 0 for narrow items.
        const QRect textRect(r.x() + kMenuTextLeft, r.y(),
                             std::max(0, r.width() - kMenuTextLeft - kMenuTextRight), h);
        painter.save();
        painter.setFont(ItemFont(item));
        painter.setPen(ink);
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        painter.drawText(textRect, Qt::AlignLeft | flags, Label(item.text));
        const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
        // The shortcut after the tab is drawn right-aligned in the same rectangle as the label.
        if (tab >= 0) painter.drawText(textRect, Qt::AlignRight | flags, item.text.mid(tab + 1));
        painter.restore();
    }

    // A menu measures its items again only after a change it watches.
    static void Remeasure(QMenu* menu) {
        // The StyleChange event makes the menu measure itself again with the new minimum width.
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(menu, &change);
    }

    // Widens only the first menu of a set: none is open yet, a width is pending and no menu holds
    // one. aboutToShow comes before Show, so open_ counts only menus already shown. The menu's own
    // minimum is saved so that it can be restored.
    void aboutToShow(QMenu* menu) {
        MenuEngine& engine = Engine();
        if (open_ > 0 || engine.minWidth <= 0 || widthMenu_) return;
        widthMenu_ = menu;
        savedMinWidth_ = menu->minimumWidth();
        menu->setMinimumWidth(std::max(savedMinWidth_, engine.minWidth));
        Remeasure(menu);
    }

    // Called when the widened menu hides or is released. It gives back the saved minimum and frees
    // the slot for the next widening.
    void restoreWidth(QMenu* menu) {
        menu->setMinimumWidth(savedMinWidth_);
        widthMenu_ = nullptr;
        Remeasure(menu);
    }

    void shown(QMenu* menu) {
        // A second Show for a menu already tracked is ignored, so open_ counts each menu once.
        if (levels_.count(menu)) return;
        MenuLevel level;
        level.depth = open_;
        if (theme_.BackAlpha < 256 && level.depth < kMenuLevels) {
            // Taken before the menu is on the screen: what lies under it.
            if (QScreen* screen = menu->screen()) {
                const QRect g = menu->geometry();
                level.under = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
            }
        }
        levels_[menu] = std::move(level);
        // Only the change from no open menus to one is reported.
        if (++open_ == 1) Notify(true);
    }

    // Closing the last menu clamps open_ at 0 and clears the pending width, so SetPopupMinWidth
    // affects only one opening; only then is false reported.
    void hidden(QMenu* menu) {
        const auto it = levels_.find(menu);
        if (it == levels_.end()) return;
        levels_.erase(it);
        if (menu == widthMenu_) restoreWidth(menu);
        if (--open_ <= 0) {
            open_ = 0;
            Engine().minWidth = 0;
            Notify(false);
        }
    }

    PopupMenuTheme theme_;
    // Keyed by the menu widget. It is mutable because the const paint functions create background
    // copies.
    mutable std::map<const QWidget*, MenuLevel> levels_;
    int open_ = 0;
    // A QPointer, so a menu destroyed while widened reads as null and does not block later
    // widening.
    QPointer<QMenu> widthMenu_;
    int savedMinWidth_ = 0;
};

// An empty name means no picture and counts as success. A named file that cannot be loaded fails
// the whole setup.
bool LoadMenuPicture(const std::string& file, bool transparent, QImage* out) {
    if (file.empty()) return true;
    const QImage picture = LoadSkinPicture(SkinPath(file));
    if (picture.isNull()) return false;
    *out = transparent ? WithCornerTransparency(picture) : picture;
    return true;
}

}  // namespace

bool SetupSkinPopupMenus(SkinColour frameColour, SkinColour backColour, SkinColour textColour,
                         SkinColour selFillColour, SkinColour selBorderColour,
                         SkinColour hotTextColour, SkinColour defaultTextColour,
                         SkinColour disabledTextColour, int selAlphaPercent,
                         const std::string& selPictureFile, const std::string& backPictureFile,
                         int backAlphaPercent, const std::string& checkPictureFile) {
    // Menus are widgets, so there is no setup without a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    PopupMenuTheme theme;
    // Each colour keeps only its low 24 bits; the percentages become alpha values through
    // AlphaFromPercent.
    theme.FrameColour = frameColour & 0xFFFFFFu;
    theme.BackColour = backColour & 0xFFFFFFu;
    theme.TextColour = textColour & 0xFFFFFFu;
    theme.SelFillColour = selFillColour & 0xFFFFFFu;
    theme.SelBorderColour = selBorderColour & 0xFFFFFFu;
    theme.HotTextColour = hotTextColour & 0xFFFFFFu;
    theme.DefaultTextColour = defaultTextColour & 0xFFFFFFu;
    theme.DisabledTextColour = disabledTextColour & 0xFFFFFFu;
    theme.SelAlpha = AlphaFromPercent(selAlphaPercent);
    theme.BackAlpha = AlphaFromPercent(backAlphaPercent);
    // All pictures are loaded before the current style is shut down, so a failed load leaves the
    // installed style in place.
    if (!LoadMenuPicture(selPictureFile, true, &theme.SelPicture) ||
        !LoadMenuPicture(backPictureFile, false, &theme.BackPicture) ||
        !LoadMenuPicture(checkPictureFile, true, &theme.CheckPicture))
        return false;

    // Replacing a style reports false if menus of the old style were open.
    ShutdownSkinPopupMenus();
    MenuEngine& engine = Engine();
    engine.style = new SkinMenuStyle(std::move(theme));
    qApp->installEventFilter(engine.style);
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget)) engine.style->adopt(menu);
    if (!engine.hooked) {
        engine.hooked = true;
        // Both hooks end in ShutdownSkinPopupMenus, which returns at once when no style is
        // installed, so the second call does nothing. engine.hooked keeps the hooks from being
        // connected again by later setups.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { ShutdownSkinPopupMenus(); });
        qAddPostRoutine([] { ShutdownSkinPopupMenus(); });
    }
    return true;
}

void SetPopupNotify(std::function<void(bool open)> notify) {
    Engine().notify = std::move(notify);
}

void SetPopupMinWidth(int controlWidth) {
    // A negative width is stored as 0, which means no widening.
    Engine().minWidth = std::max(controlWidth, 0);
}

bool IsSkinPopupActive() {
    return Engine().style != nullptr;
}

void ShutdownSkinPopupMenus() {
    MenuEngine& engine = Engine();
    SkinMenuStyle* style = engine.style;
    if (!style) return;
    // Cleared first, so IsSkinPopupActive, SkinPopupTheme and SkinPopupMenuStyle already report no
    // style while the teardown and the notification run.
    engine.style = nullptr;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(style);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget)) style->release(menu);
    }
    // Read before the style is deleted, because the notification is sent only afterwards.
    const bool wasOpen = style->anyOpen();
    engine.minWidth = 0;
    delete style;
    if (wasOpen) Notify(false);
}

// The pointer stays valid until the next setup or shutdown deletes the style.
const PopupMenuTheme* SkinPopupTheme() {
    return Engine().style ? &Engine().style->theme() : nullptr;
}

QStyle* SkinPopupMenuStyle() {
    return Engine().style;
}

}  // namespace z472
