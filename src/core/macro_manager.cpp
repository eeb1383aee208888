/*
 * Carries out the macro window's actions on store_ and editor_. Open loads the store and selects
 * the macro the key record names. New, copy, delete and rename change store slots, rebuild the
 * popup list and then reselect, while Ok and Cancel return the window result. previousSelection_
 * keeps the slot selected before a new or rename action, so RenameEscape can go back to it.
 * Unnamed slots act as placeholders: NewMacro reuses them, and they are deleted on escape or when
 * a rename hits another macro's name.
 */
#include "core/macro_manager.h"

#include "core/key_templates.h"
#include "core/macro_store.h"

namespace z472 {

// Returns the first slot whose entry is empty, or -1 when there is none.
int MacroManager::unnamedMacro() const {
    for (int i = 0; i < store_.count(); ++i)
        if (store_.entry(i).empty()) return i;
    return -1;
}

bool MacroManager::Open(int mode, const MacroRecord& keyRecord) {
    mode_ = mode;
    if (editor_.recording()) editor_.StopRecording();
    store_.working() = keyRecord;
    store_.LoadStore(true);
    // In select mode an empty store leaves nothing to pick, so Open fails.
    if (mode_ == kMacroWindowSelect && store_.count() == 0) return false;
    const int found = store_.FindMacroByName(MacroName(keyRecord));
    // An unnamed key record does not stand for an unnamed macro of the store.
    editor_.SelectMacro(MacroName(keyRecord).empty() ? -1 : found);
    previousSelection_ = store_.selected();
    return true;
}

int MacroManager::NewMacro(const std::u16string& typedName) {
    previousSelection_ = store_.selected();
    const int unnamed = unnamedMacro();
    // For an empty typed name this asks whether an unnamed slot already exists; otherwise it asks
    // whether the name is already taken.
    const bool stored = typedName.empty() ? unnamed >= 0 : store_.FindMacroByName(typedName) >= 0;
    int slot;
    if (!stored && !typedName.empty() && unnamed >= 0) {
        store_.ResetWorkingRecord();
        slot = store_.RenameMacro(unnamed, typedName) ? unnamed : -1;
    } else if (!stored) {
        slot = store_.AddMacro(typedName);
    } else {
        // The name is taken, or it is empty and an unnamed slot exists: reuse that unnamed slot or
        // add a fresh unnamed one, never a duplicate.
        slot = unnamed >= 0 ? unnamed : store_.AddMacro(u"");
    }
    if (slot < 0) return -1;
    store_.RebuildPopupList();
    editor_.SelectMacro(slot);
    return slot;
}

int MacroManager::CopyMacro() {
    if (store_.selected() < 0 || store_.full()) return -1;
    const std::optional<std::u16string> name = store_.FreeCopyName();
    if (!name) return -1;
    // The working record is saved before AddMacro and put back after it, so the new slot gets the
    // selected macro's contents.
    MacroRecord copy = store_.working();
    const int slot = store_.AddMacro(u"");
    if (slot < 0) return -1;
    store_.working() = copy;
    store_.RenameMacro(slot, *name);
    store_.RebuildPopupList();
    editor_.SelectMacro(slot);
    // The copy goes straight into rename, with previousSelection_ pointing at the copy.
    StartRename(slot);
    return slot;
}

void MacroManager::DeleteSelected() {
    const int selected = store_.selected();
    if (selected < 0) return;
    const int next = store_.DeleteMacro(selected);
    store_.RebuildPopupList();
    editor_.SelectMacro(next);
}

void MacroManager::StartRename(int index) {
    editor_.SelectMacro(index);
    previousSelection_ = index;
}

bool MacroManager::NameClashes(const std::u16string& typedName) const {
    const int found = store_.FindMacroByName(typedName);
    // An empty name never clashes, and neither does the selected macro's own name.
    return !typedName.empty() && found >= 0 && found != store_.selected();
}

int MacroManager::RenameEnter(const std::u16string& typedName) {
    const int selected = store_.selected();
    if (selected < 0) return selected;
    const int unnamed = unnamedMacro();
    const int owner = typedName.empty() ? -1 : store_.FindMacroByName(typedName);
    if (!typedName.empty() && owner < 0) {
        store_.RenameMacro(selected, typedName);
        store_.RebuildPopupList();
    } else if (typedName.empty() && unnamed >= 0) {
        store_.NameUnnamedMacros(false);
        editor_.SelectMacro(unnamed);
    } else if (owner >= 0 && owner != selected) {
        // A selected unnamed slot is dropped in favour of the owner: with selected 2 and owner 5,
        // slot 2 is deleted and 4 is selected.
        int target = owner;
        if (store_.entry(selected).empty()) {
            store_.DeleteMacro(selected);
            if (target > selected) --target;  // the slots after it moved down
            store_.RebuildPopupList();
        }
        editor_.SelectMacro(target);
    }
    return store_.selected();
}

int MacroManager::RenameEscape() {
    int back = previousSelection_;
    const int selected = store_.selected();
    if (selected >= 0 && store_.entry(selected).empty()) {
        store_.DeleteMacro(selected);
        // Escape removes a selected unnamed slot; if that slot was the previous selection, nothing
        // ends up selected.
        if (back == selected)
            back = -1;
        else if (back > selected)
            --back;  // the slots after it moved down
        store_.RebuildPopupList();
    }
    editor_.SelectMacro(back);
    return store_.selected();
}

int MacroManager::Ok(MacroRecord& keyRecord) {
    if (editor_.recording()) editor_.StopRecording();
    bool committed;
    // Manager mode commits and saves, other modes only commit, and a failed commit is reported as
    // cancel.
    if (mode_ == kMacroWindowManager) {
        committed = editor_.CommitAndSave();
    } else {
        committed = editor_.Commit();
    }
    if (!committed) return kResultCancel;
    // The working record is copied back to the caller only after a successful commit.
    keyRecord = store_.working();
    return kResultOk;
}

int MacroManager::Cancel() {
    if (editor_.recording()) editor_.StopRecording();
    return kResultCancel;
}

}  // namespace z472
