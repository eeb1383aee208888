/*
 * Runs the profile manager: each run copies the caller's block, builds the skin afresh, and keeps
 * two line edits over skin items for the shown profile's name and program path. Skin clicks reach
 * SkinClick, while key presses in the edits and mouse presses on the picture arrive through
 * eventFilter. Typed text enters the copy only through StoreName and StorePath, which cut it with
 * CutText and show the kept text again. A close that arrives while a nested file dialog runs is
 * deferred through busy_ and closeWhenIdle_. The caller's block receives the copy only on OK.
 */
#include "editors/profile_manager_dialog.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "skin/names/profile_manager_names.h"
#include "skin/skin_button.h"
#include "skin/skin_colour.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"
#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"

namespace z472::editors {
namespace {

namespace items = names::profile_manager;

// Ids handed to the text_ callback for captions and button labels; a missing callback leaves every
// label empty.
constexpr int kTextOk = 80;
constexpr int kTextApply = 81;
constexpr int kTextCancel = 82;
constexpr int kTextProfile = 86;
constexpr int kTextImport = 166;
constexpr int kTextExport = 167;
constexpr int kTextTitle = 198;
constexpr int kTextProfileList = 199;
constexpr int kTextProfileItem = 200;
constexpr int kTextProfileName = 201;
constexpr int kTextProfilePath = 202;

// kRed colours the path edit in ShowPath when its program is missing; kProfileGroup is the group
// number every profile toggle gets in ApplyStyles.
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kGrey = 0x808080;
constexpr SkinColour kRed = 0x0000FF;
constexpr int kProfileGroup = 0;

// Browse compares the selected filter with kProgramsFilter by its text, so both uses must name the
// same string.
const QString kProgramsFilter = QStringLiteral("Programs (executable files)");
const QString kAllFilesFilter = QStringLiteral("All files (*)");

using ui::DialogScope;

QString Wide(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Half-open test: with left 10 and right 20, x = 19 is inside and x = 20 is not. A null button,
// such as a skin without that item, never matches.
bool Inside(const TSkinButton* b, QPoint at) {
    if (!b) return false;
    const SkinRect& r = b->Main.Rect;
    return at.x() >= r.left && at.x() < r.right && at.y() >= r.top && at.y() < r.bottom;
}

// A link to a program that is not (or no longer) there is kept, and shown as such.
bool ProgramMissing(const std::u16string& path) {
    // An empty path means no program is linked, so it is never marked missing. isFile is false for
    // a folder too, so a folder path is marked.
    if (path.empty()) return false;
    const QFileInfo info(Wide(path));
    return !info.isFile();
}

}  // namespace

// maxUnits of zero or less gives an empty text. Cutting 21 units to 20 when unit 20 (index 19) is
// a high surrogate keeps 19. A text already within the limit is returned whole.
std::u16string CutText(std::u16string_view text, int maxUnits) {
    if (maxUnits <= 0) return {};
    std::size_t keep = std::min(text.size(), static_cast<std::size_t>(maxUnits));
    if (keep < text.size() && keep > 0 && QChar::isHighSurrogate(text[keep - 1])) --keep;
    return std::u16string(text.substr(0, keep));
}

void ProfileManagerBlock::setName(int profile, std::u16string_view name) {
    // A profile index outside 0..4 changes nothing.
    if (profile < 0 || profile >= kProfiles) return;
    names[static_cast<std::size_t>(profile)] = CutText(name, kMaxNameChars);
}

void ProfileManagerBlock::setPath(int profile, std::u16string_view path) {
    if (profile < 0 || profile >= kProfiles) return;
    paths[static_cast<std::size_t>(profile)] = CutText(path, kMaxPathChars);
}

ProfileManagerDialog::ProfileManagerDialog(QWidget* mainForm, ui::MainFormServices& services,
                                           std::string skinFolder,
                                           std::function<std::u16string(int id)> text)
    : QDialog(mainForm, Qt::Dialog | Qt::FramelessWindowHint),
      mainForm_(mainForm),
      services_(services),
      skinFolder_(std::move(skinFolder)),
      text_(std::move(text)) {
    // The picture and both edits are filtered here: presses on the picture go to
    // PictureMousePress, and keys in the edits go to EditKeyPress. The edits' length limits match
    // what the block setters keep.
    image_ = ui::PrepareSkinnedDialog(this);
    image_->installEventFilter(this);
    services_.CreateTextEdit(nameEdit_, false, this, {}, {}, ProfileManagerBlock::kMaxNameChars);
    services_.CreateTextEdit(pathEdit_, false, this, {}, {}, ProfileManagerBlock::kMaxPathChars);
    for (QLineEdit* edit : {nameEdit_, pathEdit_})
        if (edit) edit->installEventFilter(this);
    ui::HideEditControls(this);
    SetDoubleBuffered(this, true);
}

ProfileManagerDialog::~ProfileManagerDialog() {
    FreeSkin(skin_);
}

int ProfileManagerDialog::RunProfileManager(const std::string& skinFile, ProfileManagerBlock& block,
                                            QRect rect, ProfileManagerHooks hooks) {
    // One manager at a time: a second call from a timer or a device event handled while the
    // manager waits must not take its copy away.
    if (running_ || !nameEdit_ || !pathEdit_) return kResultCancel;
    // Held for the whole call, early returns included.
    const DialogScope dialog;

    ui::HideEditControls(this);
    block_ = block;
    // The caller may pass any index: 7 becomes 4 and -1 becomes 0, so every index into the profile
    // arrays below is valid.
    block_.current = std::clamp(block_.current, 0, ProfileManagerBlock::kProfiles - 1);
    hooks_ = std::move(hooks);
    // A skin left from an earlier run is freed first. If loading fails, Cancel is returned and the
    // caller's block is untouched.
    FreeSkin(skin_);
    skin_ = CreateSkin(
        skinFolder_, skinFile, this, image_,
        [this](TSkin*, TSkinButton* button) { SkinClick(button); }, 0, 0);
    if (!skin_) return kResultCancel;

    QRect over = rect;
    // An empty rect means the main form's geometry, or an empty rect when the form is hidden.
    if (over.isEmpty())
        over = mainForm_ && mainForm_->isVisible() ? mainForm_->geometry() : QRect();
    ui::PlaceSkinnedDialog(skin_.get(), over);
    if (mainForm_) SetFontFace(skin_.get(), mainForm_->font().family(), skin_->FontCharset, false);
    ApplyStyles();

    services_.PlaceControlOnItem(skin_.get(), items::kNameEdit, nameEdit_, false, kNoColour,
                                 kNoColour);
    services_.PlaceControlOnItem(skin_.get(), items::kPathEdit, pathEdit_, false, kNoColour,
                                 kNoColour);
    // The toggle of the shown profile is checked before ShowProfile fills the edits from the copy.
    SetButtonChecked(skin_.get(), items::kProfiles[static_cast<std::size_t>(block_.current)], true);
    ShowProfile(block_.current);
    nameEdit_->setFocus(Qt::OtherFocusReason);
    nameEdit_->selectAll();
    Repaint(skin_.get(), "", false);

    // Set only now, so SkinClick and eventFilter ignore anything that arrives during setup.
    running_ = true;
    // Clears a deferred close left over from an earlier run.
    closeWhenIdle_ = false;
    const QPointer<ProfileManagerDialog> self(this);
    const int result = exec();
    // When the dialog was destroyed during exec its members are gone, so nothing below may run.
    if (!self) return kResultCancel;  // the dialog went away with the main form
    running_ = false;
    // Dropping the hooks keeps no main-window callbacks alive between runs.
    hooks_ = {};
    ui::HideEditControls(this);
    FreeSkin(skin_);
    // Only OK copies the edited block back; Cancel leaves the caller's block as it was, although
    // APPLY may already have handed earlier copies to the main window.
    if (result != kResultOk) return kResultCancel;
    block = block_;
    return kResultOk;
}

void ProfileManagerDialog::ApplyStyles() {
    // Returns an empty QString when no text callback was given.
    auto text = [this](int id) { return text_ ? Wide(text_(id)) : QString(); };
    TSkin* s = skin_.get();
    SetLabel(s, items::kCaptionTitle, text(kTextTitle), 0, 16, kWhite, fsBold, true, false, true);
    SetLabel(s, items::kCaptionProfileList, text(kTextProfileList), -1, 12, kWhite, fsBold, true,
             false, true);
    SetLabel(s, items::kCaptionProfileItem, text(kTextProfileItem), -1, 12, kWhite, fsBold, true,
             false, true);
    SetLabel(s, items::kCaptionProfileName, text(kTextProfileName), -1, 10, kLightGrey, fsBold,
             true, false, true);
    SetLabel(s, items::kCaptionHintProfileName, text(kTextProfileName), -1, 8, kGrey, 0, true,
             false, true);
    SetLabel(s, items::kCaptionProfilePath, text(kTextProfilePath), -1, 10, kLightGrey, fsBold,
             true, false, true);
    const std::pair<std::string_view, int> buttons[] = {
        {items::kOk, kTextOk},         {items::kCancel, kTextCancel}, {items::kApply, kTextApply},
        {items::kImport, kTextImport}, {items::kExport, kTextExport},
    };
    for (const auto& [name, id] : buttons)
        SetLabel4Colours(s, name, text(id), 0, 10, ui::kDialogButtonColours, fsBold, false, false, false);
    // Each profile gets a toggle in one group, labelled with its stored name, and a number label.
    // For j = 0 that label is text 86 followed by "1". LinkButtons ties each name button to its
    // number button.
    for (int j = 0; j < ProfileManagerBlock::kProfiles; ++j) {
        const auto i = static_cast<std::size_t>(j);
        MakeToggle(s, items::kProfiles[i], kProfileGroup, false);
        SetLabel4Colours(s, items::kProfiles[i], Wide(block_.names[i]), 0, 12, ui::kDialogButtonColours,
                         fsBold, false, false, false);
        SetLabel4Colours(s, items::kProfileNumbers[i], text(kTextProfile) + QString::number(j + 1),
                         0, 10, ui::kDialogButtonColours, fsBold, false, false, false);
        LinkButtons(s, items::kProfiles[i], items::kProfileNumbers[i], true, true, false);
    }
}

void ProfileManagerDialog::ShowProfile(int index) {
    // Out-of-range indexes are ignored. Otherwise the index becomes current, the name edit and the
    // path are refreshed, and the toggle shows the stored name.
    if (index < 0 || index >= ProfileManagerBlock::kProfiles) return;
    block_.current = index;
    const auto i = static_cast<std::size_t>(index);
    nameEdit_->setText(Wide(block_.names[i]));
    ShowPath();
    SetButtonText(skin_.get(), items::kProfiles[i], Wide(block_.names[i]));
}

void ProfileManagerDialog::ShowPath() {
    const std::u16string& path = block_.paths[static_cast<std::size_t>(block_.current)];
    pathEdit_->setText(Wide(path));
    pathMissing_ = ProgramMissing(path);
    // The text turns red when the program is missing. Otherwise it takes the skin item's first
    // font colour, or white when the skin has no path item.
    QPalette palette = pathEdit_->palette();
    const TSkinButton* b = FindButton(skin_.get(), items::kPathEdit);
    const SkinColour normal = b ? b->Fonts[0].Colour : kWhite;
    palette.setColor(QPalette::Text, SkinColourToQColor(pathMissing_ ? kRed : normal));
    pathEdit_->setPalette(palette);
    pathEdit_->setToolTip(
        pathMissing_ ? tr("This program is not there (any more); the link is kept.") : QString());
}

void ProfileManagerDialog::StoreName() {
    const auto i = static_cast<std::size_t>(block_.current);
    // setName may cut the text, so the edit is rewritten to show exactly what was kept. Typing 25
    // units leaves the first 20 in both the edit and the toggle.
    block_.setName(block_.current, nameEdit_->text().toStdU16String());
    nameEdit_->setText(Wide(block_.names[i]));
    SetButtonText(skin_.get(), items::kProfiles[i], Wide(block_.names[i]));
}

void ProfileManagerDialog::StorePath() {
    // ShowPath rewrites the edit with the kept text and checks again whether the program exists.
    block_.setPath(block_.current, pathEdit_->text().toStdU16String());
    ShowPath();
}

void ProfileManagerDialog::RestoreEdits() {
    ShowProfile(block_.current);
}

// Enter stores the text of the edit that received it, and Escape refills both edits from the copy.
// Returning true keeps the key from reaching the edit, so Escape here does not close the manager.
bool ProfileManagerDialog::EditKeyPress(QLineEdit* edit, const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (edit == nameEdit_)
                StoreName();
            else
                StorePath();
            return true;
        case Qt::Key_Escape:
            RestoreEdits();
            return true;
        default:
            return false;
    }
}

void ProfileManagerDialog::PictureMousePress(QPoint at, Qt::MouseButton button) {
    if (!skin_ || !running_) return;
    if (button == Qt::RightButton) {
        RestoreEdits();
        return;
    }
    if (button != Qt::LeftButton) return;
    // Returning before the stores below lets OK and Cancel answer with the stored texts, not the
    // typed ones.
    for (std::string_view closing : {items::kOk, items::kCancel, items::kExit})
        if (Inside(FindButton(skin_.get(), closing), at)) return;
    const auto i = static_cast<std::size_t>(block_.current);
    // Each field is stored only when it differs from the copy, so an untouched path is not checked
    // again.
    if (nameEdit_->text().toStdU16String() != block_.names[i]) StoreName();
    if (pathEdit_->text().toStdU16String() != block_.paths[i]) StorePath();
}

void ProfileManagerDialog::SkinClick(TSkinButton* button) {
    // While a file dialog is open (busy_), clicks on the manager's skin are ignored.
    if (!button || !running_ || busy_) return;
    const std::string_view name = button->Name;
    if (name == items::kOk) {
        done(kResultOk);
    } else if (name == items::kCancel || name == items::kExit) {
        done(kResultCancel);
    } else if (name == items::kBrowser) {
        Browse();
    } else if (name == items::kApply) {
        Apply();
    } else if (name == items::kImport) {
        Import();
    } else if (name == items::kExport) {
        Export();
    } else {
        // Any other button that is a profile toggle shows that profile.
        for (int j = 0; j < ProfileManagerBlock::kProfiles; ++j)
            if (name == items::kProfiles[static_cast<std::size_t>(j)]) ShowProfile(j);
    }
}

void ProfileManagerDialog::Apply() {
    // Hands over the copy without closing; the dialog's own copy stays as it is.
    if (hooks_.apply) hooks_.apply(block_);
}

void ProfileManagerDialog::Import() {
    if (!hooks_.importProfile) return;
    const QPointer<ProfileManagerDialog> self(this);
    // The hook may run a nested event loop. Clicks are held off meanwhile, and the dialog may even
    // be destroyed, hence the self check before busy_ is touched.
    ++busy_;
    hooks_.importProfile(block_.current);
    if (!self) return;
    --busy_;
    // reject ran during the hook and asked for a close; it takes place now, as Cancel.
    if (closeWhenIdle_) {
        done(kResultCancel);
        return;
    }
    // The file dialog belongs to the main window, which may keep the activation it gave.
    activateWindow();
    // The imported file may have brought another name and program: the copy is read again
    // (keeping the profile shown) and applied as APPLY does.
    if (hooks_.read) {
        const int current = block_.current;
        block_ = hooks_.read();
        // The re-read copy replaces every name and path, but the profile shown stays the same.
        block_.current = current;
    }
    // Any name may have changed, so every toggle is relabelled, not only the current one.
    for (int j = 0; j < ProfileManagerBlock::kProfiles; ++j)
        SetButtonText(skin_.get(), items::kProfiles[static_cast<std::size_t>(j)],
                      Wide(block_.names[static_cast<std::size_t>(j)]));
    ShowProfile(block_.current);
    Apply();
}

void ProfileManagerDialog::Export() {
    // Same guard as Import; nothing is read back afterwards.
    if (!hooks_.exportProfile) return;
    const QPointer<ProfileManagerDialog> self(this);
    ++busy_;
    hooks_.exportProfile(block_.current);
    if (!self) return;
    --busy_;
    if (closeWhenIdle_) {
        done(kResultCancel);
        return;
    }
    activateWindow();
}

void ProfileManagerDialog::Browse() {
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({kProgramsFilter, kAllFilesFilter});
    // "Programs" lists the files this user may run; "All files" everything.
    const auto listFor = [&dialog](const QString& filter) {
        QDir::Filters shown = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
        // Adding QDir::Executable restricts the list to files the user may run; folders stay
        // listed so the user can navigate.
        if (filter == kProgramsFilter) shown |= QDir::Executable;
        dialog.setFilter(shown);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, listFor);
    dialog.selectNameFilter(kProgramsFilter);
    // The first list is set directly rather than waiting for a filterSelected signal.
    listFor(kProgramsFilter);
    // The folder of the current path (also when the program is gone), else the home folder.
    const QString current = pathEdit_->text().trimmed();
    const QFileInfo info(current);
    // A relative or empty path, or one whose folder is gone, opens the home folder. The file
    // itself is preselected only when it exists.
    if (!current.isEmpty() && info.isAbsolute() && info.absoluteDir().exists()) {
        dialog.setDirectory(info.absolutePath());
        if (info.isFile()) dialog.selectFile(info.absoluteFilePath());
    } else {
        dialog.setDirectory(QDir::homePath());
    }

    // reject uses fileDialog_ to close this dialog, and busy_ blocks skin clicks until it returns.
    fileDialog_ = &dialog;
    const QPointer<ProfileManagerDialog> self(this);
    ++busy_;
    EnterDialog();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    LeaveDialog();
    if (!self) return;
    --busy_;
    fileDialog_ = nullptr;
    if (closeWhenIdle_) {
        done(kResultCancel);
        return;
    }
    activateWindow();
    pathEdit_->setFocus(Qt::OtherFocusReason);
    // A cancelled or empty choice only gives back the focus; the path stays as it was.
    if (!accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    // A path longer than a profile holds would link another program once cut.
    if (chosen.size() > ProfileManagerBlock::kMaxPathChars) {
        QApplication::beep();
        return;
    }
    // The chosen path goes into the copy at once, without waiting for Enter.
    pathEdit_->setText(chosen);
    StorePath();
}

void ProfileManagerDialog::reject() {
    // Escape outside the edits, the window manager's close, or a close from outside.
    if (busy_) {
        closeWhenIdle_ = true;
        if (fileDialog_) {
            fileDialog_->reject();
        } else if (auto* modal = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The main window's import or export dialog, opened from here.
            modal->reject();
        }
        return;
    }
    done(kResultCancel);
}

bool ProfileManagerDialog::eventFilter(QObject* watched, QEvent* event) {
    // Key presses from either edit are handled only while running. A picture press is passed on to
    // the base filter after PictureMousePress, not consumed.
    if (running_ && event->type() == QEvent::KeyPress &&
        (watched == nameEdit_ || watched == pathEdit_))
        return EditKeyPress(static_cast<QLineEdit*>(watched), *static_cast<QKeyEvent*>(event));
    if (watched == image_ && running_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        PictureMousePress(mouse->position().toPoint(), mouse->button());
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace z472::editors
