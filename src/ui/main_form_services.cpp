/*
 * Supplies the main form's shared services: controls placed over skin items, popup menus, status
 * output, disabling and enabling the window, and colour pickers. Controls are made once into
 * capped registries of edits, timers, popups and pickers; their key filter, textChanged and
 * timeout signals come back through FindEdit and TimerTick, which look the sender up before
 * calling its handler. The constructor chains itself in front of MainFormState's UI-enabled
 * callback and the destructor puts the earlier one back. ShowPopupMenu prepares the items, shows
 * the menu at a skin item through PopupAtItem and runs the handler only after the menu has closed.
 */
#include "ui/main_form_services.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <QAbstractItemView>
#include <QColor>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "device/main_form_state.h"
#include "skin/centred_edit.h"
#include "skin/colour_field.h"
#include "skin/skin_caption.h"
#include "skin/skin_mouse.h"
#include "skin/skin_popup_menu.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"

namespace z472::ui {
namespace {

// Centred edits are the skin engine's, without selecting their text on entry.
QLineEdit* NewCentredEdit(QWidget* parent) {
    auto* edit = new TTntCenterEdit(parent);
    edit->setAutoSelect(false);
    return edit;
}

// Measures the items of the menus it is set on: at least the measured width, exactly the
// popup item height; separators keep their own size.
class PopupMeasureStyle : public QProxyStyle {
public:
    // Holds a pointer, so the width PopupAtItem writes before each popup reaches the style without
    // installing it again.
    explicit PopupMeasureStyle(const int* width) : width_(width) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type != CT_MenuItem) return s;
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || item->menuItemType == QStyleOptionMenuItem::Separator) return s;
        s.setWidth(std::max(s.width(), *width_));
        // Every non-separator item gets the fixed popup height, whatever its font would ask for.
        s.setHeight(MainFormServices::kPopupItemHeight);
        return s;
    }

private:
    const int* width_;
};

// Spin boxes, combo boxes and item views have inner widgets of their own; HideEditsBelow does not
// search inside them, so for example a combo box's own line edit stays as the combo box shows it.
bool IsComposite(const QWidget* w) {
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w);
}

void HideEditsBelow(QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Widgets that are windows of their own are not part of the form's surface and are skipped
        // with their children.
        if (!w || w->isWindow()) continue;
        if (IsEditLikeControl(w)) {
            w->hide();
            // Qt moves the focus off a hidden widget only when another one takes it; when
            // none does, the hidden edit would keep receiving the user's keys.
            QWidget* focus = w->window()->focusWidget();
            if (focus && (focus == w || w->isAncestorOf(focus))) focus->clearFocus();
        } else if (!IsComposite(w)) {
            // Plain containers are searched recursively, so edits at any depth are hidden.
            HideEditsBelow(w);
        }
    }
}

// The rectangle of a skin item on the control's parent: the item's text rectangle moved by
// the position of the skin's image.
QRect ItemRectOnParent(const TSkin& skin, const TSkinButton& b, const QWidget* control) {
    const QRect inImage(b.TextRect.left, b.TextRect.top, b.TextRect.width(), b.TextRect.height());
    const TSkinImage* image = skin.ImageControl;
    if (!image) return inImage;
    QWidget* parent = control->parentWidget();
    // Four cases: a sibling of the image adds the image's position; a parent above the image maps
    // through the widget tree; any other parent goes through global coordinates; without a parent
    // the global position itself is used.
    if (parent == image->parentWidget()) return inImage.translated(image->pos());
    if (parent && parent->isAncestorOf(image))
        return inImage.translated(image->mapTo(parent, QPoint(0, 0)));
    if (parent) return inImage.translated(parent->mapFromGlobal(image->mapToGlobal(QPoint(0, 0))));
    return inImage.translated(image->mapToGlobal(QPoint(0, 0)));
}

bool IsControlCharacter(QChar c) {
    // Includes the C0 range, such as backspace 0x08 and return 0x0D, and delete 0x7F.
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// The colour-channel repair: not a number or below 0 -> "0", 256 or more -> "255".
QString ClampedByteText(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    long long value = 0;
    // from_chars takes an optional minus but no plus sign: "300" gives "255", "-3" gives "0", "+5"
    // and "12a" give "0", and an overflowing "99999999999999999999" gives "255".
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || end != s.data() + s.size()) {
        // Digits too many for the number type are still a number of 256 or more.
        if (error == std::errc::result_out_of_range && end == s.data() + s.size())
            return s[0] == '-' ? QStringLiteral("0") : QStringLiteral("255");
        return QStringLiteral("0");
    }
    if (value < 0) return QStringLiteral("0");
    if (value >= 256) return QStringLiteral("255");
    // The original text is returned, not the trimmed one, so " 12 " keeps its spaces.
    return text;
}

template <typename Registry>
bool RegistryFull(const Registry& registry) {
    // A full registry makes the create call fail instead of growing.
    return static_cast<int>(registry.size()) >= MainFormServices::kRegistryCapacity;
}

}  // namespace

// kColourControlProperty marks the colour field and bar of CreateColourPicker, so they are hidden
// and coloured like edits.
bool IsEditLikeControl(const QWidget* control) {
    if (!control) return false;
    return qobject_cast<const QLineEdit*>(control) ||
           qobject_cast<const QAbstractItemView*>(control) ||
           control->property(kColourControlProperty).toBool();
}

void HideEditControls(QWidget* form) {
    if (form) HideEditsBelow(form);
}

MainFormServices::MainFormServices(QWidget* mainForm, device::MainFormState& state,
                                   MainFormHooks hooks)
    : mainForm_(mainForm), state_(state), hooks_(std::move(hooks)) {
    // The earlier callback is moved out first so it runs after ApplyUiEnabled and the destructor
    // can put it back.
    previousUiCallback_ = std::move(state_.onUiEnabledChanged);
    state_.onUiEnabledChanged = [this](bool enabled) {
        ApplyUiEnabled(enabled);
        if (previousUiCallback_) previousUiCallback_(enabled);
    };
    // Parented to the services object, so the style is freed with it.
    measureStyle_ = new PopupMeasureStyle(&measuredWidth_);
    measureStyle_->setParent(this);
}

MainFormServices::~MainFormServices() {
    state_.onUiEnabledChanged = std::move(previousUiCallback_);
    // A disable never followed by an enable would leave the wait cursor pushed; it is taken off
    // here.
    if (waitCursorShown_) QApplication::restoreOverrideCursor();
}

// ---- Placement ---------------------------------------------------------------------------

void MainFormServices::PlaceControl(const QRect& rect, QWidget* control, bool focus,
                                    SkinColour fontColour, SkinColour backColour) {
    if (!control) return;
    control->setGeometry(rect);
    QPalette palette = control->palette();
    // kNoColour leaves the palette's text colours as they were.
    if (fontColour != kNoColour) {
        const QColor colour = SkinColourToQColor(fontColour);
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::WindowText, colour);
    }
    // Only edit-like controls take a back colour; other controls keep their background.
    if (IsEditLikeControl(control) && backColour != kNoColour) {
        const QColor colour = SkinColourToQColor(backColour);
        palette.setColor(QPalette::Base, colour);
        palette.setColor(QPalette::Window, colour);
    }
    // The palette and font are set only when they differ, so placing an unchanged control again
    // sends it no change events.
    if (palette != control->palette()) control->setPalette(palette);
    QFont font = control->font();
    if (font.styleStrategy() != QFont::PreferAntialias) {
        font.setStyleStrategy(QFont::PreferAntialias);
        control->setFont(font);
    }
    // A colour bar lies along the longer side of its rectangle.
    if (control->property(kColourControlProperty).toBool() &&
        control->property("orientation").isValid()) {
        // e.g. 100 by 20 gives Horizontal and 20 by 100 Vertical; a square counts as horizontal.
        // Only controls that already have an orientation property are touched.
        const Qt::Orientation orientation =
            rect.width() >= rect.height() ? Qt::Horizontal : Qt::Vertical;
        control->setProperty("orientation", QVariant::fromValue(orientation));
    }
    control->show();
    control->raise();
    if (focus) FocusIfPossible(control);
}

bool MainFormServices::PlaceControlOnItem(TSkin* skin, std::string_view itemName, QWidget* control,
                                          bool focus, SkinColour fontColour,
                                          SkinColour backColour) {
    if (!control) return false;
    // A missing item hides the control, so it does not stay on screen in a place that no longer
    // belongs to any item.
    TSkinButton* b = FindButton(skin, itemName);
    if (!b) {
        control->hide();
        return false;
    }
    QRect rect = ItemRectOnParent(*skin, *b, control);
    const FontSpec& normal = b->Fonts[flNormal];
    // Unset colours fall back to the item's Normal font colour and its fill colour.
    if (fontColour == kNoColour) fontColour = normal.Colour;
    if (backColour == kNoColour) backColour = b->FillColour;
    SetButtonEnabled(skin, itemName, false);

    // The face comes from the main form when there is one, so all placed controls share its
    // family; the rest of the font comes from the item's Normal font.
    const QString face = mainForm_ ? mainForm_->font().family() : control->font().family();
    const QFont font = SkinFont(face, normal);
    if (control->font() != font) control->setFont(font);
    if (qobject_cast<QLineEdit*>(control)) {
        // One line of text, centred in the item; the same rounding as the skin's captions.
        const int h = QFontMetrics(font).height();
        // e.g. a 30-pixel item and a 17-pixel line: the top moves down by (30 - 17) / 2 = 6 and
        // the height becomes 17.
        rect.moveTop(rect.top() + (rect.height() - h) / 2);
        rect.setHeight(h);
        // A line edit always takes the item's Normal colour, even when the caller passed another.
        fontColour = normal.Colour;
    }
    PlaceControl(rect, control, focus, fontColour, backColour);
    return true;
}

bool MainFormServices::PlaceControlOnItemAtPixel(TSkin* skin, std::string_view itemName,
                                                 QWidget* control, int x, int y, bool focus) {
    const TSkinButton* b = FindButton(skin, itemName);
    SkinColour back = kNoColour;
    if (b) {
        // x and y count from the item's text rectangle; a point outside NormalImage leaves the
        // back colour unset, so the item's fill colour is used.
        const int px = b->TextRect.left + x;
        const int py = b->TextRect.top + y;
        if (skin->NormalImage.valid(px, py))
            back = RgbToSkinColour(skin->NormalImage.pixel(px, py));
    }
    return PlaceControlOnItem(skin, itemName, control, focus, kNoColour, back);
}

// ---- Control factory ---------------------------------------------------------------------

bool MainFormServices::CreatePopup(QMenu*& menu, QWidget* owner) {
    // An existing menu is kept as it is; the pointer is both input and output, as with the edits
    // and timers.
    if (menu) return true;
    if (RegistryFull(popups_)) return false;
    menu = new QMenu(owner ? owner : mainForm_.data());
    // Only leaf items act; a menu never tears off or keeps a sub-menu open on its own.
    menu->setTearOffEnabled(false);
    popups_.emplace_back(menu);
    return true;
}

bool MainFormServices::CreateEdit(std::vector<EditEntry>& registry, QLineEdit*& edit, bool centred,
                                  bool readOnly, QWidget* owner, EditKeyPressHandler onKeyPress,
                                  EditChangeHandler onChange, int maxLength, bool digitsOnly,
                                  bool clampToByte) {
    if (edit) return true;
    // Each colour picker makes three edits, so the picker registry holds three times as many.
    const int capacity = &registry == &pickerEdits_ ? 3 * kRegistryCapacity : kRegistryCapacity;
    if (static_cast<int>(registry.size()) >= capacity) return false;
    QWidget* parent = owner ? owner : mainForm_.data();
    QLineEdit* e = centred ? NewCentredEdit(parent) : new QLineEdit(parent);
    // Created hidden; PlaceControl shows it on an item.
    e->hide();
    e->setFrame(false);
    e->setReadOnly(readOnly);
    if (maxLength > 0) e->setMaxLength(maxLength);
    // The skin is the edit's frame: no default edit menu on a right click.
    e->setContextMenuPolicy(Qt::PreventContextMenu);
    if (digitsOnly) {
        // Pasted or composed text obeys the digit rule too.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    EditEntry entry;
    entry.edit = e;
    entry.onKeyPress = std::move(onKeyPress);
    entry.onChange = std::move(onChange);
    entry.digitsOnly = digitsOnly;
    entry.clampToByte = clampToByte;
    // The key filter and the textChanged connection are added only when there is something to
    // filter or watch.
    const bool filtersKeys = entry.onKeyPress || digitsOnly;
    const bool watchesChanges = entry.onChange || clampToByte;
    // The entry is in the registry before any event can arrive, so FindEdit already finds it for
    // the first key or change.
    registry.push_back(std::move(entry));
    if (filtersKeys) e->installEventFilter(this);
    if (watchesChanges)
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString&) { EditChanged(e); });
    edit = e;
    return true;
}

bool MainFormServices::CreateTextEdit(QLineEdit*& edit, bool readOnly, QWidget* owner,
                                      EditKeyPressHandler onKeyPress, EditChangeHandler onChange,
                                      int maxLength) {
    return CreateEdit(textEdits_, edit, false, readOnly, owner, std::move(onKeyPress),
                      std::move(onChange), maxLength, false, false);
}

bool MainFormServices::CreateCentredEdit(QLineEdit*& edit, bool readOnly, QWidget* owner,
                                         EditKeyPressHandler onKeyPress, EditChangeHandler onChange,
                                         int maxLength) {
    return CreateEdit(centredEdits_, edit, true, readOnly, owner, std::move(onKeyPress),
                      std::move(onChange), maxLength, false, false);
}

bool MainFormServices::CreateNumberEdit(QLineEdit*& edit, bool readOnly, QWidget* owner,
                                        EditChangeHandler onChange, int maxLength,
                                        bool clampToByte) {
    return CreateEdit(centredEdits_, edit, true, readOnly, owner, {}, std::move(onChange),
                      maxLength, true, clampToByte);
}

bool MainFormServices::CreateTimer(QTimer*& timer, int interval, QObject* owner,
                                   TimerHandler onTimer, bool enabled) {
    if (timer) return true;
    if (RegistryFull(timers_)) return false;
    auto* t = new QTimer(owner ? owner : static_cast<QObject*>(mainForm_.data()));
    // A negative interval becomes 0, which fires whenever the event loop has nothing else to do.
    t->setInterval(std::max(0, interval));
    const bool ticks = static_cast<bool>(onTimer);
    timers_.push_back({t, std::move(onTimer)});
    // Without a handler the timer is never connected to TimerTick.
    if (ticks) connect(t, &QTimer::timeout, this, [this, t] { TimerTick(t); });
    if (enabled) t->start();
    timer = t;
    return true;
}

MainFormServices::EditEntry* MainFormServices::FindEdit(const QObject* edit) {
    // All three registries are searched; an entry whose edit is gone is null and never matches.
    for (auto* registry : {&textEdits_, &centredEdits_, &pickerEdits_})
        for (EditEntry& entry : *registry)
            if (entry.edit && entry.edit.data() == edit) return &entry;
    return nullptr;
}

void MainFormServices::EditChanged(QLineEdit* edit) {
    EditEntry* entry = FindEdit(edit);
    // While clamping is set, the textChanged raised by the repair's own setText returns here at
    // once, so the handler runs once, on the repaired text: typing "300" gives one call that sees
    // "255".
    if (!entry || entry->clamping) return;
    if (entry->clampToByte) {
        const QString repaired = ClampedByteText(edit->text());
        if (repaired != edit->text()) {
            entry->clamping = true;
            edit->setText(repaired);
            entry = FindEdit(edit);  // the registry may have grown meanwhile
            if (!entry) return;
            entry->clamping = false;
        }
    }
    // The handler is copied because adding edits can move the registry's entries and leave entry
    // pointing at freed memory.
    if (entry->onChange) {
        const EditChangeHandler handler = entry->onChange;  // may create edits
        handler(edit);
    }
}

void MainFormServices::TimerTick(QTimer* timer) {
    for (const TimerEntry& entry : timers_) {
        if (entry.timer == timer) {
            const TimerHandler handler = entry.onTimer;  // may create timers
            if (handler) handler(timer);
            return;
        }
    }
}

bool MainFormServices::eventFilter(QObject* watched, QEvent* event) {
    // Anything other than a key press passes on unchanged.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    EditEntry* entry = FindEdit(watched);
    if (!entry || !entry->edit) return QObject::eventFilter(watched, event);
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.isEmpty()) return false;  // navigation and modifier keys
    QLineEdit* edit = entry->edit;
    // Copied before the loop, since the handler may add edits and move the entries.
    const EditKeyPressHandler handler = entry->onKeyPress;
    const bool digitsOnly = entry->digitsOnly;
    QString kept;
    // A non-digit is dropped before the handler sees it, except control characters such as
    // backspace; a character that is null after the handler is dropped too.
    for (QChar c : text) {
        if (digitsOnly && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !IsControlCharacter(c))
            continue;
        if (handler) handler(edit, c);
        if (!c.isNull()) kept += c;
    }
    // e.g. digits only and "5": kept equals text and the edit handles the key itself; "a": kept is
    // empty, nothing is inserted and the key is swallowed.
    if (kept == text) return false;  // the edit takes the key as it is
    // Discarded or replaced characters: the edit gets what is left, printable only (a
    // control character cannot be inserted as text).
    QString printable;
    for (QChar c : kept)
        if (!IsControlCharacter(c)) printable += c;
    // Inserted at the cursor as typing would; a read-only edit receives nothing.
    if (!printable.isEmpty() && edit && !edit->isReadOnly()) edit->insert(printable);
    // True stops the original event, so the key's own text is not inserted as well.
    return true;
}

// ---- Status ------------------------------------------------------------------------------

void MainFormServices::SetStatusTarget(TSkin* skin, std::string captionItem,
                                       std::string progressItem) {
    // While a target is set, status text and progress go to these skin items; otherwise ShowStatus
    // uses the main status hook.
    statusSkin_ = skin;
    statusCaption_ = std::move(captionItem);
    statusProgress_ = std::move(progressItem);
}

void MainFormServices::ClearStatusTarget() {
    statusSkin_ = nullptr;
    statusCaption_.clear();
    statusProgress_.clear();
}

void MainFormServices::ShowStatus(const std::u16string& text) {
    if (statusSkin_)
        SetButtonText(statusSkin_, statusCaption_, QString::fromStdU16String(text));
    else if (hooks_.showMainStatus)
        hooks_.showMainStatus(text);
}

void MainFormServices::ShowFailedSave(const char* what, const std::string& why) {
    // The failure is written to standard error as well as shown in the status.
    std::fprintf(stderr, "brimvale-z472: %s: %s\n", what, why.c_str());
    ShowStatus((QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromStdString(why))
                   .toStdU16String());
}

void MainFormServices::ShowStatusText(int id) {
    // Without a text lookup the status becomes empty.
    ShowStatus(hooks_.text ? hooks_.text(id) : std::u16string());
}

void MainFormServices::SetStatusProgress(int value) {
    // Without a status skin the progress calls do nothing.
    if (statusSkin_) SetProgressValue(statusSkin_, statusProgress_, value);
}

void MainFormServices::SetStatusProgressRange(int min, int max, int value) {
    if (statusSkin_) SetProgressRange(statusSkin_, statusProgress_, min, max, value);
}

void MainFormServices::FillStatusProgress() {
    // Fills the bar by setting it to the item's own ProgressMax.
    if (const TSkinButton* b = FindButton(statusSkin_, statusProgress_))
        SetProgressValue(statusSkin_, statusProgress_, b->ProgressMax);
}

// ---- Disabling the window ----------------------------------------------------------------

void MainFormServices::SetUiEnabled(bool enable) {
    state_.SetUiEnabled(enable);
}

bool MainFormServices::UiEnabled() const {
    return state_.UiEnabled();
}

void MainFormServices::ApplyUiEnabled(bool enable) {
    // The program watch stops before anything is disabled and starts again only after the controls
    // are enabled and hover is reset.
    if (!enable && hooks_.programWatch) hooks_.programWatch(false);
    if (mainForm_) {
        if (enable)
            mainForm_->unsetCursor();
        else
            mainForm_->setCursor(Qt::WaitCursor);
    }
    if (hooks_.trayIconEnabled) hooks_.trayIconEnabled(enable);

    // The form's own controls (its child widgets; their children follow their parent, and
    // other windows parented to the form keep their state). A control's own enabled state
    // is remembered at the disable and given back at the enable.
    if (!enable) {
        remembered_.clear();
        beyondRemembered_.clear();
        if (mainForm_) {
            for (QObject* child : mainForm_->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (!w || w->isWindow()) continue;
                // WA_ForceDisabled is set only by a control's own disable, not by its parent's, so
                // this records whether the control was enabled in itself. Controls beyond
                // kRememberedControls are re-enabled unconditionally later.
                if (static_cast<int>(remembered_.size()) < kRememberedControls)
                    remembered_.push_back({w, !w->testAttribute(Qt::WA_ForceDisabled)});
                else
                    beyondRemembered_.emplace_back(w);
                w->setEnabled(false);
            }
        }
    } else {
        // Controls deleted in the meantime are null and skipped.
        for (const RememberedControl& r : remembered_)
            if (r.control) r.control->setEnabled(r.enabled);
        for (const QPointer<QWidget>& w : beyondRemembered_)
            if (w) w->setEnabled(true);
        remembered_.clear();
        beyondRemembered_.clear();
    }

    // Hover is reset in both directions, so no item stays highlighted across the change.
    if (hooks_.resetAllHover) hooks_.resetAllHover();
    if (enable && hooks_.programWatch) hooks_.programWatch(true);

    // The pointer shows the wait cursor everywhere while the window is disabled.
    if (!enable && !waitCursorShown_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursorShown_ = true;
    } else if (enable && waitCursorShown_) {
        QApplication::restoreOverrideCursor();
        waitCursorShown_ = false;
    }
}

// ---- Popup menus -------------------------------------------------------------------------

void MainFormServices::SetMeasuring(QMenu* menu, bool on) {
    // The mark tells our style from one a style sheet wraps around it.
    static constexpr const char* kMeasured = "z472MeasuredMenu";
    // Setting the state already in force does nothing; nullptr returns the menu to the
    // application's style.
    if (on == menu->property(kMeasured).toBool()) return;
    menu->setProperty(kMeasured, on);
    menu->setStyle(on ? measureStyle_ : nullptr);
}

bool MainFormServices::PrepareMenuItems(QMenu* menu, MenuItemHandler onClick, bool withMeasure) {
    // Owner-drawn, and so measured, only when the skin popup is not active; the result tells the
    // caller which way the menu will be drawn.
    const bool ownerDrawn = !IsSkinPopupActive();
    if (!menu) return ownerDrawn;
    // Only the top menu may get the measuring style; every sub-menu reached below has it switched
    // off.
    SetMeasuring(menu, withMeasure && ownerDrawn);
    // Depth-first over the sub-menus; a menu reached twice is done once.
    std::vector<QMenu*> pending{menu};
    std::vector<QMenu*> seen;
    while (!pending.empty()) {
        QMenu* m = pending.back();
        pending.pop_back();
        // seen stops a sub-menu shared by several actions, or a cycle, from being done twice.
        if (std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
        seen.push_back(m);
        if (m != menu) SetMeasuring(m, false);
        for (QAction* action : m->actions()) {
            if (QMenu* sub = action->menu()) {
                pending.push_back(sub);
                continue;
            }
            if (action->isSeparator()) continue;
            // Earlier connections from this object are dropped first, so preparing a menu again
            // does not run a click twice.
            disconnect(action, &QAction::triggered, this, nullptr);
            if (onClick)
                connect(action, &QAction::triggered, this,
                        [onClick, action](bool) { onClick(action, action->data().toInt()); });
        }
    }
    return ownerDrawn;
}

bool MainFormServices::PopupPoint(TSkin* skin, std::string_view item, int placement, QPoint* point,
                                  int* itemWidth) const {
    const TSkinButton* b = FindButton(skin, item);
    if (!b || !skin->ImageControl) return false;
    SkinRect r = b->Main.Rect;
    // A partner sharing the hit area widens the rectangle to both, e.g. main 10..50 and partner
    // 40..90 across give 10..90.
    if (b->Partner && b->ShareHitArea && !b->PartnerRect.isEmpty()) {
        r.left = std::min(r.left, b->PartnerRect.left);
        r.top = std::min(r.top, b->PartnerRect.top);
        r.right = std::max(r.right, b->PartnerRect.right);
        r.bottom = std::max(r.bottom, b->PartnerRect.bottom);
    }
    const QPoint inImage =
        placement == kPopupRight ? QPoint(r.right + 1, r.top) : QPoint(r.left + 1, r.bottom);
    if (point) *point = skin->ImageControl->mapToGlobal(inImage);
    if (itemWidth) *itemWidth = r.width();
    return true;
}

QAction* MainFormServices::PopupAtItem(QMenu* menu, TSkin* skin, std::string_view item,
                                       int placement) {
    if (!menu) return nullptr;
    // The pointer position is used when the item cannot be found.
    QPoint point = QCursor::pos();
    int width = 0;
    const bool atItem = PopupPoint(skin, item, placement, &point, &width);
    // The style widens items to the item's width less one item height, e.g. a 120-pixel item gives
    // 120 minus kPopupItemHeight; 0 when the item was not found.
    measuredWidth_ = atItem ? width - kPopupItemHeight : 0;
    // The menu is at least as wide as the item it drops from, for this popup only: the
    // popup skin sees to it when it draws the menus, else the menu's minimum width does.
    const bool skinned = IsSkinPopupActive();
    const int minimumWidth = menu->minimumWidth();
    if (atItem && skinned) SetPopupMinWidth(width);
    if (atItem && !skinned) menu->setMinimumWidth(std::max(minimumWidth, width));
    ResetHover(skin);

    // The flag is set for the modal run and then given back its earlier value, so an inner popup
    // leaves it set for the outer one.
    const bool wasOpen = IsPopupMenuOpen();
    SetPopupMenuOpen(true);
    // The menu may be deleted while exec runs; the guard keeps its minimum width from being
    // written back after that.
    const QPointer<QMenu> guard(menu);
    QAction* chosen = menu->exec(point);
    // The earlier minimum width comes back, so the widening holds for this popup only.
    if (guard && atItem && !skinned) menu->setMinimumWidth(minimumWidth);
    measuredWidth_ = 0;
    SetPopupMenuOpen(wasOpen);
    return chosen;
}

void MainFormServices::ShowPopupMenu(QMenu* menu, TSkin* skin, std::string_view item, int placement,
                                     MenuItemHandler handler) {
    if (!menu) return;
    const bool wasOpen = IsPopupMenuOpen();
    SetPopupMenuOpen(true);
    // The dispatcher only notes the choice; the handler runs once the menu has closed, so
    // it may open dialogs and menus of its own.
    PrepareMenuItems(
        menu,
        [this](QAction* action, int) {
            // Choices are noted only while a popup of this object is running; a triggered signal
            // at any other time changes nothing.
            if (showingPopup_ > 0) chosenItem_ = action;
        },
        true);
    if (hooks_.beforePopup) hooks_.beforePopup(menu);
    ++showingPopup_;
    chosenItem_ = nullptr;
    QAction* returned = PopupAtItem(menu, skin, item, placement);
    --showingPopup_;
    // The action noted by the dispatcher comes first, the action exec returned second; held in a
    // QPointer, an action deleted meanwhile gives no call.
    QPointer<QAction> chosen = chosenItem_ ? chosenItem_ : QPointer<QAction>(returned);
    chosenItem_ = nullptr;
    SetPopupMenuOpen(wasOpen);
    // The handler gets the action's data as its tag, after the popup flag has been restored.
    if (chosen && handler) handler(chosen, chosen->data().toInt());
}

QAction* MainFormServices::AddMenuItem(QMenu* menu, const QString& caption, int tag) {
    if (!menu) return nullptr;
    QAction* action = menu->addAction(caption);
    action->setData(tag);
    return action;
}

// ---- The main window ---------------------------------------------------------------------

QRect MainFormServices::MainWindowRect() const {
    // frameGeometry includes the window frame; without a main form the rectangle is empty.
    return mainForm_ ? mainForm_->frameGeometry() : QRect();
}

bool MainFormServices::IsMainWindowVisible() const {
    return mainForm_ && mainForm_->isVisible();
}

MainWindowShowState MainFormServices::MainWindowState() const {
    if (!mainForm_) return MainWindowShowState::Normal;
    const Qt::WindowStates s = mainForm_->windowState();
    // Minimised is checked first, so a maximised window that is minimised counts as minimised;
    // full screen counts as maximised.
    if (s & Qt::WindowMinimized) return MainWindowShowState::Minimised;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return MainWindowShowState::Maximised;
    return MainWindowShowState::Normal;
}

}  // namespace z472::ui

// ---- Colour pickers ----------------------------------------------------------------------

namespace z472::ui {

QColor ColourPicker::Colour() const {
    // The field comes before the bar; with neither, an invalid QColor.
    if (field) return field->Colour();
    if (bar) return bar->Colour();
    return QColor();
}

void ColourPicker::SetColour(const QColor& colour) {
    // The field moves its linked bar too.
    if (field)
        field->SetColour(colour);
    else if (bar)
        bar->SetColour(colour);
}

bool MainFormServices::CreateColourPicker(ColourPicker*& picker, ColourHandler onColour,
                                          QWidget* owner, EditChangeHandler onEditChange) {
    if (picker) return true;
    if (RegistryFull(colourPickers_)) return false;
    QWidget* parent = owner ? owner : mainForm_.data();
    if (!parent) return false;  // the controls would become windows of their own

    auto made = std::make_unique<ColourPicker>();
    // The edit count is noted so that a failure part-way removes exactly the entries made here.
    const std::size_t editsBefore = pickerEdits_.size();
    bool ok = true;
    // Once one channel fails, && skips the rest, leaving their pointers null.
    for (QLineEdit** channel : {&made->red, &made->green, &made->blue}) {
        // Every change is repaired to a byte before the handler sees it.
        ok = ok && CreateEdit(pickerEdits_, *channel, true, false, parent, {}, onEditChange, 3,
                              true, true);
    }
    if (!ok) {
        // Channels never made are null, and deleting null does nothing.
        for (QLineEdit* edit : {made->red, made->green, made->blue}) delete edit;
        pickerEdits_.resize(editsBefore);
        return false;
    }

    auto* field = new ColourField(parent);
    auto* bar = new ColourBar(parent);
    bar->SetField(field);
    for (QWidget* control : {static_cast<QWidget*>(field), static_cast<QWidget*>(bar)}) {
        control->hide();
        // The property makes them edit-like: HideEditControls hides them, and PlaceControl gives
        // them the back colour and the orientation of the longer side.
        control->setProperty(kColourControlProperty, true);
    }
    made->field = field;
    made->bar = bar;
    if (onColour) {
        // Both controls report through the same handler, so a change from either reaches onColour.
        connect(field, &ColourField::colourChanged, this, [onColour](QColor c) { onColour(c); });
        connect(bar, &ColourBar::colourChanged, this, [onColour](QColor c) { onColour(c); });
    }
    // The owner may free the controls before the services go: the picker then forgets them.
    ColourPicker* entry = made.get();
    // entry is the object the unique_ptr owns, which keeps its address when colourPickers_ grows,
    // so these lambdas go on pointing at the right picker.
    connect(field, &QObject::destroyed, this, [entry] { entry->field = nullptr; });
    connect(bar, &QObject::destroyed, this, [entry] { entry->bar = nullptr; });
    // channel points at a member of that same picker object.
    for (QLineEdit** channel : {&entry->red, &entry->green, &entry->blue})
        connect(*channel, &QObject::destroyed, this, [channel] { *channel = nullptr; });

    colourPickers_.push_back(std::move(made));
    // The services own the picker; the caller receives a plain pointer to it.
    picker = entry;
    return true;
}

}  // namespace z472::ui
