/*
 * Registers one mode object per macro-window mode constant, each built with a reference to the
 * same window.
 */
#include "macro/macro_window_modes.h"

#include <memory>

#include "core/key_templates.h"
#include "macro/fire_mode.h"
#include "macro/form_setup.h"
#include "macro/key_combo_mode.h"
#include "macro/macro_manager_mode.h"
#include "macro/macro_select_mode.h"

namespace z472::macro {

void InstallMacroWindowModes(TFormSetup& window) {
    window.SetMode(kMacroWindowHotKey, std::make_unique<KeyComboMode>(window));
    // A single FireMode class serves both fire modes, with the flag true for mouse-button fire and
    // false for key fire.
    window.SetMode(kMacroWindowMouseFire, std::make_unique<FireMode>(window, true));
    window.SetMode(kMacroWindowKeyboardFire, std::make_unique<FireMode>(window, false));
    window.SetMode(kMacroWindowManager, std::make_unique<MacroManagerMode>(window));
    window.SetMode(kMacroWindowSelect, std::make_unique<MacroSelectMode>(window));
}

}  // namespace z472::macro
