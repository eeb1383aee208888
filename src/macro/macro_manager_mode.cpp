/*
 * Drives the macro manager screen of the setup window. It lays lists and edits over the manager
 * skin, forwards the skin's clicks and the lists' mouse events to the MacroManager and
 * MacroEditor, and redraws everything from them. Show opens the manager on the window's working
 * record and installs store hooks. ShowAll, ShowOptions, ShowEvents and EnableControls copy store
 * and editor state into the widgets with showing_ set, so the change handlers they trigger do not
 * write back. ShowAll and ShowEvents do nothing until Layout has supplied a skin, and SkinFreed
 * takes it away again. busy_ blocks clicks and picture presses while a nested dialog runs.
 */
#include "macro/macro_manager_mode.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "core/key_templates.h"
#include "core/macro_file.h"
#include "core/macro_store.h"
#include "core/numeric_edit.h"
#include "macro/delay_radios.h"
#include "macro/form_setup.h"
#include "macro/macro_capture.h"
#include "macro/macro_insert_page.h"
#include "macro/macro_list_views.h"
#include "macro/macro_menus.h"
#include "skin/names/macro_manager_names.h"
#include "skin/skin_colour.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "ui/main_form_services.h"
#include "ui/message_box.h"
#include "ui/skinned_dialog.h"

namespace z472::macro {
namespace {

namespace items = names::macro_manager;

// Ids of texts looked up through window_.Text.
constexpr int kTextCancel = 82;
constexpr int kTextSave = 83;
constexpr int kTextSelectFirst = 140;
constexpr int kTextSureDelete = 141;
constexpr int kTextRecordBefore = 142;
constexpr int kTextRecordAfter = 143;
constexpr int kTextInsertDelay = 144;
constexpr int kTextItemDelete = 147;
constexpr int kTextTitle = 54;
constexpr int kTextNew = 156;
constexpr int kTextDelete = 157;
constexpr int kTextMacroName = 158;
constexpr int kTextMacroData = 159;
constexpr int kTextDelayOn = 160;
constexpr int kTextDelayOff = 161;
constexpr int kTextDelayFixed = 162;
constexpr int kTextRepeat = 163;
constexpr int kTextUntilPress = 164;
constexpr int kTextUntilRelease = 165;
constexpr int kTextImport = 166;
constexpr int kTextExport = 167;
constexpr int kTextDeleteContent = 180;
constexpr int kTextInsert = 183;
constexpr int kTextPlaybackOption = 184;
constexpr int kTextMacroSelect = 185;
constexpr int kTextDelayTime = 186;
constexpr int kTextRecordMode = 187;
constexpr int kTextColumnNo = 188;
constexpr int kTextColumnDevice = 189;
constexpr int kTextColumnAction = 190;
constexpr int kTextColumnKey = 191;
constexpr int kTextDeleteAll = 192;
constexpr int kTextStart = 194;
constexpr int kTextStop = 195;

// Each set of radios gets its own toggle group number, so a radio excludes only the others in its
// set.
constexpr int kDelayGroup = 1;
constexpr int kRecordSideGroup = 2;
constexpr int kLoopGroup = 3;
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kGrey = 0x808080;
// A name that another macro carries.
const QColor kFuchsia(0xFF, 0x00, 0xFF);
// Dynamic property on the name edit that holds its normal text colour, read back when a name clash
// ends.
constexpr const char* kNormalColourProperty = "z472NormalTextColour";

const QString kMacroFilter = QStringLiteral("Macro (*.macro)");
const QString kMacroSuffix = QStringLiteral("macro");

// The name edit accepts no more characters than a record's name can hold.
constexpr int kMaxNameChars = static_cast<int>(MacroRecord::kMaxNameChars);

// Hit test in picture coordinates against the element's main rectangle, with the right and bottom
// edges excluded. A missing or hidden element is never hit.
bool Inside(const TSkinButton* b, const QPoint& at) {
    if (!b || !b->Visible) return false;
    const SkinRect& r = b->Main.Rect;
    return at.x() >= r.left && at.x() < r.right && at.y() >= r.top && at.y() < r.bottom;
}

std::u16string Text16(const QLineEdit* edit) {
    return edit ? edit->text().toStdU16String() : std::u16string();
}

}  // namespace

MacroManagerMode::MacroManagerMode(TFormSetup& window)
    : QObject(&window), window_(window), manager_(window.Store(), window.Editor()) {
    ui::MainFormServices& services = window_.Services();
    macroList_ = new QListWidget(&window_);
    eventList_ = new QListWidget(&window_);
    // Both lists stay hidden until Layout finds their elements. Their viewports are filtered so
    // eventFilter sees presses before the view acts on them.
    for (QListWidget* list : {macroList_, eventList_}) {
        list->hide();
        list->setContextMenuPolicy(Qt::NoContextMenu);
        list->viewport()->installEventFilter(this);
    }
    connect(macroList_, &QListWidget::currentRowChanged, this,
            [this](int row) { MacroListActivated(row); });
    connect(macroList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { MacroListDoubleClick(macroList_->row(item)); });
    connect(eventList_, &QListWidget::itemSelectionChanged, this,
            [this] { EventSelectionChanged(); });
    // User scrolling updates the model's top row. While showing_ is set, the scroll comes from
    // ShowEventList and is not written back.
    connect(eventList_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
        if (!showing_) window_.Editor().list().setTopRow(top);
    });

    services.CreateTextEdit(
        nameEdit_, false, &window_,
        [this](QLineEdit*, QChar& key) {
            // Return and Escape are swallowed by clearing the key, and they confirm or drop the
            // rename instead.
            if (key == QLatin1Char('\r')) {
                key = QChar();
                RenameEnter();
            } else if (key == QLatin1Char('\x1b')) {
                key = QChar();
                RenameEscape();
            }
        },
        [this](QLineEdit*) { NameEdited(); }, kMaxNameChars);
    services.CreateTextEdit(
        delayEditor_, false, &window_,
        [this](QLineEdit*, QChar& key) {
            // Return keeps the typed delay and Escape drops it.
            if (key == QLatin1Char('\r')) {
                key = QChar();
                CloseDelayEditor(true);
            } else if (key == QLatin1Char('\x1b')) {
                key = QChar();
                CloseDelayEditor(false);
            }
        },
        {}, 16);
    // Filtered so that losing focus closes the delay editor.
    if (delayEditor_) delayEditor_->installEventFilter(this);

    // The numeric edits are forced into their range as soon as they change.
    const auto clampEdit = [this](QLineEdit* edit, int minimum, int maximum) {
        if (clamping_ || !edit) return minimum;
        const int value = ClampEditNumber(edit->text().toStdU16String(), minimum, maximum);
        if (edit->text() != QString::number(value)) {
            clamping_ = true;
            edit->setText(QString::number(value));
            clamping_ = false;
        }
        return value;
    };
    services.CreateNumberEdit(
        repeatEdit_, false, &window_,
        [this, clampEdit](QLineEdit* edit) {
            if (clamping_) return;
            // The repeat count is kept in 1 to 255 and reaches the editor as text.
            clampEdit(edit, 1, 255);
            if (!showing_) window_.Editor().setRepeatText(Text16(edit));
        },
        3);
    services.CreateNumberEdit(
        fixedDelayEdit_, false, &window_,
        [this, clampEdit](QLineEdit* edit) {
            if (clamping_) return;
            // The fixed delay is kept in 1 to 1000, and the clamped number, not the typed text,
            // goes to the editor.
            const int value = clampEdit(edit, 1, 1000);
            if (!showing_) window_.Editor().setFixedDelay(value);
        },
        4);

    services.CreatePopup(eventMenu_, &window_);
    services.CreatePopup(namesMenu_, &window_);
    if (eventMenu_) BuildEventMenu(eventMenu_, [this](int id) { return window_.Text(id); });

    // The page reports through InsertPageChanged, always from the event loop.
    insertPage_ = new MacroInsertPage(window_, [this] { InsertPageChanged(); });

    // The callbacks read the window at each call, so the message box follows later changes of
    // text, geometry and font.
    ui::MessageBoxContext box;
    box.skinFolder = window_.SkinFolderPath();
    box.text = [this](int id) { return window_.Text16(id); };
    box.mainWindowRect = [this] { return window_.geometry(); };
    box.uiFontFace = [this] { return window_.FontFace(); };
    messageBox_ = std::make_unique<ui::TFormHint>(std::move(box), &window_);
}

MacroManagerMode::~MacroManagerMode() {
    // Removes the hooks so the store cannot call back into a destroyed mode.
    window_.Store().setHooks({});
}

// ---- Opening ---------------------------------------------------------------------------------

void MacroManagerMode::Layout(TSkin* skin) {
    skin_ = skin;
    ApplyStyles();
    // The window hid every list before the layout; a list whose element the skin has shows.
    macroList_->setVisible(MakeMacroListBox(macroList_, skin_));
    eventList_->setVisible(MakeEventListBox(eventList_, skin_));
    macroList_->raise();
    eventList_->raise();
    // permanentName_ records whether the skin has a name element. Without one, the name edit
    // appears over a list entry only while renaming.
    permanentName_ = window_.PlaceOnElement(items::kNameEdit, nameEdit_, false);
    // Keeps the colour the placement gave, so NameEdited can restore it after a clash.
    if (nameEdit_)
        nameEdit_->setProperty(kNormalColourProperty, nameEdit_->palette().color(QPalette::Text));
    window_.PlaceOnElement(items::kRepeatEdit, repeatEdit_, false);
    window_.PlaceOnElement(items::kFixedDelayEdit, fixedDelayEdit_, false);
    if (delayEditor_) delayEditor_->hide();
    // Presses anywhere on the picture reach PictureMousePress. imageFilter_ lets SkinFreed remove
    // the filter again.
    if (skin_->ImageControl) {
        skin_->ImageControl->installEventFilter(this);
        imageFilter_ = skin_->ImageControl;
    }
}

void MacroManagerMode::ApplyStyles() {
    TSkin* s = skin_;
    const auto text = [this](int id) { return window_.Text(id); };
    const auto caption = [&](std::string_view name, int id, int size, SkinColour colour,
                             std::uint8_t style, bool wrap = false) {
        SetLabel(s, name, text(id), -1, size, colour, style, true, wrap, true);
    };
    SetLabel(s, items::kCaptionTitle, text(kTextTitle), 0, 16, kWhite, fsBold, true, false, true);
    for (const auto& [name, id] : {std::pair{items::kCaptionMacroSelect, kTextMacroSelect},
                                   {items::kCaptionMacroName, kTextMacroName},
                                   {items::kCaptionMacroData, kTextMacroData},
                                   {items::kCaptionRecordMode, kTextRecordMode},
                                   {items::kCaptionDelayTime, kTextDelayTime},
                                   {items::kCaptionInsertOption, kTextPlaybackOption}})
        caption(name, id, 10, kLightGrey, fsBold);
    for (const auto& [name, id] : {std::pair{items::kCaptionDelayOn, kTextDelayOn},
                                   {items::kCaptionDelayOff, kTextDelayOff},
                                   {items::kCaptionDelayFixed, kTextDelayFixed},
                                   {items::kCaptionRecordBefore, kTextRecordBefore},
                                   {items::kCaptionRecordAfter, kTextRecordAfter},
                                   {items::kCaptionEditTimes, kTextRepeat},
                                   {items::kCaptionUntilPress, kTextUntilPress},
                                   {items::kCaptionUntilRelease, kTextUntilRelease}})
        caption(name, id, 9, kLightGrey, 0);
    for (const auto& [name, id] : {std::pair{items::kCaptionColumnNo, kTextColumnNo},
                                   {items::kCaptionColumnDevice, kTextColumnDevice},
                                   {items::kCaptionColumnAction, kTextColumnAction},
                                   {items::kCaptionColumnKey, kTextColumnKey}})
        SetLabel(s, name, text(id), name == items::kCaptionColumnKey ? -1 : 0, 9, kGrey, fsBold,
                 true, false, true);
    for (const auto& [name, id] : {std::pair{items::kNew, kTextNew},
                                   {items::kDelete, kTextDelete},
                                   {items::kImport, kTextImport},
                                   {items::kExport, kTextExport},
                                   {items::kInsertDelay, kTextInsertDelay},
                                   {items::kItemDelete, kTextItemDelete},
                                   {items::kItemDeleteAll, kTextDeleteAll},
                                   {items::kItemInsert, kTextInsert},
                                   {items::kStartRecord, kTextStart},
                                   {items::kRecordStart, kTextStart},
                                   {items::kRecordStop, kTextStop},
                                   {items::kOk, kTextSave},
                                   {items::kCancel, kTextCancel}})
        SetLabel4Colours(s, name, text(id), 0, 10, ui::kDialogButtonColours, fsBold, false, false,
                         false);
    SetLabel4Colours(s, items::kMacroSelect, QString(), -1, 10, ui::kDialogButtonColours, fsBold,
                     false, false, false);

    // Three separate radio groups: delay recording, record side and playback loop.
    MakeToggles(s, {items::kDelayOn, items::kDelayOff, items::kDelayFixed}, kDelayGroup);
    MakeToggles(s, {items::kRecordBefore, items::kRecordAfter}, kRecordSideGroup);
    MakeToggles(s, {items::kLoopTimes, items::kLoopUntilPress, items::kLoopUntilRelease},
                kLoopGroup);
    // The insert page's area lies over the playback options and comes first in the skin's
    // list: left visible, it would take every click meant for them.
    HidePlacementArea(s, items::kInsertPageArea);
    // Stand-alone toggles, outside any group.
    MakeToggle(s, items::kStartRecord, -1, false);
    MakeToggle(s, items::kDelayOnOff, -1, false);
    MakeToggle(s, items::kItemInsert, -1, false);
    // A click on a radio's caption is a click on the radio.
    for (const auto& [radio, name] : {std::pair{items::kDelayOn, items::kCaptionDelayOn},
                                      {items::kDelayOff, items::kCaptionDelayOff},
                                      {items::kDelayFixed, items::kCaptionDelayFixed},
                                      {items::kRecordBefore, items::kCaptionRecordBefore},
                                      {items::kRecordAfter, items::kCaptionRecordAfter},
                                      {items::kLoopTimes, items::kCaptionEditTimes},
                                      {items::kLoopUntilPress, items::kCaptionUntilPress},
                                      {items::kLoopUntilRelease, items::kCaptionUntilRelease}})
        LinkButtons(s, radio, name, true, true, true);
}

bool MacroManagerMode::Show() {
    open_ = true;
    MacroStoreHooks hooks;
    // An adoption changed the store behind the window: the window takes the store as it is
    // now, stops what runs, and looks its macro up again.
    hooks.storeChanged = [this] {
        if (!open_) return;
        CloseDelayEditor(false);
        // Stops any recording and cancels any insertion before reopening, so neither carries over
        // into the reloaded store.
        if (window_.Editor().recording()) window_.Editor().StopRecording();
        insertPage_->Cancel();
        const MacroRecord working = window_.Working();
        manager_.Open(kMacroWindowManager, working);
        ShowAll();
    };
    window_.Store().setHooks(std::move(hooks));
    // The hooks are already in place when the manager first opens on the working record.
    manager_.Open(kMacroWindowManager, window_.Working());
    ShowAll();
    // Focus goes to the name edit only when it sits permanently on the skin.
    if (permanentName_ && nameEdit_) nameEdit_->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---- Showing the models ----------------------------------------------------------------------

void MacroManagerMode::ShowAll() {
    if (!skin_) return;
    MacroStore& store = window_.Store();
    // Covers only the list and name updates; ShowOptions and ShowEvents set showing_ themselves.
    showing_ = true;
    ShowMacroList(macroList_, store);
    const std::u16string name = store.entry(store.selected());
    ShowNameEdit(name);
    SetButtonText(skin_, items::kMacroSelect, QString::fromStdU16String(name));
    showing_ = false;
    ShowOptions();
    ShowEvents();
}

void MacroManagerMode::ShowOptions() {
    MacroEditor& editor = window_.Editor();
    const MacroRecord& record = window_.Working();
    showing_ = true;
    const DelayRecording delays = editor.delayRecording();
    SetButtonChecked(skin_, items::kDelayOnOff, delays != DelayRecording::kOff);
    SetRadioChoice(skin_, {items::kDelayOn, items::kDelayOff, items::kDelayFixed},
                   DelayRadioIndex(delays));
    // The record side is read straight from the options byte, and the kOptInsertAfter bit selects
    // After, which is radio index 1.
    const bool after = (record.bytes[MacroRecord::kRecordOptions] & MacroRecord::kOptInsertAfter);
    SetRadioChoice(skin_, {items::kRecordBefore, items::kRecordAfter}, after ? 1 : 0);
    SetRadioChoice(skin_, {items::kLoopTimes, items::kLoopUntilPress, items::kLoopUntilRelease},
                   static_cast<int>(editor.playbackMode()));
    if (repeatEdit_) repeatEdit_->setText(QString::fromStdU16String(editor.repeatText()));
    if (fixedDelayEdit_) fixedDelayEdit_->setText(QString::number(record.fixedDelay()));
    showing_ = false;
}

void MacroManagerMode::ShowEvents() {
    if (!skin_) return;
    showing_ = true;
    ShowEventList(eventList_, window_.Editor().list());
    showing_ = false;
    EnableControls();
}

void MacroManagerMode::ShowNameEdit(const std::u16string& text) {
    if (!nameEdit_) return;
    // Restores the earlier value rather than clearing it, because ShowAll calls this while it is
    // already showing.
    const bool wasShowing = showing_;
    showing_ = true;
    nameEdit_->setText(QString::fromStdU16String(text));
    showing_ = wasShowing;
    // Rechecks the clash colour for the new text.
    NameEdited();
}

void MacroManagerMode::EnableControls() {
    if (!skin_) return;
    const MacroStore& store = window_.Store();
    const MacroEditor& editor = window_.Editor();
    const bool selected = store.selected() >= 0;
    const bool recording = editor.recording();
    const bool insertPage = editor.insertPageOpen();
    // idle means neither recording nor an insertion open, and most list and macro buttons need it.
    const bool idle = !recording && !insertPage;
    const bool hasUnnamed = store.FindMacroByName(u"") >= 0;
    // New and Import stay possible in a full store as long as some macro has an empty name.
    const bool canAdd = !store.full() || hasUnnamed;
    const std::u16string name = store.entry(store.selected());

    SetButtonEnabled(skin_, items::kNew, idle && canAdd);
    SetButtonEnabled(skin_, items::kImport, idle && canAdd);
    SetButtonEnabled(skin_, items::kDelete, idle && selected);
    // Copy needs a free slot, so it stays disabled in a full store even when unnamed macros exist.
    SetButtonEnabled(skin_, items::kCopy, idle && selected && !store.full());
    SetButtonEnabled(skin_, items::kExport,
                     idle && selected && !name.empty() && !editor.list().empty());
    SetButtonEnabled(skin_, items::kMacroSelect, idle && store.count() > 0);
    const bool options = selected && idle;
    SetButtonsEnabled(skin_,
                      {items::kDelayOnOff, items::kDelayOn, items::kDelayOff, items::kDelayFixed,
                       items::kRecordBefore, items::kRecordAfter, items::kLoopTimes,
                       items::kLoopUntilPress, items::kLoopUntilRelease},
                      options);
    if (repeatEdit_) repeatEdit_->setEnabled(options);
    if (fixedDelayEdit_) fixedDelayEdit_->setEnabled(options);
    if (nameEdit_) nameEdit_->setEnabled(idle);
    macroList_->setEnabled(idle);
    // The event list stays usable on the insert page but not while recording or while a delay is
    // being edited.
    eventList_->setEnabled(!recording && editor.delayEditorIndex() < 0);

    // Recording: the record buttons start and stop a fresh recording; the insert page has
    // its own.
    const bool freshRecording = recording && !editor.inserting();
    SetButtonEnabled(skin_, items::kStartRecord, !insertPage);
    // Touched only when they change: setting a button's look while the user presses it
    // would lose the press.
    if (TSkinButton* record = FindButton(skin_, items::kStartRecord)) {
        if (record->Checked != freshRecording)
            SetButtonChecked(skin_, items::kStartRecord, freshRecording);
        const QString caption = window_.Text(freshRecording ? kTextStop : kTextStart);
        if (record->Caption != caption) SetButtonText(skin_, items::kStartRecord, caption);
    }
    SetButtonEnabled(skin_, items::kRecordStart, !insertPage && !recording);
    SetButtonEnabled(skin_, items::kRecordStop, !insertPage && recording);

    const bool haveInsertSkins = true;  // shipped with the manager's skin
    const EventButtons buttons = editor.buttons(haveInsertSkins);
    SetButtonEnabled(skin_, items::kInsertDelay, idle && buttons.insertDelay);
    SetButtonEnabled(skin_, items::kItemDelete, idle && buttons.remove);
    SetButtonEnabled(skin_, items::kItemUp, idle && buttons.up);
    SetButtonEnabled(skin_, items::kItemDown, idle && buttons.down);
    SetButtonEnabled(skin_, items::kItemDeleteAll, idle && buttons.removeAll);
    // On the insert page, the insert toggle stays enabled so it can be unchecked to cancel, except
    // while the page is recording.
    SetButtonEnabled(skin_, items::kItemInsert, insertPage ? !recording : buttons.insertPage);
    SetButtonChecked(skin_, items::kItemInsert, insertPage);
    SetButtonText(skin_, items::kCaptionInsertOption,
                  window_.Text(insertPage ? kTextInsert : kTextPlaybackOption));
    SetButtonEnabled(skin_, items::kOk, idle);
    // The insert page is refreshed last, from the same editor state.
    insertPage_->Refresh();
}

// ---- The name edit and renaming --------------------------------------------------------------

void MacroManagerMode::NameEdited() {
    if (!nameEdit_) return;
    nameClash_ = manager_.NameClashes(Text16(nameEdit_));
    QPalette palette = nameEdit_->palette();
    const QVariant normal = nameEdit_->property(kNormalColourProperty);
    // A clashing name turns fuchsia. Otherwise the colour returns to the one stored in Layout, or
    // white when none was stored.
    palette.setColor(
        QPalette::Text,
        nameClash_ ? kFuchsia : (normal.isValid() ? normal.value<QColor>() : QColor(kWhite)));
    nameEdit_->setPalette(palette);
}

bool MacroManagerMode::RenamePending() const {
    const MacroStore& store = window_.Store();
    if (store.selected() < 0) return false;
    // A rename is pending when a macro is selected and the edit differs from its stored name.
    return Text16(nameEdit_) != store.entry(store.selected());
}

void MacroManagerMode::RenameEnter() {
    // Renames are ignored while recording and after the window has closed.
    if (!open_ || window_.Editor().recording()) return;
    manager_.RenameEnter(Text16(nameEdit_));
    ShowAll();
}

void MacroManagerMode::RenameEscape() {
    if (!open_ || window_.Editor().recording()) return;
    manager_.RenameEscape();
    ShowAll();
}

void MacroManagerMode::PictureMousePress(const QPoint& at, Qt::MouseButton button) {
    // Any click first closes an open delay editor with its typed value.
    if (window_.Editor().delayEditorIndex() >= 0) CloseDelayEditor(button != Qt::RightButton);
    if (window_.Editor().recording() || busy_) return;
    const MacroStore& store = window_.Store();
    // Nothing can be confirmed when no macro is selected and the name edit is empty.
    if (store.selected() < 0 && Text16(nameEdit_).empty()) return;
    if (button == Qt::LeftButton) {
        // New takes the typed name itself; the drop-down of names drops what was typed.
        if (Inside(FindButton(skin_, items::kNew), at)) return;
        if (Inside(FindButton(skin_, items::kMacroSelect), at)) {
            if (RenamePending()) RenameEscape();
            return;
        }
        // A left press anywhere else confirms a pending rename, so clicking away keeps the typed
        // name.
        if (RenamePending()) RenameEnter();
    } else if (button == Qt::RightButton) {
        // A right press drops a pending rename, and it also does so when the selected macro has no
        // name.
        if (RenamePending() || store.entry(store.selected()).empty()) RenameEscape();
    }
}

void MacroManagerMode::MacroListActivated(int row) {
    // Ignored while the lists are being filled, so only the user's choice selects a macro.
    if (showing_ || !open_) return;
    window_.Editor().SelectMacro(row);
    ShowAll();
}

void MacroManagerMode::MacroListDoubleClick(int row) {
    if (!open_ || row < 0) return;
    // Starts a rename and then shows the edit focused with all text selected, so typing replaces
    // the name.
    manager_.StartRename(row);
    ShowAll();
    if (!nameEdit_) return;
    if (!permanentName_) {
        // In place: over the entry, with the list's font, on white.
        const QRect entry = macroList_->visualItemRect(macroList_->item(row));
        // The entry rectangle is in viewport coordinates and is mapped to the window, which owns
        // the edit.
        const QRect onWindow(macroList_->viewport()->mapTo(&window_, entry.topLeft()),
                             entry.size());
        nameEdit_->setFont(macroList_->font());
        window_.Services().PlaceControl(onWindow, nameEdit_, true, kNoColour, kWhite);
    }
    nameEdit_->setFocus(Qt::OtherFocusReason);
    nameEdit_->selectAll();
}

// ---- The buttons -----------------------------------------------------------------------------

void MacroManagerMode::Click(TSkinButton* button) {
    if (!button || !skin_ || !open_ || busy_) return;
    MacroEditor& editor = window_.Editor();
    // Any button first commits an open delay editor.
    if (editor.delayEditorIndex() >= 0) CloseDelayEditor(true);
    const std::string_view name = button->Name;
    if (name == items::kNew) {
        NewMacro();
    } else if (name == items::kCopy) {
        CopyMacro();
    } else if (name == items::kDelete) {
        DeleteMacro();
    } else if (name == items::kExport) {
        ExportMacro();
    } else if (name == items::kImport) {
        ImportMacro();
    } else if (name == items::kMacroSelect) {
        ChooseMacro();
    } else if (name == items::kStartRecord || name == items::kRecordStart ||
               name == items::kRecordStop) {
        ToggleRecording();
    } else if (name == items::kDelayOnOff) {
        // A checked toggle records measured delays and an unchecked one records none.
        editor.setDelayRecording(button->Checked ? DelayRecording::kMeasured
                                                 : DelayRecording::kOff);
        ShowOptions();
    } else if (name == items::kDelayOn) {
        editor.setDelayRecording(DelayRecording::kMeasured);
        ShowOptions();
    } else if (name == items::kDelayOff) {
        editor.setDelayRecording(DelayRecording::kOff);
        ShowOptions();
    } else if (name == items::kDelayFixed) {
        editor.setDelayRecording(DelayRecording::kFixed);
        ShowOptions();
    } else if (name == items::kRecordBefore || name == items::kRecordAfter) {
        editor.setRecordAfter(name == items::kRecordAfter);
        ShowOptions();
    } else if (name == items::kLoopTimes) {
        editor.setPlaybackMode(PlaybackMode::kRepeatTimes);
        ShowOptions();
    } else if (name == items::kLoopUntilPress) {
        editor.setPlaybackMode(PlaybackMode::kUntilPressed);
        ShowOptions();
    } else if (name == items::kLoopUntilRelease) {
        editor.setPlaybackMode(PlaybackMode::kWhileHeld);
        ShowOptions();
    } else if (name == items::kInsertDelay) {
        // The toolbar buttons reuse the event menu's actions; this button inserts before the
        // current event.
        EventMenuChosen(static_cast<int>(EventMenuAction::kInsertDelayBefore));
    } else if (name == items::kItemDelete) {
        EventMenuChosen(static_cast<int>(EventMenuAction::kDelete));
    } else if (name == items::kItemDeleteAll) {
        DeleteAllEvents();
    } else if (name == items::kItemUp || name == items::kItemDown) {
        // Up moves the selection by -1 and Down by +1.
        editor.MoveSelected(name == items::kItemUp ? -1 : 1);
        ShowEvents();
    } else if (name == items::kItemInsert) {
        ToggleInsertPage(button->Checked);
    }
}

void MacroManagerMode::NewMacro() {
    const int slot = manager_.NewMacro(Text16(nameEdit_));
    // The typed name goes to the new macro.
    if (slot < 0) return;  // the store is full
    ShowAll();
    if (!nameEdit_) return;
    if (permanentName_) {
        nameEdit_->setFocus(Qt::OtherFocusReason);
        nameEdit_->selectAll();
    } else {
        // Without a name element, the new entry is renamed in place, as on a double click.
        MacroListDoubleClick(slot);
    }
}

void MacroManagerMode::CopyMacro() {
    const int slot = manager_.CopyMacro();
    if (slot < 0) return;
    ShowAll();
    if (permanentName_ && nameEdit_) {
        nameEdit_->setFocus(Qt::OtherFocusReason);
        nameEdit_->selectAll();
    } else {
        MacroListDoubleClick(slot);
    }
}

int MacroManagerMode::ShowMessage(const std::string& skinIni, int textId) {
    const QPointer<MacroManagerMode> self(this);
    // busy_ blocks clicks and presses while the modal box runs its own event loop. If the mode is
    // destroyed during it, busy_ is left alone and the answer counts as Cancel.
    ++busy_;
    const int answer =
        messageBox_->ShowMessageBox(skinIni, window_.Text16(textId), std::u16string(), {});
    if (!self) return ui::kMessageCancel;
    --busy_;
    // The window may have been closed meanwhile (the program ending).
    return open_ ? answer : ui::kMessageCancel;
}

void MacroManagerMode::DeleteMacro() {
    if (window_.Store().selected() < 0) return;
    // Any answer other than Ok keeps the macro.
    if (ShowMessage("skin_message.ini", kTextSureDelete) != ui::kMessageOk) return;
    manager_.DeleteSelected();
    ShowAll();
}

void MacroManagerMode::DeleteAllEvents() {
    if (ShowMessage("skin_message.ini", kTextDeleteContent) != ui::kMessageOk) return;
    window_.Editor().RemoveAll();
    ShowEvents();
}

void MacroManagerMode::ExportMacro() {
    const MacroStore& store = window_.Store();
    // Needs a selected, named macro with events, the same rule that enables the Export button.
    if (store.count() == 0 || store.selected() < 0 || window_.Editor().list().empty() ||
        MacroName(window_.Working()).empty())
        return;
    QFileDialog dialog(&window_);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kMacroFilter);
    dialog.setDefaultSuffix(kMacroSuffix);
    // Proposes the macro's name with the suffix, so a macro named Fire suggests "Fire.macro".
    dialog.selectFile(QString::fromStdU16String(MacroName(window_.Working())) + QLatin1Char('.') +
                      kMacroSuffix);
    const QPointer<MacroManagerMode> self(this);
    ++busy_;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The same guard as in ShowMessage, for the modal file dialog.
    if (!self) return;
    --busy_;
    if (!open_ || !accepted || dialog.selectedFiles().isEmpty()) return;
    window_.activateWindow();
    std::string why;
    // A file that cannot be written is left alone without a message, as the store is.
    (void)z472::ExportMacro(store, dialog.selectedFiles().first().toStdString(), &why);
}

void MacroManagerMode::ImportMacro() {
    MacroStore& store = window_.Store();
    // The same rule that enables the Import button: a free slot or an unnamed macro.
    if (store.full() && store.FindMacroByName(u"") < 0) return;
    QFileDialog dialog(&window_);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setNameFilter(kMacroFilter);
    dialog.setDefaultSuffix(kMacroSuffix);
    const QPointer<MacroManagerMode> self(this);
    ++busy_;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!self) return;
    --busy_;
    if (!open_ || !accepted || dialog.selectedFiles().isEmpty()) return;
    window_.activateWindow();
    std::string why;
    // A file that is not a macro file is ignored without a message.
    const int slot = z472::ImportMacro(store, dialog.selectedFiles().first().toStdString(), &why);
    if (slot < 0) return;
    // The imported macro becomes the selected one.
    window_.Editor().SelectMacro(slot);
    ShowAll();
}

void MacroManagerMode::ChooseMacro() {
    if (!namesMenu_) return;
    // The menu is refilled from the store each time, and the chosen tag is taken as the macro's
    // index.
    FillMacroNamesMenu(namesMenu_, window_.Store().entries());
    window_.Services().ShowPopupMenu(namesMenu_, skin_, items::kMacroSelect, ui::kPopupBelow,
                                     [this](QAction*, int tag) {
                                         // A choice that arrives after the window closed is
                                         // dropped.
                                         if (!open_) return;
                                         window_.Editor().SelectMacro(tag);
                                         ShowAll();
                                     });
}

// ---- Recording -------------------------------------------------------------------------------

void MacroManagerMode::ToggleRecording() {
    MacroEditor& editor = window_.Editor();
    // All three record buttons share this toggle: while recording, any of them stops it.
    if (editor.recording()) {
        editor.StopRecording();
        ShowAll();
        return;
    }
    if (window_.Store().selected() < 0) {
        EnableControls();  // the toggle shows unchecked again
        ShowMessage("skin_message_hint.ini", kTextSelectFirst);
        return;
    }
    // The buttons' recording starts with no insert position (-1).
    StartRecordingAt(-1, false, false);
}

void MacroManagerMode::StartRecordingAt(int insertPosition, bool after, bool fromMenu) {
    MacroEditor& editor = window_.Editor();
    // The capture is watched before recording starts, so its first key already refreshes the list.
    WatchCapture();
    // From the event menu, the editor records before or after the current event, and
    // insertPosition is not used.
    if (fromMenu)
        editor.StartRecordAt(after);
    else
        editor.StartRecording(insertPosition);
    ShowAll();
}

void MacroManagerMode::WatchCapture() {
    MacroCapture* capture = window_.Capture();
    // Connects once per capture object and does nothing when there is no capture.
    if (!capture || watchedCapture_ == capture) return;
    watchedCapture_ = capture;
    // Shown from the event loop: the capture's handler must answer at once, and a burst of
    // keys is shown once.
    connect(capture, &MacroCapture::keyHandled, this, [this] {
        // Collapses a burst of keys: only the first key queues KeyHandled, and KeyHandled clears
        // the flag when it runs.
        if (keyRefreshQueued_) return;
        keyRefreshQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { KeyHandled(); }, Qt::QueuedConnection);
    });
}

void MacroManagerMode::KeyHandled() {
    // Cleared first so that keys arriving during the refresh queue a new one.
    keyRefreshQueued_ = false;
    if (!open_ || !skin_) return;
    // A recording that stopped itself at 125 entries committed; show the stored macro.
    if (!window_.Editor().recording())
        ShowAll();
    else
        ShowEvents();
}

// ---- The insert page -------------------------------------------------------------------------

void MacroManagerMode::ToggleInsertPage(bool open) {
    MacroEditor& editor = window_.Editor();
    // When the area element is missing or the page's skin fails, EnableControls unchecks the
    // toggle again, because it checks it only while the editor has an insertion open.
    if (open && !editor.insertPageOpen()) {
        const TSkinButton* area = FindButton(skin_, items::kInsertPageArea);
        if (!area || !insertPage_->Open(editor.insertMode(), area->Main.Rect)) {
            EnableControls();
            return;
        }
        // The page can start a recording, so its keys must refresh the list as well.
        WatchCapture();
    } else if (!open && editor.insertPageOpen()) {
        // Unchecking cancels the insertion and frees the page.
        insertPage_->Cancel();
        ShowAll();
        return;
    }
    // Also reached when the toggle already agrees with the editor, just to bring the buttons back
    // in line.
    EnableControls();
}

void MacroManagerMode::InsertPageChanged() {
    if (!open_) return;
    // The page may have started a recording since the last call.
    WatchCapture();
    // The editor closes the page on its Ok and Cancel: its skin goes.
    if (!window_.Editor().insertPageOpen()) insertPage_->Close();
    ShowAll();
}

// ---- The event list --------------------------------------------------------------------------

void MacroManagerMode::EventSelectionChanged() {
    if (showing_ || !open_) return;
    MacroEventList& list = window_.Editor().list();
    // Takes the user's choice into the model before deciding the current row.
    ReadEventSelection(eventList_, list);
    // With one entry selected, that entry is the current one.
    if (list.selectedCount() == 1) {
        const int only = list.selectedIndexes().front();
        if (list.current() != only) list.setCurrent(only);
    }
    EnableControls();
}

void MacroManagerMode::EventListPress(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    MacroEditor& editor = window_.Editor();
    if (editor.delayEditorIndex() >= 0) CloseDelayEditor(true);
    // Any press commits the delay editor, but only a right press outside recording goes on to the
    // menu.
    if (mouse->button() != Qt::RightButton || editor.recording()) return;
    const int row = eventList_->indexAt(mouse->position().toPoint()).row();
    // A press below the last row opens nothing.
    if (row < 0) return;
    MacroEventList& list = editor.list();
    // Reads the view first, so earlier left clicks are in the model.
    ReadEventSelection(eventList_, list);
    // A right press on an unselected row selects only that row. On a selected row it keeps the
    // selection and makes the row current, so the menu acts on the whole selection.
    if (!list.at(row).selected)
        list.selectOnly(row);
    else
        list.setCurrent(row);
    ShowEvents();
    if (!eventMenu_) return;
    // The menu shows only the items the editor allows for this selection.
    ShowEventMenuItems(eventMenu_, editor.menuItems());
    window_.Services().ShowPopupMenu(eventMenu_, nullptr, {}, ui::kPopupBelow,
                                     [this](QAction*, int tag) { EventMenuChosen(tag); });
}

void MacroManagerMode::EventListDoubleClick(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int row = eventList_->indexAt(mouse->position().toPoint()).row();
    MacroEditor& editor = window_.Editor();
    // Only delay entries open the inline editor, and the row is checked before the entry is read.
    if (row < 0 || editor.recording() || editor.list().at(row).kind != MacroEntryKind::kDelay)
        return;
    // The double-clicked delay becomes the only selection.
    editor.list().selectOnly(row);
    if (editor.OpenDelayEditor(row)) OpenDelayEditorWidget();
}

void MacroManagerMode::EventMenuChosen(int tag) {
    if (!open_) return;
    MacroEditor& editor = window_.Editor();
    switch (EventMenuActionOf(tag)) {
        case EventMenuAction::kRecordBefore:
        case EventMenuAction::kRecordAfter:
            StartRecordingAt(-1, EventMenuActionOf(tag) == EventMenuAction::kRecordAfter, true);
            return;
        case EventMenuAction::kInsertDelayBefore:
        case EventMenuAction::kInsertDelayAfter:
            // Inserting a delay may open the editor on the new entry; the widget follows only if
            // it did.
            editor.InsertDelay(EventMenuActionOf(tag) == EventMenuAction::kInsertDelayAfter);
            ShowEvents();
            if (editor.delayEditorIndex() >= 0) OpenDelayEditorWidget();
            return;
        case EventMenuAction::kEditDelay:
            // Edits the current entry, provided the editor agrees to open it.
            if (editor.list().validCurrent() && editor.OpenDelayEditor(editor.list().current()))
                OpenDelayEditorWidget();
            return;
        case EventMenuAction::kDelete:
            editor.RemoveSelected();
            ShowEvents();
            return;
        case EventMenuAction::kMouseEvent:
            return;  // kept hidden: mouse events are not recorded
    }
}

void MacroManagerMode::OpenDelayEditorWidget() {
    const int index = window_.Editor().delayEditorIndex();
    // Does nothing unless the editor has an entry open that the view also has.
    if (!delayEditor_ || index < 0 || index >= eventList_->count()) return;
    // Fills the view first, so the row exists and its rectangle is current.
    ShowEvents();
    eventList_->scrollToItem(eventList_->item(index));
    const QRect entry = eventList_->visualItemRect(eventList_->item(index));
    const auto* delegate = qobject_cast<MacroEventDelegate*>(eventList_->itemDelegate());
    QRect cell = entry;
    // Covers the key column and is cut at the row's end, or covers the whole row when there is no
    // key column. Example: a row 0 to 299 with keyLeft 80 and keyWidth 300 gives a width of
    // min(300, 220), which is 220.
    if (delegate && delegate->columns().keyWidth > 0) {
        cell.setLeft(entry.left() + delegate->columns().keyLeft);
        cell.setWidth(std::min(delegate->columns().keyWidth, entry.right() - cell.left() + 1));
    }
    const QRect onWindow(eventList_->viewport()->mapTo(&window_, cell.topLeft()), cell.size());
    delayEditor_->setFont(eventList_->font());
    delayEditor_->setText(QString::fromStdU16String(window_.Editor().list().at(index).text));
    window_.Services().PlaceControl(onWindow, delayEditor_, true, kNoColour, kWhite);
    QPalette palette = delayEditor_->palette();
    // Black text on the white background that PlaceControl gives.
    palette.setColor(QPalette::Text, Qt::black);
    delayEditor_->setPalette(palette);
    delayEditor_->selectAll();
    delayEditor_->setFocus(Qt::OtherFocusReason);
    // Disables the event list while the edit is open.
    EnableControls();
}

void MacroManagerMode::CloseDelayEditor(bool accept) {
    MacroEditor& editor = window_.Editor();
    // Returns when no delay is being edited, so a second close, such as Enter followed by the
    // focus-out, does nothing.
    if (editor.delayEditorIndex() < 0) return;
    const std::u16string text = Text16(delayEditor_);
    // The editor decides what accepted text becomes, and rejected text is dropped.
    editor.CloseDelayEditor(text, accept);
    if (delayEditor_) delayEditor_->hide();
    ShowEvents();
}

// ---- OK and the end --------------------------------------------------------------------------

bool MacroManagerMode::Commit() {
    // Keeps a typed delay and cancels an open insertion before saving, so only finished edits
    // reach the record.
    CloseDelayEditor(true);
    if (insertPage_->isOpen()) insertPage_->Cancel();
    MacroRecord record = window_.Working();
    // True only when MacroManager::Ok reports kResultOk.
    return manager_.Ok(record) == MacroManager::kResultOk;
}

void MacroManagerMode::Closing() {
    if (!open_) return;
    // Unlike Commit, closing discards a delay being edited.
    CloseDelayEditor(false);
    MacroEditor& editor = window_.Editor();
    if (editor.recording()) editor.StopRecording();
    insertPage_->Cancel();
    // With open_ false, queued callbacks, hooks and filtered events all return early.
    open_ = false;
    window_.Store().setHooks({});
}

void MacroManagerMode::SkinFreed() {
    // Called when the manager's skin goes. The page's skin and the picture's filter go with it,
    // and a null skin_ makes the Show functions do nothing until the next Layout.
    insertPage_->Close();
    if (imageFilter_) imageFilter_->removeEventFilter(this);
    imageFilter_ = nullptr;
    skin_ = nullptr;
}

bool MacroManagerMode::eventFilter(QObject* watched, QEvent* event) {
    // Once closed, events pass through untouched.
    if (!open_) return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (watched == imageFilter_ && type == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        PictureMousePress(mouse->position().toPoint(), mouse->button());
    } else if (watched == eventList_->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            EventListPress(event);
            // The view would move the selection on a right press; the menu did what it must.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
        } else if (type == QEvent::MouseButtonDblClick) {
            EventListDoubleClick(event);
        }
    } else if (watched == macroList_->viewport() && type == QEvent::MouseButtonPress) {
        // A press in the macro list commits an open delay editor.
        if (window_.Editor().delayEditorIndex() >= 0) CloseDelayEditor(true);
    } else if (watched == delayEditor_ && type == QEvent::FocusOut) {
        // Leaving the editor keeps what was typed; later, not while the focus moves.
        QMetaObject::invokeMethod(
            this, [this] { CloseDelayEditor(true); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace z472::macro
