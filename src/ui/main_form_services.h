// The services the main form offers every window: platform controls laid precisely over skin
// items (text edits, centred edits, number edits), popup menus dropped from skin items,
// timers, a status caption and progress bar that long operations write to, and disabling
// the whole window while such an operation runs.
//
// The controls are created through registries of 256 entries each (popup menus, text edits,
// centred edits, timers). An entry stays for the whole run; a full registry makes the
// create call fail, and a create call whose reference is already set does nothing and
// succeeds, so a page can call it every time it is shown. Events of a created control find
// their handler by looking the control up in its registry.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include "skin/skin.h"
#include "skin/skin_colour.h"

class QAction;
class QColor;
class QLineEdit;
class QMenu;
class QProxyStyle;
class QTimer;
class QWidget;

namespace z472 {
class ColourField;
class ColourBar;
}  // namespace z472

namespace z472::device {
class MainFormState;
}

namespace z472::ui {

// A change of an edit's text (programmatic changes included).
using EditChangeHandler = std::function<void(QLineEdit* edit)>;
// A character typed into an edit, before the edit takes it: the handler may replace `key`
// with another character, or set it to QChar() to discard it. Control characters arrive
// too ('\r' for Enter, '\x1b' for Escape, '\b' for Backspace).
using EditKeyPressHandler = std::function<void(QLineEdit* edit, QChar& key)>;
using TimerHandler = std::function<void(QTimer* timer)>;
// A colour chosen on a colour picker's field or bar.
using ColourHandler = std::function<void(QColor colour)>;
// A chosen popup-menu item and its tag (QAction::data() as int).
using MenuItemHandler = std::function<void(QAction* item, int tag)>;

// Where a popup menu opens beside a skin item.
enum PopupPlacement : int {
    kPopupBelow = 0,  // under the item, its left edge one pixel in
    kPopupRight = 1,  // right of the item, level with its top
};

enum class MainWindowShowState { Normal, Minimised, Maximised };

// What the services need of the rest of the shell; every hook may be empty.
struct MainFormHooks {
    // The program watch, around long operations: false on the acting disable (the watch
    // stops without forgetting whether it is wanted), true on the acting enable (it runs
    // again if it is wanted).
    std::function<void(bool active)> programWatch;
    // The tray icon's enabled state follows the window's.
    std::function<void(bool enabled)> trayIconEnabled;
    // Clears the hover state of every skin (the main window's and the device pages').
    std::function<void()> resetAllHover;
    // The UI text by id (ShowStatusText).
    std::function<std::u16string(int id)> text;
    // Called with every menu ShowPopupMenu is about to show (the key action menu applies its
    // device-dependent visibility here).
    std::function<void(QMenu* menu)> beforePopup;
    // The main window's own status caption: ShowStatus writes there while no operation has
    // set a status target, so a message outside a long operation (a setting that could not
    // be saved) still reaches the user.
    std::function<void(const std::u16string& text)> showMainStatus;
};

// Edit-like controls: what PlaceControl gives a background colour and HideEditControls
// hides. Line edits, list and tree views, and widgets marked with kColourControlProperty
// (the colour field and colour bar of the colour picker).
inline constexpr const char* kColourControlProperty = "z472ColourControl";
bool IsEditLikeControl(const QWidget* control);

// Hides every edit-like control of the form: its child widgets, and theirs, but not the
// insides of composite inputs (spin boxes, combo boxes, item views) and not other windows
// parented to it (dialogs, menus).
void HideEditControls(QWidget* form);

// A colour-panel set: a hue/saturation field, the value bar linked to it, and the number
// edits of the red, green and blue channel (0..255, repaired as they are typed). Owned by
// the main form services; the widgets belong to their owner widget.
struct ColourPicker {
    ColourField* field = nullptr;
    ColourBar* bar = nullptr;
    QLineEdit* red = nullptr;
    QLineEdit* green = nullptr;
    QLineEdit* blue = nullptr;

    // The colour of the field at the bar's value.
    QColor Colour() const;
    // Moves the field and the bar to `colour` without calling the colour handler.
    void SetColour(const QColor& colour);
};

class MainFormServices : public QObject {
    Q_OBJECT

public:
    static constexpr int kRegistryCapacity = 256;
    // Controls whose enabled state is remembered across a disable; further ones are simply
    // disabled and enabled again.
    static constexpr int kRememberedControls = 8192;
    static constexpr int kPopupItemHeight = 19;

    // `mainForm` is the main window (owner and parent of the controls created without an
    // owner); `state` holds the disable nesting, and its onUiEnabledChanged is taken over
    // for the lifetime of this object (a callback set before is still called after ours).
    // The object has no Qt parent: its owner keeps it, and destroys it before `state`.
    MainFormServices(QWidget* mainForm, device::MainFormState& state, MainFormHooks hooks = {});
    ~MainFormServices() override;
    MainFormServices(const MainFormServices&) = delete;
    MainFormServices& operator=(const MainFormServices&) = delete;

    void setHooks(MainFormHooks hooks) { hooks_ = std::move(hooks); }

    // ---- Placement over skin items -----------------------------------------------------

    // Puts the control into rect (coordinates of its parent), gives it the font colour and,
    // for edit-like controls, the background colour (kNoColour leaves either unchanged),
    // lays a colour bar horizontally when the rect is at least as wide as high, shows it in
    // front of its siblings and, with focus, focuses it when it can take the focus.
    void PlaceControl(const QRect& rect, QWidget* control, bool focus, SkinColour fontColour,
                      SkinColour backColour);
    // Puts the control over the item's text rectangle with the item's font size and style
    // in the main form's face, and disables the item (the control takes its input). A line
    // edit gets the height of its text, centred vertically in the rectangle, and the item's
    // normal font colour. kNoColour takes the colour from the item (normal font colour,
    // fill colour). No skin or no such item: hides the control and returns false.
    bool PlaceControlOnItem(TSkin* skin, std::string_view itemName, QWidget* control, bool focus,
                            SkinColour fontColour, SkinColour backColour);
    // As PlaceControlOnItem, with the background read from the skin's Normal picture at the
    // item's text rectangle origin plus (x, y) (the item's fill colour outside the picture).
    bool PlaceControlOnItemAtPixel(TSkin* skin, std::string_view itemName, QWidget* control, int x,
                                   int y, bool focus);

    // ---- Control factory ---------------------------------------------------------------

    // A popup menu owned by owner (or the main form).
    bool CreatePopup(QMenu*& menu, QWidget* owner);
    // A hidden, borderless single-line edit owned by and parented to owner (or the main
    // form); no context menu; maxLength <= 0 leaves the edit's own limit.
    bool CreateTextEdit(QLineEdit*& edit, bool readOnly, QWidget* owner,
                        EditKeyPressHandler onKeyPress, EditChangeHandler onChange, int maxLength);
    // The same with the text centred, and the text not selected when the edit takes focus.
    bool CreateCentredEdit(QLineEdit*& edit, bool readOnly, QWidget* owner,
                           EditKeyPressHandler onKeyPress, EditChangeHandler onChange,
                           int maxLength);
    // A centred edit that admits only the digits 0-9 and control characters (typed or
    // pasted). With clampToByte (the colour channels) every change first repairs the text:
    // anything that is not a number, or below 0, becomes "0", and 256 or more "255"; the
    // repair does not re-enter itself, and onChange then runs once.
    bool CreateNumberEdit(QLineEdit*& edit, bool readOnly, QWidget* owner,
                          EditChangeHandler onChange, int maxLength, bool clampToByte = false);
    // A timer owned by owner (or the main form), running when enabled.
    bool CreateTimer(QTimer*& timer, int interval, QObject* owner, TimerHandler onTimer,
                     bool enabled);
    // A colour-panel set owned by owner (or the main form), all hidden: onColour runs when
    // the user moves the field or the bar, onEditChange after a channel edit changed (and
    // was repaired). Fails, freeing what it made, when any part cannot be created.
    bool CreateColourPicker(ColourPicker*& picker, ColourHandler onColour, QWidget* owner,
                            EditChangeHandler onEditChange);

    int popupCount() const { return static_cast<int>(popups_.size()); }
    int textEditCount() const { return static_cast<int>(textEdits_.size()); }
    int centredEditCount() const { return static_cast<int>(centredEdits_.size()); }
    int timerCount() const { return static_cast<int>(timers_.size()); }
    int colourPickerCount() const { return static_cast<int>(colourPickers_.size()); }

    // ---- Status caption and progress bar -----------------------------------------------

    // The skin, caption item and progress item that ShowStatus and the progress calls
    // write to. Whoever frees that skin clears the target first. Without a target, ShowStatus
    // writes to the main window's own status caption (MainFormHooks::showMainStatus).
    void SetStatusTarget(TSkin* skin, std::string captionItem, std::string progressItem);
    void ClearStatusTarget();
    void ShowStatus(const std::u16string& text);
    // A save the user's change asked for did not succeed (the old file stays): said on the
    // status caption and on stderr as "WHAT: WHY" ("macros not saved: cannot write ...").
    void ShowFailedSave(const char* what, const std::string& why);
    void ShowStatusText(int id);
    void SetStatusProgress(int value);
    void SetStatusProgressRange(int min, int max, int value);
    // The progress item's own maximum as its value.
    void FillStatusProgress();

    // ---- Window-wide ---------------------------------------------------------------------

    // Disables (false) or enables (true) the main window's controls around a long operation.
    // Requests nest: only the first disable and the enable that ends the last outstanding
    // disable act. The acting disable remembers every control's own enabled state and the
    // acting enable restores it; meanwhile the wait cursor shows, the tray icon is disabled
    // and the program watch rests.
    void SetUiEnabled(bool enable);
    bool UiEnabled() const;

    // Shows the menu under (kPopupBelow) or right of (kPopupRight) the skin item and, when
    // an item is chosen, calls handler with it and its tag once the menu has closed.
    // PopupOpen is raised meanwhile. No skin or no such item: the menu opens at the pointer.
    void ShowPopupMenu(QMenu* menu, TSkin* skin, std::string_view item, int placement,
                       MenuItemHandler handler);
    // For windows that show their own menus: every leaf item below menu runs onClick when
    // chosen (an empty onClick removes it); the menu's own items are measured (at least the
    // measured width, kPopupItemHeight high) when withMeasure, its sub-menus never. Returns
    // true when the skin popup engine is not active, that is when the measuring is in force.
    bool PrepareMenuItems(QMenu* menu, MenuItemHandler onClick, bool withMeasure);
    // Pops the menu up at the item as ShowPopupMenu does, without a handler; returns the
    // chosen item (null when none was chosen).
    QAction* PopupAtItem(QMenu* menu, TSkin* skin, std::string_view item, int placement);
    // Appends an item with a caption and a tag.
    QAction* AddMenuItem(QMenu* menu, const QString& caption, int tag);

    // The point a menu opens at for the item, in screen coordinates; false when there is no
    // skin image or no such item.
    bool PopupPoint(TSkin* skin, std::string_view item, int placement, QPoint* point,
                    int* itemWidth) const;

    // ---- The main window -----------------------------------------------------------------

    QWidget* MainWindow() const { return mainForm_; }
    QRect MainWindowRect() const;
    bool IsMainWindowVisible() const;
    MainWindowShowState MainWindowState() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EditEntry {
        QPointer<QLineEdit> edit;
        EditKeyPressHandler onKeyPress;
        EditChangeHandler onChange;
        bool digitsOnly = false;
        bool clampToByte = false;
        bool clamping = false;  // the repair is setting the text
    };
    struct TimerEntry {
        QPointer<QTimer> timer;
        TimerHandler onTimer;
    };
    struct RememberedControl {
        QPointer<QWidget> control;
        bool enabled = true;
    };

    bool CreateEdit(std::vector<EditEntry>& registry, QLineEdit*& edit, bool centred, bool readOnly,
                    QWidget* owner, EditKeyPressHandler onKeyPress, EditChangeHandler onChange,
                    int maxLength, bool digitsOnly, bool clampToByte);
    EditEntry* FindEdit(const QObject* edit);
    void EditChanged(QLineEdit* edit);
    void TimerTick(QTimer* timer);
    void ApplyUiEnabled(bool enable);
    void SetMeasuring(QMenu* menu, bool on);

    QPointer<QWidget> mainForm_;
    device::MainFormState& state_;
    std::function<void(bool)> previousUiCallback_;
    MainFormHooks hooks_;

    std::vector<QPointer<QMenu>> popups_;
    std::vector<EditEntry> textEdits_;
    std::vector<EditEntry> centredEdits_;
    std::vector<TimerEntry> timers_;
    std::vector<std::unique_ptr<ColourPicker>> colourPickers_;
    // The channel edits of the colour pickers (three per picker), apart from the centred
    // edits so that 256 pickers fit.
    std::vector<EditEntry> pickerEdits_;

    TSkin* statusSkin_ = nullptr;
    std::string statusCaption_;
    std::string statusProgress_;

    std::vector<RememberedControl> remembered_;
    std::vector<QPointer<QWidget>> beyondRemembered_;
    bool waitCursorShown_ = false;

    // Popups: the item measuring (a style on the menu), the width it measures to, and the
    // item chosen in the popup ShowPopupMenu runs.
    QProxyStyle* measureStyle_ = nullptr;
    int measuredWidth_ = 0;
    int showingPopup_ = 0;
    QPointer<QAction> chosenItem_;
};

}  // namespace z472::ui
