// The profile manager ("skin_profile_manager.ini"): the names of the five onboard profiles
// and the program linked to each (the keyboard switches to a profile when its program opens a
// window). The dialog works on a copy of the names and paths; APPLY hands the copy to the
// main window without closing, Import and Export run the main window's profile file dialogs
// for the profile shown. Modal over the main window; the skin is created at each opening and
// freed when the dialog closes.
#pragma once

#include <array>
#include <functional>
#include <string>

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>

#include "skin/skin.h"

class QEvent;
class QFileDialog;
class QKeyEvent;
class QLineEdit;

namespace z472::ui {
class MainFormServices;
}

namespace z472::editors {

// What the dialog edits: the profile shown and the five names and program paths. The
// setters cut a text to what a profile record holds (20 and 520 UTF-16 units), never between
// the two halves of a character outside the Basic Multilingual Plane.
struct ProfileManagerBlock {
    static constexpr int kProfiles = 5;
    static constexpr int kMaxNameChars = 20;
    static constexpr int kMaxPathChars = 520;

    int current = 0;
    std::array<std::u16string, kProfiles> names;
    std::array<std::u16string, kProfiles> paths;

    void setName(int profile, std::u16string_view name);
    void setPath(int profile, std::u16string_view path);
    bool operator==(const ProfileManagerBlock&) const = default;
};

// The text cut to at most `maxUnits` UTF-16 units, without a lone first half of a pair.
std::u16string CutText(std::u16string_view text, int maxUnits);

// What the dialog asks of the main window; every hook may be empty.
struct ProfileManagerHooks {
    // Takes the block into the device's profile records (APPLY, and after an import).
    std::function<void(const ProfileManagerBlock&)> apply;
    // The block as the device's records hold it now (after an import).
    std::function<ProfileManagerBlock()> read;
    // The main window's import and export of one profile's file.
    std::function<void(int profile)> importProfile;
    std::function<void(int profile)> exportProfile;
};

class ProfileManagerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    // `skinFolder` ends with '/'; `text` gives UI texts by id.
    ProfileManagerDialog(QWidget* mainForm, ui::MainFormServices& services, std::string skinFolder,
                         std::function<std::u16string(int id)> text);
    ~ProfileManagerDialog() override;

    // Shows the dialog with `skinFile` on a copy of `block`, centred over the main window
    // (empty `rect`) or within `rect` (screen coordinates). Returns 1 (OK: `block` takes the
    // copy) or 2 (Cancel, Exit, Escape, or a skin that cannot be loaded).
    int RunProfileManager(const std::string& skinFile, ProfileManagerBlock& block, QRect rect,
                          ProfileManagerHooks hooks);

    // For tests: the dialog's parts while it runs.
    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* PathEdit() const { return pathEdit_; }
    TSkin* Skin() const { return skin_.get(); }
    bool IsRunning() const { return running_; }
    const ProfileManagerBlock& Block() const { return block_; }
    // Whether the path edit marks its program as missing (no such file).
    bool PathMarkedMissing() const { return pathMissing_; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SkinClick(TSkinButton* button);
    void ApplyStyles();
    void ShowProfile(int index);
    void ShowPath();
    // Enter in an edit: its text becomes the shown profile's name or path.
    void StoreName();
    void StorePath();
    // Escape in an edit: it shows the stored text again.
    void RestoreEdits();
    bool EditKeyPress(QLineEdit* edit, const QKeyEvent& key);
    // A press on the dialog's picture outside the edits: left keeps what was typed, right
    // takes it back. A press on OK, CANCEL or the close button changes nothing (they answer
    // with the stored texts).
    void PictureMousePress(QPoint at, Qt::MouseButton button);
    void Browse();
    void Import();
    void Export();
    void Apply();

    QWidget* mainForm_;
    ui::MainFormServices& services_;
    std::string skinFolder_;
    std::function<std::u16string(int)> text_;
    SkinPtr skin_;
    TSkinImage* image_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
    ProfileManagerBlock block_;
    ProfileManagerHooks hooks_;
    bool running_ = false;
    bool pathMissing_ = false;
    // While a file dialog (browse, import, export) is open the manager does not close under
    // it; a close asked for meanwhile closes the manager when the file dialog is done.
    int busy_ = 0;
    bool closeWhenIdle_ = false;
    QPointer<QFileDialog> fileDialog_;
};

}  // namespace z472::editors
