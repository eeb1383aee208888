/*
 * Replaces a scroll area's two scroll bars with sprite-drawn bars and keeps count of which scroll
 * areas carry them. One shared record holds the sprite path, the loaded sprite and the number of
 * live attachments. The first attach loads the sprite, and each attachment is a named direct child
 * QObject whose constructor and destructor move the count, so the last one to go drops the sprite.
 * TSkinScrollBar sends every mouse event and its single-shot repeat timer through handleMouse.
 * handleMouse rebuilds the layout from the slider state, sets the hover zone, pressed zone and
 * look, steps or drags, and repaints only when hover or look changed.
 */
#include "skin/skin_scroll_bar.h"

#include <algorithm>
#include <cstdint>

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "skin/skin_picture.h"
#include "skin/ui_helpers.h"

namespace z472 {
namespace {

// AttachmentOf finds an attachment by this object name among the list box's direct children, so
// the constructor and the lookup must use the same string.
constexpr const char* kAttachmentName = "z472SkinScrollBarAttachment";

// The shared state of all attachments.
struct ScrollBarShared {
    std::string path;
    QImage sprite;  // loaded while at least one list box is attached
    // The destructor resets this to zero whenever it would fall to zero or below.
    int attached = 0;
};

// A function-local static, built on first use and shared by every attachment and every call here.
ScrollBarShared& Shared() {
    static ScrollBarShared shared;
    return shared;
}

// Letter case is ignored: "Skin.BMP" gives the tail ".BMP", lowered to ".bmp", so true; a path
// shorter than four characters is false.
bool EndsWithBmp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".bmp";
}

// The square between the two bars, in the track's look.
class ScrollCorner : public QWidget {
public:
    // The corner holds its own image, so it still paints after the shared sprite is cleared.
    ScrollCorner(QImage sprite, QWidget* parent) : QWidget(parent), sprite_(std::move(sprite)) {
        // drawImage fills the whole rectangle, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The vertical track cell in its normal look is stretched over the whole corner square.
        painter.drawImage(rect(), sprite_, ScrollSpriteCell(szTrackBefore, true, slNormal));
    }

private:
    QImage sprite_;
};

// Lives as a child of the attached list box: it marks the list box as attached and counts
// it, and lets go of the count when the list box is destroyed or detached.
class ScrollBarAttachment : public QObject {
public:
    // Parented to the list box, so it is destroyed with it, and its destructor then lowers the
    // count.
    explicit ScrollBarAttachment(QAbstractScrollArea* listBox) : QObject(listBox) {
        setObjectName(QString::fromLatin1(kAttachmentName));
        ++Shared().attached;
    }
    // When the count reaches zero the shared sprite is dropped, so the next attachment reloads it
    // from whatever path is set then.
    ~ScrollBarAttachment() override {
        ScrollBarShared& shared = Shared();
        if (--shared.attached <= 0) {
            shared.attached = 0;
            shared.sprite = QImage();
        }
    }
    // A QPointer turns null if the corner is deleted elsewhere, so Detach deletes only a corner
    // that still exists.
    QPointer<QWidget> corner;  // the corner widget the attachment set, if any
};

ScrollBarAttachment* AttachmentOf(const QAbstractScrollArea* listBox) {
    // A null list box has no attachment.
    if (!listBox) return nullptr;
    return listBox->findChild<ScrollBarAttachment*>(QString::fromLatin1(kAttachmentName),
                                                    Qt::FindDirectChildrenOnly);
}

// Replaces a bar keeping its range, steps, value and orientation.
template <typename Bar>
void ReplaceBar(QAbstractScrollArea* listBox, Qt::Orientation orientation, Bar* bar) {
    // The values are read from the bar currently installed, whether plain or skinned.
    QScrollBar* old =
        orientation == Qt::Vertical ? listBox->verticalScrollBar() : listBox->horizontalScrollBar();
    // The range goes in before the value; otherwise the value would be clamped to the new bar's
    // default range.
    bar->setRange(old->minimum(), old->maximum());
    bar->setSingleStep(old->singleStep());
    bar->setPageStep(old->pageStep());
    bar->setValue(old->value());
    // The list box moves the old bar's settings over and deletes it.
    if (orientation == Qt::Vertical)
        listBox->setVerticalScrollBar(bar);
    else
        listBox->setHorizontalScrollBar(bar);
}

}  // namespace

void SetScrollBarPicture(const std::string& path) {
    // Only stored. It takes effect the next time the sprite is loaded, that is, when no list box
    // is attached.
    Shared().path = path;
}

QImage LoadScrollBarSprite(const std::string& path) {
    // The result is empty for a wrong extension, a picture that does not load, or one smaller than
    // kScrollSpriteWidth x kScrollSpriteHeight.
    if (!EndsWithBmp(path)) return {};
    QImage sprite = LoadSkinPicture(path);
    if (sprite.width() < kScrollSpriteWidth || sprite.height() < kScrollSpriteHeight) return {};
    return sprite;
}

bool AttachSkinScrollBar(QAbstractScrollArea* listBox) {
    if (!listBox) return false;
    // An already attached list box returns true without its bars being replaced again.
    if (AttachmentOf(listBox)) return true;
    ScrollBarShared& shared = Shared();
    // The sprite is loaded only when none is held. A failed load returns false with the list box
    // untouched and nothing counted.
    if (shared.sprite.isNull()) {
        shared.sprite = LoadScrollBarSprite(shared.path);
        if (shared.sprite.isNull()) return false;
    }
    // The attachment marks the list box, so a second call returns at the check above.
    auto* attachment = new ScrollBarAttachment(listBox);
    // Each new bar is given the shared sprite, and ReplaceBar carries over the current range,
    // steps and value.
    ReplaceBar(listBox, Qt::Vertical, new TSkinScrollBar(Qt::Vertical, shared.sprite));
    ReplaceBar(listBox, Qt::Horizontal, new TSkinScrollBar(Qt::Horizontal, shared.sprite));
    // A corner widget the list box already has is left in place. Only a corner made here is
    // recorded, so Detach removes only its own.
    if (!listBox->cornerWidget()) {
        auto* corner = new ScrollCorner(shared.sprite, listBox);
        listBox->setCornerWidget(corner);
        attachment->corner = corner;
    }
    return true;
}

void DetachSkinScrollBar(QAbstractScrollArea* listBox) {
    ScrollBarAttachment* attachment = AttachmentOf(listBox);
    if (!attachment) return;
    // Plain bars take over the skinned bars' range, steps and value.
    ReplaceBar(listBox, Qt::Vertical, new QScrollBar(Qt::Vertical));
    ReplaceBar(listBox, Qt::Horizontal, new QScrollBar(Qt::Horizontal));
    // The corner is removed only while it is still the one installed here; a corner set since then
    // is not touched.
    if (attachment->corner && listBox->cornerWidget() == attachment->corner) {
        listBox->setCornerWidget(nullptr);
        delete attachment->corner;
    }
    // The destructor lowers the count and may release the sprite.
    delete attachment;
}

bool IsSkinScrollBarAttached(const QAbstractScrollArea* listBox) {
    return AttachmentOf(listBox) != nullptr;
}

int AttachedSkinScrollBarCount() {
    return Shared().attached;
}

// ---- TSkinScrollBar ---------------------------------------------------------------------------

TSkinScrollBar::TSkinScrollBar(Qt::Orientation orientation, QImage sprite, QWidget* parent)
    : QScrollBar(orientation, parent), sprite_(std::move(sprite)) {
    // Moves without a held button drive the hover looks.
    setMouseTracking(true);
    // The five zones tile the bar's full length, so each paint covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks on the bar do not take keyboard focus away from the list.
    setFocusPolicy(Qt::NoFocus);
    // Single-shot and re-armed by handleMouse after the press and after each repeat, so repeats
    // continue only while the left button stays down.
    repeat_.setSingleShot(true);
    repeat_.setInterval(kScrollRepeatMs);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        repeat_.stop();
        if (IsKeyDown(Qt::LeftButton)) handleMouse(Mouse::Repeat, QPoint(), true);
    });
}

QSize TSkinScrollBar::sizeHint() const {
    // Along the bar: two arrows plus the minimum thumb; across it: kScrollBarExtent.
    const int along = 2 * kScrollArrowLength + kMinScrollThumb;
    return orientation() == Qt::Vertical ? QSize(kScrollBarExtent, along)
                                         : QSize(along, kScrollBarExtent);
}

QSize TSkinScrollBar::minimumSizeHint() const {
    return sizeHint();
}

ScrollInfo TSkinScrollBar::scrollInfo() const {
    // sliderPosition is passed as trackPos, so the layout follows the thumb during a drag before
    // the value changes.
    return FromSliderRange(minimum(), maximum(), pageStep(), value(), sliderPosition());
}

ScrollBarLayout TSkinScrollBar::scrollLayout() const {
    return LayOutScrollBar(size(), orientation() == Qt::Vertical, kScrollArrowLength, scrollInfo());
}

// An arrow steps one line and the track steps one page; any other zone does nothing.
void TSkinScrollBar::step(ScrollZone zone) {
    SliderAction action = SliderNoAction;
    int delta = 0;
    switch (zone) {
        case szFirstArrow:
            action = SliderSingleStepSub, delta = -singleStep();
            break;
        case szTrackBefore:
            action = SliderPageStepSub, delta = -pageStep();
            break;
        case szTrackAfter:
            action = SliderPageStepAdd, delta = pageStep();
            break;
        case szSecondArrow:
            action = SliderSingleStepAdd, delta = singleStep();
            break;
        default:
            return;
    }
    // Computed in 64 bits so the sum cannot overflow, and the action fires only if it would move.
    // With min 0, max 100, position 95 and page 10, the target 105 clamps to 100, which differs
    // from 95, so a page step is triggered.
    const std::int64_t target =
        std::clamp<std::int64_t>(std::int64_t{sliderPosition()} + delta, minimum(), maximum());
    if (target != sliderPosition()) triggerAction(action);
}

void TSkinScrollBar::handleMouse(Mouse message, QPoint p, bool leftDown) {
    // Kept so that a repaint happens only when the hover zone or the look changes.
    const ScrollZone oldHover = hover_;
    const int oldLook = look_;
    // Leaving clears hover, pressed zone and look together.
    if (message == Mouse::Leave) {
        hover_ = szNone;
        pressed_ = szNone;
        look_ = slNormal;
        if (hover_ != oldHover || look_ != oldLook) update();
        return;
    }
    if (message == Mouse::Repeat) {
        // A Repeat has no event, so the pointer and the button are read from the window system.
        p = mapFromGlobal(QCursor::pos());
        leftDown = IsKeyDown(Qt::LeftButton);
    }
    const ScrollBarLayout layout = scrollLayout();
    // The hover zone comes from a fresh layout because a step may have moved the thumb since the
    // last message.
    hover_ = HitScrollZone(layout, p);
    // The pressed zone is set only by a Press and lasts until Release or Leave.
    if (message == Mouse::Press) pressed_ = hover_;
    look_ = ScrollLookOf(hover_, pressed_, leftDown);
    if (hover_ != oldHover || look_ != oldLook) update();

    // Moves with nothing pressed stop here, after the hover look has been updated.
    if (pressed_ == szNone) return;
    if (message == Mouse::Move || message == Mouse::Press || message == Mouse::Repeat) {
        if (pressed_ == szThumb) {
            const int along = AlongBar(layout, p);
            if (message == Mouse::Press) {
                // The drag is anchored at the press, so each move computes its position from the
                // start and errors do not build up.
                dragStartCoordinate_ = along;
                dragStartPosition_ = sliderPosition();
                dragged_ = true;
                setSliderDown(true);
            }
            // Within the slack around the bar, a new position is set only when the pointer has
            // moved from the press coordinate.
            if (InDragArea(layout, p)) {
                if (along != dragStartCoordinate_)
                    setSliderPosition(DragPosition(layout, scrollInfo(), dragStartCoordinate_,
                                                   dragStartPosition_, along));
            } else {
                // Too far from the bar: the thumb springs back to where the drag began.
                setSliderPosition(dragStartPosition_);
            }
        } else if (look_ == slPressed && message != Mouse::Move) {
            // A step happens only while the pointer is on the pressed zone with the button down,
            // and never on a move. Off the zone, repeats keep re-arming without stepping, so
            // coming back to the zone resumes stepping.
            step(pressed_);
        }
        // The press and each repeat re-arm the timer, so steps come every kScrollRepeatMs.
        if (message != Mouse::Move) repeat_.start();
    }
    if (message == Mouse::Release) {
        repeat_.stop();
        if (dragged_) {
            dragged_ = false;
            // At the end of a drag, the value takes the slider position where the thumb was left.
            setValue(sliderPosition());
        }
        if (isSliderDown()) setSliderDown(false);
        pressed_ = szNone;
        // With nothing pressed the look becomes hover when the pointer is over a zone, otherwise
        // normal.
        look_ = ScrollLookOf(hover_, pressed_, leftDown);
        if (look_ != oldLook) update();
    }
}

void TSkinScrollBar::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so the event goes on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    handleMouse(Mouse::Press, event->position().toPoint(), true);
}

void TSkinScrollBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Each click of a double click steps again.
    mousePressEvent(event);  // a double click is one more press
}

void TSkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // leftDown is whether the left button is held during the move.
    handleMouse(Mouse::Move, event->position().toPoint(), (event->buttons() & Qt::LeftButton) != 0);
}

void TSkinScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    handleMouse(Mouse::Release, event->position().toPoint(), false);
}

void TSkinScrollBar::leaveEvent(QEvent* event) {
    // The mouse state is cleared before the base class handles the leave.
    handleMouse(Mouse::Leave, QPoint(), false);
    QScrollBar::leaveEvent(event);
}

void TSkinScrollBar::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event stops it from reaching the list box, so no menu appears.
    event->accept();  // the skinned bars have no menu of their own
}

void TSkinScrollBar::drawZone(QPainter& painter, const ScrollBarLayout& layout, ScrollZone zone) {
    // Empty zones are skipped, for example the track before a thumb that sits at the start.
    const QRect target = layout.zoneRect(zone);
    if (target.isEmpty()) return;
    // Only the hovered zone shows the current look; every other zone is drawn normal.
    const QRect cell = ScrollSpriteCell(zone, layout.vertical, zone == hover_ ? look_ : slNormal);
    const int along = layout.vertical ? target.height() : target.width();
    // Thumbs no longer than kThumbSliceThreshold, and every other zone, stretch the whole cell.
    if (zone != szThumb || along <= kThumbSliceThreshold) {
        painter.drawImage(target, sprite_, cell);
        return;
    }
    // A long thumb: its rounded ends as drawn, the middle of the cell stretched between them.
    const int end = kThumbEnd;
    const int middle = kScrollSpriteCell - 2 * end;
    if (layout.vertical) {
        const int x = target.x(), w = target.width(), y = target.y(), h = target.height();
        painter.drawImage(QRect(x, y, w, end), sprite_,
                          QRect(cell.x(), cell.y(), cell.width(), end));
        // Only the middle is stretched, to h - 2 * end, so the two ends keep their drawn shape.
        painter.drawImage(QRect(x, y + end, w, h - 2 * end), sprite_,
                          QRect(cell.x(), cell.y() + end, cell.width(), middle));
        painter.drawImage(QRect(x, y + h - end, w, end), sprite_,
                          QRect(cell.x(), cell.bottom() + 1 - end, cell.width(), end));
    } else {
        const int x = target.x(), w = target.width(), y = target.y(), h = target.height();
        painter.drawImage(QRect(x, y, end, h), sprite_,
                          QRect(cell.x(), cell.y(), end, cell.height()));
        painter.drawImage(QRect(x + end, y, w - 2 * end, h), sprite_,
                          QRect(cell.x() + end, cell.y(), middle, cell.height()));
        painter.drawImage(QRect(x + w - end, y, end, h), sprite_,
                          QRect(cell.right() + 1 - end, cell.y(), end, cell.height()));
    }
}

void TSkinScrollBar::paintEvent(QPaintEvent*) {
    // Without a sprite nothing is drawn.
    if (sprite_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ScrollBarLayout layout = scrollLayout();
    // The zones are drawn in order from the start of the bar to its end.
    for (ScrollZone zone : {szFirstArrow, szTrackBefore, szThumb, szTrackAfter, szSecondArrow})
        drawZone(painter, layout, zone);
}

}  // namespace z472
