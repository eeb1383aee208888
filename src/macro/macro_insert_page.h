// The insert page of the macro manager: one of two small skins laid over the manager's
// "Page Insert Option" while the page is open ("skin_macro_insert.ini" to record an
// insertion at the current event, "skin_macro_insert_delay.ini" to insert a delay there).
// The page's skin is created when it opens and freed when it closes; its edits belong to the
// macro window and are laid over the page's elements. The editing itself (the backup, the
// insertion, Ok and Cancel) is the macro editor's; the page shows it and forwards clicks.
#pragma once

#include <functional>
#include <string>

#include <QObject>

#include "core/macro_editor.h"
#include "skin/skin.h"

class QLineEdit;
class QMenu;

namespace z472::macro {

class TFormSetup;

class MacroInsertPage : public QObject {
    Q_OBJECT
public:
    // `changed` runs after every step that changed the editor (the manager shows it again
    // and frees the page when the editor closed it); it runs from the event loop, never
    // from within the page's own click.
    MacroInsertPage(TFormSetup& window, std::function<void()> changed);
    ~MacroInsertPage() override;

    // Opens (or switches) the page in `mode` over `area` (picture coordinates of the
    // manager's skin). False when the page's skin cannot be created.
    bool Open(InsertMode mode, const SkinRect& area);
    // Closes the page without touching the editor (the editor's Ok or Cancel did).
    void Close();
    bool isOpen() const { return skin_ != nullptr; }
    // Cancels an open insertion (the manager closing, the insert toggle unchecked).
    void Cancel();
    // Shows the editor's state on the page (record button, Ok, the mode's caption).
    void Refresh();
    // The insert-mode menu, for the page's mode element.
    QMenu* modeMenu() const { return modeMenu_; }
    TSkin* skin() const { return skin_.get(); }
    QLineEdit* delayEdit() const { return insertDelay_; }
    QLineEdit* fixedDelayEdit() const { return fixedDelay1_; }

private:
    void Click(TSkinButton* button);
    void ApplyStyles();
    void ChooseMode();
    void NotifyChanged();

    TFormSetup& window_;
    std::function<void()> changed_;
    SkinPtr skin_;
    SkinRect area_;
    QLineEdit* insertDelay_ = nullptr;  // the delay to insert (delay page), 1..1000, "20"
    QLineEdit* fixedDelay1_ = nullptr;  // the page's own fixed delay (record page), 1..1000
    QMenu* modeMenu_ = nullptr;
    bool clamping_ = false;
};

}  // namespace z472::macro
