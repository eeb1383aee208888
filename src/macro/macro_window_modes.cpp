#include "macro/macro_window_modes.h"

#include <memory>

#include "core/key_templates.h"
#include "macro/form_setup.h"

namespace z472::macro {

void InstallMacroWindowModes(TFormSetup& window) {
    // The macro manager (kMacroWindowManager) and the macro selection (kMacroWindowSelect)
    // are not built yet: those openings return 2.
    (void)window;
}

}  // namespace z472::macro
