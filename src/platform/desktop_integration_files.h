// Where the files the program loads into desktops are: desktop-integration/ beside the
// executable (or one folder up, for z472ctl in build/apps/) in a build tree, else in the installed program's data folder.
#pragma once

#include <QString>

namespace z472 {

// The desktop-integration/ folder with a trailing '/' (the installed one when neither
// exists, so a message names the expected place).
QString DesktopIntegrationFolder();

// The KWin script's absolute path.
QString KWinScriptPath();

}  // namespace z472
