// Where the macro window's modes are registered: one line per mode in
// InstallMacroWindowModes (macro_window_modes.cpp). A mode without a line opens nothing.
#pragma once

namespace z472::macro {

class TFormSetup;

// Gives the window an implementation for each mode it has (TFormSetup::SetMode).
void InstallMacroWindowModes(TFormSetup& window);

}  // namespace z472::macro
