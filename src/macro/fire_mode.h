// Modes 1 and 2 of the macro window, the fire editors: the mouse-button fire
// ("skin_fire_button.ini": the button chosen from the button menu on "btn") and the key fire
// ("skin_fire_keyboard.ini": the single-key edit on "btn"), both with the speed (1..255 ms
// between press and release) and the times (0..255, 0 = while the key is held). OK writes
// press, delay, release, delay with the times in byte 2; a key fire without a key fails.
#pragma once

#include <cstdint>

#include "core/assignment_editors.h"
#include "macro/macro_window_mode.h"
#include "macro/single_key_edit.h"

class QLineEdit;
class QMenu;

namespace z472::macro {

class TFormSetup;

class FireMode : public MacroWindowMode {
public:
    static constexpr int kSpeedMin = 1;
    static constexpr int kSpeedMax = 255;
    static constexpr int kTimesMin = 0;
    static constexpr int kTimesMax = 255;

    // `mouse`: the mouse-button fire (mode 1), else the key fire (mode 2).
    FireMode(TFormSetup& window, bool mouse);

    bool Prepare() override;
    void Layout(TSkin* skin) override;
    bool Show() override;
    bool WantsKeyboardHook() const override { return !mouse_; }
    bool TakesHookKey() const override { return !mouse_ && key_.WaitsForKey(); }
    void HookKey(const std::u16string& name, std::uint16_t word) override;
    void Click(TSkinButton* button) override;
    bool Commit() override;

    // For tests.
    QLineEdit* speedEdit() const { return speed_; }
    QLineEdit* timesEdit() const { return times_; }
    QMenu* buttonMenu() const { return buttonMenu_; }
    FireButton button() const { return button_; }
    const SingleKeyEdit& singleKey() const { return key_; }

private:
    void ShowButton();

    TFormSetup& window_;
    const bool mouse_;
    SingleKeyEdit key_;
    QLineEdit* speed_ = nullptr;
    QLineEdit* times_ = nullptr;
    QMenu* buttonMenu_ = nullptr;
    FireButton button_ = FireButton::kLeft;
};

}  // namespace z472::macro
