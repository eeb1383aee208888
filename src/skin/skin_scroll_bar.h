// Skinned list-box scroll bars. A list box (any QAbstractScrollArea: QListWidget, QListView,
// QTableWidget ...) stays an ordinary list box; attaching replaces its two scroll bars by
// TSkinScrollBar, which keeps the slider's range and value but draws itself from the
// "ScrollBar.bmp" sprite of the skins folder and has the mouse behaviour of the skinned
// bars: hover and pressed looks per zone, arrows and track stepping every 50 ms while held
// on the pressed zone, and a thumb drag that springs back when the pointer strays far from
// the bar. Everything on the user-interface thread.
//
//   SetScrollBarPicture(SkinFolder() + "ScrollBar.bmp");   // once, at start-up
//   AttachSkinScrollBar(listWidget);                        // per list box
#pragma once

#include <string>

#include <QImage>
#include <QScrollBar>
#include <QTimer>

#include "skin/skin_scroll_logic.h"

class QAbstractScrollArea;

namespace z472 {

// Remembers the sprite's path; it is read at the first attachment (and again at the first
// attachment after the last list box let go of it).
void SetScrollBarPicture(const std::string& path);

// Loads a sprite as the attachments do: only a ".bmp" file (any case), at least 144 x 54
// pixels, as an RGB32 raster. A null image otherwise (the list boxes keep the platform look).
QImage LoadScrollBarSprite(const std::string& path);

// Skins the list box's scroll bars. Nothing when it already has them (true) or when the
// sprite cannot be loaded (false). The list box's range, value and scroll-bar policies are
// kept.
bool AttachSkinScrollBar(QAbstractScrollArea* listBox);

// Gives the list box plain scroll bars again. When the last attached list box goes (detached
// or destroyed), the sprite is released.
void DetachSkinScrollBar(QAbstractScrollArea* listBox);

bool IsSkinScrollBarAttached(const QAbstractScrollArea* listBox);
// How many list boxes are attached now.
int AttachedSkinScrollBarCount();

// One skinned scroll bar. The mouse state follows the zones of skin_scroll_logic.h:
// hover zone, pressed zone and the look of the hovered zone; a press on an arrow or the
// track steps at once (a line or a page), and again every 50 ms while the button stays down
// on that zone; a press on the thumb starts a drag.
class TSkinScrollBar : public QScrollBar {
    Q_OBJECT

public:
    enum class Mouse { Move, Press, Release, Leave, Repeat };

    TSkinScrollBar(Qt::Orientation orientation, QImage sprite, QWidget* parent = nullptr);

    // One mouse message at p (the bar's coordinates) with the left button's state after it.
    // The widget's mouse events and its 50 ms repeat timer come here; a Repeat takes the
    // pointer's current place and button state from the window system instead of p.
    void handleMouse(Mouse message, QPoint p, bool leftDown);

    ScrollInfo scrollInfo() const;
    ScrollBarLayout scrollLayout() const;
    ScrollZone hoverZone() const { return hover_; }
    ScrollZone pressedZone() const { return pressed_; }
    int look() const { return look_; }
    bool repeatPending() const { return repeat_.isActive(); }
    const QImage& sprite() const { return sprite_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void step(ScrollZone zone);
    void drawZone(QPainter& painter, const ScrollBarLayout& layout, ScrollZone zone);

    QImage sprite_;
    QTimer repeat_;
    ScrollZone hover_ = szNone;
    ScrollZone pressed_ = szNone;
    int look_ = slNormal;
    int dragStartCoordinate_ = 0;
    int dragStartPosition_ = 0;
    bool dragged_ = false;  // the thumb was pressed: a release ends a drag
};

}  // namespace z472
