#include "macro/macro_window_modes.h"

#include <memory>

#include "core/key_templates.h"
#include "macro/fire_mode.h"
#include "macro/form_setup.h"
#include "macro/key_combo_mode.h"

namespace z472::macro {

void InstallMacroWindowModes(TFormSetup& window) {
    window.SetMode(kMacroWindowHotKey, std::make_unique<KeyComboMode>(window));
    window.SetMode(kMacroWindowMouseFire, std::make_unique<FireMode>(window, true));
    window.SetMode(kMacroWindowKeyboardFire, std::make_unique<FireMode>(window, false));
    // The macro manager (kMacroWindowManager) and the macro selection (kMacroWindowSelect)
    // are not built yet: those openings return 2.
}

}  // namespace z472::macro
