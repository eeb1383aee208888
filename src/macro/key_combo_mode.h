// Mode 0 of the macro window, the key-combination editor ("skin_shortcut.ini"): the toggles
// None, Ctrl, Shift, Alt and Win, and the single-key edit. OK writes four modifier words and
// the key's press word (class 3); with neither a key nor a modifier it fails and the key
// keeps its action.
#pragma once

#include "macro/macro_window_mode.h"
#include "macro/single_key_edit.h"

namespace z472::macro {

class TFormSetup;

class KeyComboMode : public MacroWindowMode {
public:
    explicit KeyComboMode(TFormSetup& window);

    void Layout(TSkin* skin) override;
    bool Show() override;
    bool WantsKeyboardHook() const override { return true; }
    bool TakesHookKey() const override { return key_.WaitsForKey(); }
    void HookKey(const std::u16string& name, std::uint16_t word) override;
    void Click(TSkinButton* button) override;
    bool Commit() override;

    // For tests: the single-key edit.
    const SingleKeyEdit& singleKey() const { return key_; }

private:
    // Shows the modifier toggles: enabled and checked from the record unless None is checked.
    void ShowModifiers(bool none);

    TFormSetup& window_;
    SingleKeyEdit key_;
};

}  // namespace z472::macro
