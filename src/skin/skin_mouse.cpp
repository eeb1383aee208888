#include "skin/skin_mouse.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "skin/skin_draw.h"
#include "skin/skin_form.h"
#include "skin/skin_hint.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"

namespace z472 {
namespace {

// Click handlers may free the skin. Its hover timer dies with it, so a guard on the timer
// tells whether the skin still exists without touching it.
class SkinLiveness {
public:
    explicit SkinLiveness(const TSkin* skin)
        : timer_(skin->HoverTimer.get()), watched_(skin->HoverTimer != nullptr) {}
    bool alive() const { return !watched_ || !timer_.isNull(); }

private:
    QPointer<QTimer> timer_;
    bool watched_;
};

// Calls the form's handler with the click-handler count raised. The handler is called
// through a copy: it may replace OnClick or free the skin while it runs.
void CallClickHandler(TSkin* skin, TSkinButton* button) {
    const SkinClickHandler handler = skin->OnClick;
    if (!handler) return;
    ClickHandlerScope scope;
    handler(skin, button);
}

// ---- The selection band overlay -----------------------------------------------------------

// The band is drawn over the image control, not into the composed picture: a transparent
// child that lets every mouse event through.
class SelectionBandOverlay : public QWidget {
public:
    explicit SelectionBandOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("z472SelectionBand"));
    }
    void setBand(const QRect& band) {
        band_ = band;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band_);
    }

private:
    QRect band_;
};

SelectionBandOverlay* BandOverlay(TSkin* skin, bool create) {
    if (!skin->ImageControl) return nullptr;
    auto* overlay = skin->ImageControl->findChild<SelectionBandOverlay*>(
        QStringLiteral("z472SelectionBand"), Qt::FindDirectChildrenOnly);
    if (!overlay && create) {
        overlay = new SelectionBandOverlay(skin->ImageControl);
        // An image control the form keeps outlives the skin: the band goes with the skin.
        if (skin->HoverTimer)
            QObject::connect(skin->HoverTimer.get(), &QObject::destroyed, overlay,
                             &QObject::deleteLater);
    }
    return overlay;
}

void ShowBand(TSkin* skin, const SkinRect& band) {
    SelectionBandOverlay* overlay = BandOverlay(skin, true);
    if (!overlay) return;
    overlay->setGeometry(skin->ImageControl->rect());
    overlay->setBand(QRect(band.left, band.top, band.width(), band.height()));
    overlay->raise();
    overlay->show();
}

void HideBand(TSkin* skin) {
    if (SelectionBandOverlay* overlay = BandOverlay(skin, false)) overlay->hide();
}

// The band between DragOrigin and the cursor in picture coordinates, kept one pixel inside
// the picture.
SkinRect BandRect(const TSkin* skin) {
    const QPoint a = skin->ImageControl->mapFromGlobal(skin->DragOrigin);
    const QPoint b = skin->ImageControl->mapFromGlobal(QCursor::pos());
    SkinRect band{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                  std::max(a.y(), b.y())};
    band.left = std::max(band.left, 1);
    band.top = std::max(band.top, 1);
    band.right = std::min(band.right, skin->ComposedImage.width() - 1);
    band.bottom = std::min(band.bottom, skin->ComposedImage.height() - 1);
    return band;
}

// ---- Tracking -----------------------------------------------------------------------------

QPoint Centre(const SkinRect& r) {
    return QPoint(r.left + r.width() / 2, r.top + r.height() / 2);
}

bool TrackPart(TSkinButton& b, ButtonPart& p, int x, int y, bool leftDown, bool active) {
    const bool isMain = &p == &b.Main;
    if (b.CapturedPart && !isMain && &p != b.CapturedPart) return false;
    bool changed = false;
    if (active && b.Visible && (EffectivelyEnabled(b) || b.Truncated) && HitTest(b, p.Rect, x, y)) {
        if (!p.Hover) {
            p.Hover = true;
            changed = true;
        }
        if (p.Pressed) {
            if (!leftDown && p.Captured) {
                p.Captured = false;
                p.Pressed = false;
                p.ClickPending = true;
                changed = true;
            }
        } else if (leftDown && b.Enabled && (!b.Once || b.OnceEnabled)) {
            p.Pressed = true;
            p.Captured = true;
            changed = true;
        }
    } else {
        if (p.Pressed || p.Hover) {
            p.Pressed = false;
            p.Hover = false;
            changed = true;
        }
        if (!active || !leftDown) p.Captured = false;
    }
    if (!isMain) {
        if (b.CapturedPart == &p && !p.Captured) b.CapturedPart = nullptr;
        if (!b.CapturedPart && p.Captured) b.CapturedPart = &p;
    }
    return changed;
}

// A slider: the main part, then the thumb (which follows the pointer while it is dragged),
// then the track, which a press on the thumb never presses.
bool TrackSlider(TSkinButton& b, int x, int y, bool leftDown, bool active) {
    const bool dragging = b.Thumb.Captured;
    const bool held = active && leftDown;
    bool changed = false;

    if (!dragging) {
        changed |= TrackPart(b, b.Main, x, y, leftDown, active);
    } else if (held) {
        b.Main.Captured = true;
        b.Main.ClickPending = b.ThumbMoved();
    } else {
        // The drag ends wherever the button is released.
        const QPoint c = Centre(b.Main.Rect);
        changed |= TrackPart(b, b.Main, c.x(), c.y(), leftDown, active);
    }

    bool thumbChanged = false;
    QPoint thumbAt(x, y);
    if (dragging) {
        // Only an active window's events carry a real pointer position (a hover reset
        // sends (0, 0)); the thumb keeps its place otherwise.
        if (active && b.Visible && EffectivelyEnabled(b)) {
            MoveSliderThumbTo(b, x, y);
            // The value is only compared here; the dispatch takes it and fires the click.
            if (SliderValueAt(b, x, y) != b.SliderValue) b.ThumbMoved() = true;
            if (held) {
                b.Main.Captured = true;
                b.Main.ClickPending = b.ThumbMoved();
                thumbChanged = true;  // the slider redraws on every move
            }
        }
        if (!held) {
            thumbAt = Centre(b.Thumb.Rect);
            // A thumb dragged off its own rectangle is no longer pressed; the release still
            // ends its drag.
            b.Thumb.Pressed = true;
        }
    }
    thumbChanged |= TrackPart(b, b.Thumb, thumbAt.x(), thumbAt.y(), leftDown, active);
    if (dragging && !b.Thumb.Captured && !b.ThumbMoved()) {
        // The drag ended without a new value to take (window deactivated, hover reset):
        // the thumb goes back to the place of the value.
        PlaceSliderThumb(b);
        thumbChanged = true;
    }

    if (thumbChanged)
        changed |= TrackPart(b, b.Track, x, y, false, false);
    else
        changed |= TrackPart(b, b.Track, x, y, leftDown, active);
    return changed || thumbChanged;
}

// ---- Cursor and hint ------------------------------------------------------------------------

void SetHandCursor(TSkin* skin, bool hand) {
    TSkinImage* image = skin->ImageControl;
    if (!image) return;
    const bool showsHand =
        image->testAttribute(Qt::WA_SetCursor) && image->cursor().shape() == Qt::PointingHandCursor;
    if (hand && !showsHand)
        image->setCursor(Qt::PointingHandCursor);
    else if (!hand && image->testAttribute(Qt::WA_SetCursor))
        image->unsetCursor();
}

bool AnyButtonHot(const TSkin* skin) {
    return std::any_of(skin->Buttons.begin(), skin->Buttons.end(),
                       [](const auto& b) { return IsHot(*b); });
}

void DecideHint(TSkin* skin, const TSkinButton& b) {
    const ButtonPart& m = b.Main;
    QString text;
    if (m.Hover && !m.Pressed && !m.Captured && !m.ClickPending &&
        (b.ShowHint || (b.HintWhenTruncated && b.Truncated)))
        text = b.ShowHint ? (b.CaptionAsHint ? b.Caption : b.Hint) : b.Caption;
    if (text.isEmpty() || IsBalloonHintShowing() || !skin->Form || !skin->ImageControl) {
        HideBalloonHint();
        return;
    }
    QWidget* form = skin->Form;
    const QPoint image = form->mapFromGlobal(skin->ImageControl->mapToGlobal(QPoint(0, 0)));
    const SkinRect& r = m.Rect;
    int x = image.x() + r.left + r.width() / 2;
    int y = image.y() + r.top;
    const QScreen* screen = form->screen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    const int formTop = form->mapToGlobal(QPoint(0, 0)).y();
    // Near the top of the screen the balloon opens downward from the button's bottom.
    const bool openDown = std::int64_t{formTop} + y < screenHeight / 8;
    if (openDown) y = image.y() + r.bottom;
    ShowBalloonHint(form, QPoint(x, y), openDown, text);
}

// ---- Hover watch ------------------------------------------------------------------------------

void StartHoverWatch(TSkin* skin) {
    // The watch stops at its first tick without an image control or form: never start it.
    if (skin->HoverTimer && skin->ImageControl && skin->Form)
        RestartTimer(skin->HoverTimer.get(), true);
}

void HoverWatchTick(TSkin* skin) {
    if (!skin->ImageControl || !skin->Form) {
        skin->HoverTimer->stop();
        return;
    }
    if (IsKeyDown(Qt::LeftButton)) return;
    const QPoint cursor = QCursor::pos();
    QWidget* window = skin->Form->window();
    QWidget* under = QApplication::widgetAt(cursor);
    const bool overImage = under == skin->ImageControl.data() && under->window() == window;
    if (overImage && skin->ImageControl->windowActive()) return;
    const SkinLiveness liveness(skin);
    MouseUpdate(skin, 0, 0, false, false);
    if (liveness.alive()) skin->HoverTimer->stop();
}

// ---- Dragging ---------------------------------------------------------------------------------

void NotifyRestartPolling(TSkin* skin) {
    QPointer<QWidget> form = skin->Form;
    if (!form || !dynamic_cast<TSkinFormEvents*>(form.data())) return;
    // Posted: the skin does not wait for the form.
    QMetaObject::invokeMethod(
        form.data(),
        [form] {
            if (auto* events = dynamic_cast<TSkinFormEvents*>(form.data()))
                events->SkinRestartPolling();
        },
        Qt::QueuedConnection);
}

void DragForm(TSkin* skin) {
    const QPoint cursor = QCursor::pos();
    if (cursor != skin->DragOrigin && skin->BackgroundDrag && skin->Form) {
        QWidget* window = skin->Form->window();
        window->move(window->pos() + (cursor - skin->DragOrigin));
        NotifyRestartPolling(skin);
    }
    skin->DragOrigin = cursor;
}

void UpdateSelectionBand(TSkin* skin) {
    if (!skin->SelectionEnabled || !skin->ImageControl) return;
    const bool ctrl = IsKeyDown(Qt::Key_Control);
    const SkinRect band = BandRect(skin);
    for (const auto& button : skin->Buttons) {
        TSkinButton* b = button.get();
        if (!EffectivelyEnabled(*b)) continue;
        const bool wasChecked = b->Checked;
        bool covered = SelectionBandCovers(band, b->Main.Rect);
        // A checked button the band reaches shows what the band will make of it: still
        // selected (hovered) without Ctrl, flipped to unselected with Ctrl.
        const bool showUnchecked = wasChecked && covered;
        if (showUnchecked && ctrl) covered = false;
        const SkinRect& r = b->Main.Rect;
        const bool changed = covered ? TrackMouse(skin, b, r.left, r.top, false, true)
                                     : TrackMouse(skin, b, -1, -1, false, true);
        if (wasChecked) {
            // Its look depends on the band and on Ctrl, which change without a state
            // change of the button: always drawn.
            b->Checked = !showUnchecked;
            DrawButton(skin, b);
            b->Checked = wasChecked;
        } else if (changed) {
            DrawButton(skin, b);
        }
    }
    Present(skin, true);
    ShowBand(skin, band);
}

void FinishSelectionBand(TSkin* skin) {
    HideBand(skin);
    if (!skin->SelectionEnabled || !skin->ImageControl) return;
    const bool ctrl = IsKeyDown(Qt::Key_Control);
    const SkinRect band = BandRect(skin);
    for (const auto& button : skin->Buttons) {
        TSkinButton* b = button.get();
        if (!EffectivelyEnabled(*b)) continue;
        TrackMouse(skin, b, -1, -1, false, false);
        if (SelectionBandCovers(band, b->Main.Rect))
            b->Checked = ctrl ? !b->Checked : true;
        else if (!ctrl)
            b->Checked = false;
        DrawButton(skin, b);
    }
    Present(skin, true);
    CallClickHandler(skin, nullptr);
}

// ---- Click dispatch ---------------------------------------------------------------------------

// Applies a completed click to the button's kind; returns whether it fires.
bool ApplyClick(TSkin* skin, TSkinButton* b, int x, int y, bool leftDown, bool active) {
    switch (b->Kind) {
        case bkToggle:
            if (b->Group < 0) {
                SetButtonChecked(skin, b, !b->Checked);
                return true;
            } else {
                const bool fires = !b->Checked;
                SetButtonChecked(skin, b, true);
                return fires;
            }
        case bkNumberBox: {
            const bool area = b->NumberArea.ClickPending;
            const bool up = b->UpArrow.ClickPending;
            const bool down = b->DownArrow.ClickPending;
            b->NumberArea.ClickPending = b->UpArrow.ClickPending = b->DownArrow.ClickPending =
                false;
            if (area) return true;
            const std::int64_t value = b->NumberValue;
            if (up && value + 1 <= b->NumberMax) {
                SetNumberValue(*b, b->NumberValue + 1, QString());
                return true;
            }
            if (down && value - 1 >= b->NumberMin) {
                SetNumberValue(*b, b->NumberValue - 1, QString());
                return true;
            }
            return false;
        }
        case bkSlider: {
            const bool moved = b->ThumbMoved();
            const bool trackClick = b->Track.ClickPending;
            if (!moved && !trackClick) return false;
            b->ThumbMoved() = false;
            b->Track.ClickPending = false;
            const bool fires = SetSliderValueFromPoint(*b, x, y);
            if (moved && (!leftDown || !active)) {
                // The drag is over: the thumb snaps to the place of the value.
                PlaceSliderThumb(*b);
                DrawButton(skin, b);
            }
            return fires;
        }
        case bkProgress:
            return false;
        default:  // push buttons, swatches, tint zones, image frames
            return true;
    }
}

// Step 6 of the mouse update. Returns whether a handler was called; stops at once when a
// handler freed the skin (then !liveness.alive()).
bool DispatchClicks(TSkin* skin, int x, int y, bool leftDown, bool active,
                    const SkinLiveness& liveness) {
    bool called = false;
    for (std::size_t i = 0; i < skin->Buttons.size(); ++i) {
        TSkinButton* b = skin->Buttons[i].get();
        if (!b->Main.ClickPending) continue;
        b->Main.ClickPending = false;
        if (!EffectivelyEnabled(*b)) continue;
        if (!ApplyClick(skin, b, x, y, leftDown, active)) continue;
        DrawButton(skin, b);
        if (!skin->OnClick) continue;
        // A handler that opens a modal window: a press seen before the next release must
        // not press a button.
        if (!active || !leftDown) skin->IgnoreUntilRelease = !leftDown;
        if (b->Once) {
            b->OnceEnabled = false;
            DrawButton(skin, b);
            Present(skin, false);
        }
        CallClickHandler(skin, b);
        if (!liveness.alive()) return true;
        // The release that completed this click has been seen. A button held now went
        // down during the handler (in a window it opened) and is ignored until released;
        // a press after the handler is a new click (quick clicks on a number box arrow
        // without a move between them all count).
        if (!active || !leftDown) skin->IgnoreUntilRelease = IsKeyDown(Qt::LeftButton);
        if (b->Once) {
            b->OnceEnabled = true;
            DrawButton(skin, b);
            Present(skin, false);
        }
        called = true;
    }
    // Buttons drawn without a handler (or after it) reach the screen now.
    Present(skin, false);
    return called;
}

}  // namespace

bool SelectionBandCovers(const SkinRect& band, const SkinRect& r) {
    const int halfWidth = (r.right - r.left) / 2;
    const int halfHeight = (r.bottom - r.top) / 2;
    return !(r.left < band.left && r.left + halfWidth < band.left) &&
           !(band.right < r.right && band.right < r.right - halfWidth) &&
           !(r.top < band.top && r.top + halfHeight < band.top) &&
           !(band.bottom < r.bottom && band.bottom < r.bottom - halfHeight);
}

bool TrackMouse(TSkin* /*skin*/, TSkinButton* b, int x, int y, bool leftDown, bool active) {
    if (!b) return false;
    bool changed = false;
    switch (b->Kind) {
        case bkSlider:
            changed = TrackSlider(*b, x, y, leftDown, active);
            break;
        case bkNumberBox:
            changed = TrackPart(*b, b->Main, x, y, leftDown, active);
            changed |= TrackPart(*b, b->NumberArea, x, y, leftDown, active);
            changed |= TrackPart(*b, b->UpArrow, x, y, leftDown, active);
            changed |= TrackPart(*b, b->DownArrow, x, y, leftDown, active);
            break;
        default:
            changed = TrackPart(*b, b->Main, x, y, leftDown, active);
            break;
    }
    b->Changed = changed;
    return changed;
}

void MouseUpdate(TSkin* skin, int x, int y, bool leftDown, bool active) {
    if (!skin) return;
    // 1. After a click handler, a press is ignored until the button was seen released.
    if (!leftDown)
        skin->IgnoreUntilRelease = false;
    else if (skin->IgnoreUntilRelease)
        leftDown = false;

    // 2. A background drag moves the form or draws the band, and nothing else.
    if (skin->Dragging) {
        if (!active || !leftDown) {
            skin->Dragging = false;
            if (skin->SelectionMode) FinishSelectionBand(skin);
        } else if (skin->SelectionMode) {
            UpdateSelectionBand(skin);
        } else {
            DragForm(skin);
        }
        return;
    }

    bool changed = false;
    if (TSkinButton* captured = skin->CapturedButton) {
        // 3. Only the button that holds the mouse is tracked.
        if (TrackMouse(skin, captured, x, y, leftDown, active)) {
            SetHandCursor(skin, IsHot(*captured));
            DrawButton(skin, captured);
        }
        if (!captured->Main.Captured) {
            skin->CapturedButton = nullptr;
            changed = true;
        }
    } else {
        // 4. Every button; those that lost the pointer are drawn first, so the balloon of
        // the one that gained it is not hidden again.
        for (const auto& button : skin->Buttons) {
            TSkinButton* b = button.get();
            if (TrackMouse(skin, b, x, y, leftDown, active) && !b->Main.Hover) {
                b->Changed = false;
                DrawButton(skin, b);
                HideBalloonHint();
                changed = true;
            }
            if (!skin->CapturedButton && b->Main.Captured) skin->CapturedButton = b;
        }
        for (const auto& button : skin->Buttons) {
            TSkinButton* b = button.get();
            if (!b->Changed) continue;
            b->Changed = false;
            DrawButton(skin, b);
            DecideHint(skin, *b);
            changed = true;
        }
        SetHandCursor(skin, AnyButtonHot(skin));
        if (skin->BackgroundDrag && active && leftDown && !skin->CapturedButton) {
            skin->DragOrigin = QCursor::pos();
            skin->Dragging = true;
            changed = true;
        }
    }

    // 5. One copy to the screen for everything drawn above.
    Present(skin, false);

    // 6. Clicks.
    const SkinLiveness liveness(skin);
    if (DispatchClicks(skin, x, y, leftDown, active, liveness)) changed = true;
    if (!liveness.alive()) return;

    // 7.
    if (changed) StartHoverWatch(skin);
}

void AttachMouseHandling(TSkin* skin) {
    if (!skin) return;
    StartKeyStateTracking();
    if (QTimer* timer = skin->HoverTimer.get())
        QObject::connect(timer, &QTimer::timeout, timer, [skin] { HoverWatchTick(skin); });
    if (skin->ImageControl)
        skin->ImageControl->setMouseHook([skin](int x, int y, bool leftDown, bool active) {
            MouseUpdate(skin, x, y, leftDown, active);
        });
}

void ClickButton(TSkin* skin, std::string_view name) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    CallClickHandler(skin, b);
}

void ResetHover(TSkin* skin) {
    MouseUpdate(skin, 0, 0, false, false);
}

}  // namespace z472
