/*
 * Runs the insert page, which lays one of two small skins over an area of the macro manager's
 * picture while the editor has an insertion open. Open uses the record skin for the two record
 * modes and the delay skin for every other mode, and keeps the current skin when the kind has not
 * changed. It styles a new skin, lays one of the two delay edits over it, and Refresh then copies
 * the editor's state onto the buttons. Click forwards button presses to the MacroEditor, and the
 * manager's changed callback is then queued on the event loop. The page never frees a skin that is
 * still handling a click: mode switches are queued and Close is left to the manager.
 */
#include "macro/macro_insert_page.h"

#include <QLineEdit>
#include <QMenu>

#include "core/numeric_edit.h"
#include "macro/delay_radios.h"
#include "macro/form_setup.h"
#include "macro/macro_menus.h"
#include "skin/names/macro_manager_names.h"
#include "skin/skin_setters.h"
#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"

namespace z472::macro {
namespace {

namespace items = names::macro_insert;

// Ids of texts looked up through window_.Text.
constexpr int kTextOk = 80;
constexpr int kTextCancel = 82;
constexpr int kTextDelayOn = 160;
constexpr int kTextDelayOff = 161;
constexpr int kTextDelayFixed = 162;
constexpr int kTextDelayTime = 186;
constexpr int kTextStart = 194;
constexpr int kTextStop = 195;
// Toggle group number handed to MakeToggles for the three delay radios.
constexpr int kDelayGroup = 0;
// Range that both delay edits are forced into.
constexpr int kMinDelay = 1;
constexpr int kMaxDelay = 1000;
constexpr SkinColour kLightGrey = 0xC0C0C0;

// Reads the edit as a number, and uses fallback when ParseEditNumber yields no value, so Ok still
// has a delay to hand on.
int EditValue(const QLineEdit* edit, int fallback) {
    const auto value = ParseEditNumber(edit->text().toStdU16String());
    return value ? *value : fallback;
}

}  // namespace

// Both delay edits and the mode menu are created once, here, and belong to the window. The page
// only shows, hides and places them.
MacroInsertPage::MacroInsertPage(TFormSetup& window, std::function<void()> changed)
    : QObject(&window), window_(window), changed_(std::move(changed)) {
    ui::MainFormServices& services = window_.Services();
    // Shared change handler of both edits. Rewriting the text fires the handler again, and
    // clamping_ makes that nested call return at once. For example, 1500 typed comes back as 1000
    // and the text is rewritten.
    const auto clampTo = [this](QLineEdit* edit) {
        // Forced into 1..1000 as soon as it changes.
        if (clamping_ || !edit) return;
        const int value = ClampEditNumber(edit->text().toStdU16String(), kMinDelay, kMaxDelay);
        if (edit->text() != QString::number(value)) {
            clamping_ = true;
            edit->setText(QString::number(value));
            clamping_ = false;
        }
        // Only the record page's fixed delay goes to the editor at once. The delay to insert is
        // read only when Ok is clicked.
        if (edit == fixedDelay1_) window_.Editor().setInsertFixedDelay(value);
    };
    services.CreateNumberEdit(insertDelay_, false, &window_, clampTo, 4);
    services.CreateNumberEdit(fixedDelay1_, false, &window_, clampTo, 4);
    // The delay to insert starts at 20 each time the page is built, while the fixed delay starts
    // from the editor's stored value.
    if (insertDelay_) insertDelay_->setText(QStringLiteral("20"));
    if (fixedDelay1_) fixedDelay1_->setText(QString::number(window_.Editor().insertFixedDelay()));
    services.CreatePopup(modeMenu_, &window_);
    if (modeMenu_) BuildInsertModeMenu(modeMenu_, [this](int id) { return window_.Text(id); });
}

MacroInsertPage::~MacroInsertPage() {
    FreeSkin(skin_);
}

bool MacroInsertPage::Open(InsertMode mode, const SkinRect& area) {
    MacroEditor& editor = window_.Editor();
    // kRecordBefore and kRecordAfter share the record skin, and every other mode uses the delay
    // skin.
    const bool recordPage = mode == InsertMode::kRecordBefore || mode == InsertMode::kRecordAfter;
    // Read before OpenInsertPage changes the editor's mode, so this compares the old page kind
    // with the new one. Switching between the two record modes keeps the skin and only refreshes.
    const bool samePage = skin_ && recordPage == editor.insertPageRecordMode();
    editor.OpenInsertPage(mode);
    area_ = area;
    if (!samePage) {
        FreeSkin(skin_);
        // Both edits are hidden first, and only the one that belongs to the new kind is placed
        // again below.
        insertDelay_->hide();
        fixedDelay1_->hide();
        skin_ = CreateSkin(
            window_.SkinFolderPath(),
            std::string(recordPage ? items::kRecordSkinFile : items::kDelaySkinFile), &window_,
            nullptr, [this](TSkin*, TSkinButton* button) { Click(button); }, area.left, area.top);
        // When the skin cannot be made, the insertion is cancelled in the editor as well, so the
        // editor does not stay open without a page.
        if (!skin_) {
            editor.InsertPageCancel();
            return false;
        }
        SetFontFace(skin_.get(), window_.FontFace(), skin_->FontCharset, false);
        ApplyStyles();
        if (skin_->ImageControl) {
            skin_->ImageControl->raise();
            skin_->ImageControl->setActiveTest([this] { return window_.CountsAsActive(); });
        }
        // The record skin holds the fixed delay and the delay skin holds the delay to insert. Both
        // use the same element name.
        QLineEdit* edit = recordPage ? fixedDelay1_ : insertDelay_;
        window_.Services().PlaceControlOnItem(skin_.get(), items::kDelayEdit, edit, false,
                                              kNoColour, kNoColour);
    }
    // Runs on both paths, so a reused skin still shows the new mode.
    Refresh();
    return true;
}

// Runs once per new skin. Texts and states that follow the editor are set later by Refresh; the
// mode button gets an empty caption here for that reason.
void MacroInsertPage::ApplyStyles() {
    TSkin* s = skin_.get();
    const auto text = [this](int id) { return window_.Text(id); };
    SetLabel(s, items::kCaptionDelayTime, text(kTextDelayTime), -1, 10, kLightGrey, fsBold, true,
             false, true);
    SetLabel(s, items::kCaptionDelayOn, text(kTextDelayOn), -1, 9, kLightGrey, 0, true, false,
             true);
    SetLabel(s, items::kCaptionDelayOff, text(kTextDelayOff), -1, 9, kLightGrey, 0, true, false,
             true);
    SetLabel(s, items::kCaptionDelayFixed, text(kTextDelayFixed), -1, 9, kLightGrey, 0, true, false,
             true);
    SetLabel(s, items::kCaptionDelayUnit, QStringLiteral("ms"), -1, 9, kLightGrey, 0, true, false,
             true);
    // The three delay radios form one group, and each caption is linked to its radio so a click on
    // the caption acts on the radio.
    MakeToggles(s, {items::kDelayOn, items::kDelayOff, items::kDelayFixed}, kDelayGroup);
    LinkButtons(s, items::kDelayOn, items::kCaptionDelayOn, true, true, true);
    LinkButtons(s, items::kDelayOff, items::kCaptionDelayOff, true, true, true);
    LinkButtons(s, items::kDelayFixed, items::kCaptionDelayFixed, true, true, true);
    MakeToggle(s, items::kStartRecord, -1, false);
    SetLabel4Colours(s, items::kStartRecord, text(kTextStart), 0, 10, ui::kDialogButtonColours,
                     fsBold, false, false, false);
    SetLabel4Colours(s, items::kModeSelect, QString(), -1, 10, ui::kDialogButtonColours, fsBold,
                     false, false, false);
    SetLabel4Colours(s, items::kOk, text(kTextOk), 0, 10, ui::kDialogButtonColours, fsBold, false,
                     false, false);
    SetLabel4Colours(s, items::kCancel, text(kTextCancel), 0, 10, ui::kDialogButtonColours, fsBold,
                     false, false, false);
}

void MacroInsertPage::Refresh() {
    if (!skin_) return;
    TSkin* s = skin_.get();
    MacroEditor& editor = window_.Editor();
    // While recording, the mode choice, the delay radios and the fixed-delay edit are disabled,
    // and the record toggle reads Stop.
    const bool recording = editor.recording();
    SetButtonText(s, items::kModeSelect, window_.Text(InsertModeTextId(editor.insertMode())));
    SetButtonEnabled(s, items::kModeSelect, !recording);
    SetButtonChecked(s, items::kStartRecord, recording);
    SetButtonText(s, items::kStartRecord, window_.Text(recording ? kTextStop : kTextStart));
    const DelayRecording delays = editor.insertDelayRecording();
    SetRadioChoice(s, {items::kDelayOn, items::kDelayOff, items::kDelayFixed},
                   DelayRadioIndex(delays));
    SetButtonsEnabled(s, {items::kDelayOn, items::kDelayOff, items::kDelayFixed}, !recording);
    if (fixedDelay1_) fixedDelay1_->setEnabled(!recording);
    SetButtonEnabled(s, items::kOk, editor.insertPageOkEnabled());
    if (modeMenu_) CheckInsertMode(modeMenu_, editor.insertMode());
}

void MacroInsertPage::Click(TSkinButton* button) {
    // Mode select returns without Refresh or a notification, because the menu reports its choice
    // later. Names that match no branch change nothing.
    if (!button || !skin_) return;
    MacroEditor& editor = window_.Editor();
    const std::string_view name = button->Name;
    if (name == items::kModeSelect) {
        ChooseMode();
        return;
    }
    if (name == items::kStartRecord) {
        editor.InsertPageToggleRecording();
    } else if (name == items::kDelayOn) {
        editor.setInsertDelayRecording(DelayRecording::kMeasured);
    } else if (name == items::kDelayOff) {
        editor.setInsertDelayRecording(DelayRecording::kOff);
    } else if (name == items::kDelayFixed) {
        editor.setInsertDelayRecording(DelayRecording::kFixed);
    } else if (name == items::kOk) {
        // Falls back to the editor's default delay when the edit holds no number.
        editor.InsertPageOk(EditValue(insertDelay_, MacroEditor::kDefaultInsertedDelayMs));
    } else if (name == items::kCancel) {
        editor.InsertPageCancel();
    } else {
        return;
    }
    // The editor closed the page on Ok and Cancel; the manager frees it, later: the page's
    // skin is still handling this click.
    Refresh();
    NotifyChanged();
}

void MacroInsertPage::NotifyChanged() {
    // Queued so that the manager's callback, which may free this page's skin, runs only after the
    // click handling has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (changed_) changed_();
        },
        Qt::QueuedConnection);
}

void MacroInsertPage::ChooseMode() {
    if (!modeMenu_ || !skin_) return;
    window_.Services().ShowPopupMenu(modeMenu_, skin_.get(), items::kModeSelect, ui::kPopupBelow,
                                     [this](QAction*, int tag) {
                                         // Only tags 0 to 3 are cast to InsertMode, and any other
                                         // tag is ignored.
                                         if (tag < 0 || tag > 3) return;
                                         // Another page may replace this skin, which is
                                         // still handling the click: later.
                                         QMetaObject::invokeMethod(
                                             this,
                                             [this, tag] {
                                                 // The page may have been closed before the queued
                                                 // call runs.
                                                 if (!skin_) return;
                                                 Open(static_cast<InsertMode>(tag), area_);
                                                 if (changed_) changed_();
                                             },
                                             Qt::QueuedConnection);
                                     });
}

void MacroInsertPage::Cancel() {
    // Cancels in the editor only when an insertion is open, so the manager can call this whether
    // or not one is.
    if (window_.Editor().insertPageOpen()) window_.Editor().InsertPageCancel();
    Close();
}

void MacroInsertPage::Close() {
    // The edits belong to the window, so they must be hidden by hand or they would stay over the
    // manager's picture.
    if (insertDelay_) insertDelay_->hide();
    if (fixedDelay1_) fixedDelay1_->hide();
    FreeSkin(skin_);
}

}  // namespace z472::macro
