// Short requests to a compositor over its Unix socket (sway's IPC socket, Hyprland's request
// socket), with a time limit on every step so a compositor that hangs cannot stop the
// program for longer than that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace z472 {

// How long one request may take in all. A compositor answers in well under a millisecond;
// the limit only matters for one that hangs.
inline constexpr int kCompositorRequestTimeoutMs = 1000;

// A connected stream socket (close-on-exec), or -1 with the reason.
int ConnectUnixSocket(const std::string& path, std::string* why);

// Writes all of `bytes` within `timeoutMs`. False with the reason otherwise.
bool WriteAllWithin(int fd, std::string_view bytes, int timeoutMs, std::string* why);

// Sends one sway IPC request on a connection of its own and returns the reply's payload
// (events that arrive in between are skipped). False with the reason when the socket cannot
// be reached, the time runs out, or the reply is not sway's.
bool SwayIpcRequest(const std::string& socketPath, std::uint32_t type, std::string_view payload,
                    std::string* reply, std::string* why,
                    int timeoutMs = kCompositorRequestTimeoutMs);

// Sends one command to Hyprland's request socket (".socket.sock") and returns everything it
// answers before it closes the connection.
bool HyprlandRequest(const std::string& socketPath, std::string_view command, std::string* reply,
                     std::string* why, int timeoutMs = kCompositorRequestTimeoutMs);

// Hyprland's socket folder for an instance: $XDG_RUNTIME_DIR/hypr/SIGNATURE where it exists
// (Hyprland 0.40 and later), else /tmp/hypr/SIGNATURE (older releases).
std::string HyprlandSocketFolder(const std::string& signature);

}  // namespace z472
