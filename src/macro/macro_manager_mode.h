// The macro manager (mode 3 of the macro window, "skin_macro_manager.ini"): the macros of
// the store in a list and a drop-down of their names, the name edit, New, Copy, Delete,
// Import and Export; the events of the chosen macro in a four-column list with its editing
// menu, the delay editor and the editing buttons; recording through the keyboard hook; the
// insert page; the record and playback options. Every editing step goes at once into the
// macro's store slot; the store file is written only by OK (SAVE).
//
// The logic is core's (MacroManager for the macro list, MacroEditor for the events); this
// class lays the controls, shows the models after every step and forwards what the user
// does.
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "core/macro_manager.h"
#include "macro/macro_window_mode.h"

class QAction;
class QEvent;
class QLineEdit;
class QListWidget;
class QMenu;
class QPoint;

namespace z472::ui {
class TFormHint;
}

namespace z472::macro {

class MacroCapture;
class MacroInsertPage;
class TFormSetup;

class MacroManagerMode : public QObject, public MacroWindowMode {
    Q_OBJECT
public:
    explicit MacroManagerMode(TFormSetup& window);
    ~MacroManagerMode() override;

    bool Prepare() override { return true; }
    void Layout(TSkin* skin) override;
    bool Show() override;
    void Click(TSkinButton* button) override;
    bool Commit() override;
    void Closing() override;
    void SkinFreed() override;

    // For tests: the controls while the window is open.
    QListWidget* MacroList() const { return macroList_; }
    QListWidget* EventList() const { return eventList_; }
    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* DelayEditor() const { return delayEditor_; }
    QLineEdit* RepeatEdit() const { return repeatEdit_; }
    QLineEdit* FixedDelayEdit() const { return fixedDelayEdit_; }
    QMenu* EventMenu() const { return eventMenu_; }
    QMenu* NamesMenu() const { return namesMenu_; }
    MacroInsertPage* InsertPage() const { return insertPage_; }
    ui::TFormHint* MessageBox() const { return messageBox_.get(); }
    MacroManager& Manager() { return manager_; }
    // The name edit's text shows a clash with another macro's name (fuchsia).
    bool NameEditClashes() const { return nameClash_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyStyles();
    void ShowAll();
    void ShowOptions();
    void ShowEvents();
    void EnableControls();
    void ShowNameEdit(const std::u16string& text);
    void NameEdited();
    void RenameEnter();
    void RenameEscape();
    bool RenamePending() const;
    void PictureMousePress(const QPoint& at, Qt::MouseButton button);

    void NewMacro();
    void CopyMacro();
    void DeleteMacro();
    void ExportMacro();
    void ImportMacro();
    void ChooseMacro();
    void ToggleRecording();
    void StartRecordingAt(int insertPosition, bool after, bool fromMenu);
    void WatchCapture();
    void KeyHandled();
    void DeleteAllEvents();
    void ToggleInsertPage(bool open);
    void InsertPageChanged();

    void EventListPress(QEvent* event);
    void EventListDoubleClick(QEvent* event);
    void EventSelectionChanged();
    void EventMenuChosen(int tag);
    void OpenDelayEditorWidget();
    void CloseDelayEditor(bool accept);
    void MacroListActivated(int row);
    void MacroListDoubleClick(int row);

    int ShowMessage(const std::string& skinIni, int textId);

    TFormSetup& window_;
    MacroManager manager_;
    TSkin* skin_ = nullptr;
    QListWidget* macroList_ = nullptr;
    QListWidget* eventList_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* delayEditor_ = nullptr;
    QLineEdit* repeatEdit_ = nullptr;
    QLineEdit* fixedDelayEdit_ = nullptr;
    QMenu* eventMenu_ = nullptr;
    QMenu* namesMenu_ = nullptr;
    MacroInsertPage* insertPage_ = nullptr;
    std::unique_ptr<ui::TFormHint> messageBox_;
    QPointer<MacroCapture> watchedCapture_;
    QPointer<QObject> imageFilter_;
    bool open_ = false;
    bool permanentName_ = false;
    bool nameClash_ = false;
    bool showing_ = false;   // the views are being filled from the models
    bool clamping_ = false;  // a numeric edit is being forced into its range
    bool keyRefreshQueued_ = false;
    int busy_ = 0;  // a file dialog or a message box is open
};

}  // namespace z472::macro
