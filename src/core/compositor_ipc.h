// The wire formats of two compositors' IPC, as plain C++ (the JSON inside is read by the
// platform layer):
//   sway (and i3): each message is "i3-ipc", a 32-bit payload length and a 32-bit type in
//   the machine's byte order, then the payload (JSON). Replies carry the request's type;
//   events have the high bit of the type set.
//   Hyprland: its event socket sends lines "EVENT>>DATA\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace z472 {

namespace sway_ipc {
inline constexpr std::string_view kMagic = "i3-ipc";
inline constexpr std::size_t kHeaderSize = 14;
// Message types used here.
inline constexpr std::uint32_t kRunCommand = 0;
inline constexpr std::uint32_t kSubscribe = 2;
inline constexpr std::uint32_t kGetTree = 4;
inline constexpr std::uint32_t kGetVersion = 7;
inline constexpr std::uint32_t kGetInputs = 100;
inline constexpr std::uint32_t kEventBit = 0x80000000u;
inline constexpr std::uint32_t kWindowEvent = kEventBit | 3u;
// The longest payload accepted: a whole tree of a busy desktop is far below this; a longer
// length means the stream is not sway's (or is corrupt) and the connection is dropped.
inline constexpr std::uint32_t kMaxPayload = 64u << 20;
}  // namespace sway_ipc

struct SwayIpcMessage {
    std::uint32_t type = 0;
    std::string payload;
};

// A request or reply as bytes.
std::string EncodeSwayIpcMessage(std::uint32_t type, std::string_view payload);

// Collects bytes from the socket and hands out whole messages.
class SwayIpcReader {
public:
    void Append(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message, or nullopt when more bytes are needed or the stream is broken
    // (see failed()).
    std::optional<SwayIpcMessage> Next();
    // True once the bytes do not start with the magic or announce a payload over the limit;
    // nothing more is read from such a stream.
    bool failed() const { return failed_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::string buffer_;
    std::size_t start_ = 0;
    bool failed_ = false;
};

struct HyprlandEvent {
    std::string name;  // "activewindowv2"
    std::string data;  // everything after ">>"
};

// Collects bytes from Hyprland's event socket and hands out whole events. A line without
// ">>" is skipped; a line longer than kMaxLine is dropped up to its end.
class HyprlandEventReader {
public:
    static constexpr std::size_t kMaxLine = 64 * 1024;
    void Append(std::string_view bytes);
    std::optional<HyprlandEvent> Next();

private:
    std::string buffer_;
    bool skippingLongLine_ = false;
};

// The window address of an "activewindowv2" event's data ("55d1c3a0e470"), as Hyprland's
// j/clients lists it ("0x55d1c3a0e470"); nullopt when the data is not a hexadecimal address
// (Hyprland sends "," when no window has the focus).
std::optional<std::string> HyprlandWindowAddress(std::string_view data);

}  // namespace z472
