// The macro list side of the macro window (the manager and the macro selection) without the
// window: opening on a key's record, selecting, new, copy, delete and renaming macros, the
// name edit's colour, and how OK and Cancel end the window. The events of the selected macro
// are edited through editor().
#pragma once

#include <string>

#include "core/macro_editor.h"
#include "core/macro_record.h"

namespace z472 {

class MacroStore;

class MacroManager {
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    // `editor` works on `store`; both outlive the manager.
    MacroManager(MacroStore& store, MacroEditor& editor) : store_(store), editor_(editor) {}

    MacroEditor& editor() { return editor_; }

    // Opens on a copy of the key's record in the manager (3) or the selection (4): reloads the
    // store and selects the macro named as the record, or nothing (with the default record)
    // when the store has no such name. False when the window cannot open: the selection with
    // an empty store.
    bool Open(int mode, const MacroRecord& keyRecord);
    int mode() const { return mode_; }

    // New (the name edit holds `typedName`): a macro under the typed name, or the one
    // unnamed macro; never a second unnamed one. Returns the new selection, -1 when the
    // store is full. The name edit then has the focus (or renaming starts in place).
    int NewMacro(const std::u16string& typedName);
    // Copy: the working record under the first free "Copy-%05d" in a new slot, selected.
    // -1 when the store is full or every copy name is taken.
    int CopyMacro();
    // Delete (after the user confirmed): removes the selected macro and loads the selection.
    void DeleteSelected();

    // Renaming with the name edit: starting remembers where Escape goes back to.
    void StartRename(int index);
    // Enter: see the window's rules; returns the selection afterwards.
    int RenameEnter(const std::u16string& typedName);
    // Escape: drops an unnamed selected macro and goes back to where renaming started.
    int RenameEscape();
    // The name edit shows a name that another macro carries: it turns fuchsia.
    bool NameClashes(const std::u16string& typedName) const;

    // Ends the window. OK in the manager names unnamed macros and saves the store even when
    // the commit fails; in the selection nothing is saved. Returns the window's result; on
    // kResultOk `keyRecord` takes the working record.
    int Ok(MacroRecord& keyRecord);
    int Cancel();

private:
    int unnamedMacro() const;  // the first macro without a name, -1 when none

    MacroStore& store_;
    MacroEditor& editor_;
    int mode_ = 3;
    int previousSelection_ = -1;
};

}  // namespace z472
