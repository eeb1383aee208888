// Where an installed program finds its shared files (skins, tray icons, data files): in
// <prefix>/share/brimvale-z472/, reached from the executable in <prefix>/bin/ by the relative
// path between the two folders, so a prefix that was moved or unpacked elsewhere still works.
// In a build tree the files lie beside the executable and the callers look there first.
#pragma once

#include <string>

namespace z472 {

// The folder of the running executable, with a trailing '/'; empty when /proc cannot say.
std::string ExecutableFolder();

// The shared-files folder of an installed program whose executable is in `executableFolder`:
// executableFolder + `relativePath` (the path from the install's bin/ to its
// share/brimvale-z472/) when that folder exists, else `absoluteFolder` (the folder of the
// configured prefix). Both results end with '/'.
std::string InstalledDataFolder(const std::string& executableFolder,
                                const std::string& relativePath, const std::string& absoluteFolder);

// The same with the paths of this build's install layout.
std::string InstalledDataFolder(const std::string& executableFolder);

}  // namespace z472
