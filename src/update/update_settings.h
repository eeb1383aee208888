// Where the online update's settings come from: the public key fixed when the program was
// built (CMake option Z472_UPDATE_PUBLIC_KEY) and the server address, which the file
// "config_main.ini" of the configuration folder may set (section "Update", key "Server"),
// else the build's default (CMake option Z472_UPDATE_SERVER).
#pragma once

#include <QString>
#include <string>

namespace z472::update {

inline constexpr const char* kUpdateSection = "Update";
inline constexpr const char* kServerKey = "Server";

std::string BuiltInUpdateKey();
QString DefaultUpdateServer();
// The server address for `configFolder` (ends with '/').
QString UpdateServerSetting(const std::string& configFolder);

}  // namespace z472::update
