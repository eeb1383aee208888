// What a compositor's socket sends: sway's IPC stream (framed JSON) and Hyprland's event
// lines, read in pieces of any size, and every payload through the JSON readers. Whatever
// the bytes: no crash, no endless buffering, messages that re-encode to the bytes they came
// from, process ids that are positive, addresses in Hyprland's own form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/compositor_ipc.h"
#include "platform/compositor_json.h"

namespace {

void ReadJson(std::string_view payload) {
    using namespace z472;
    if (auto pid = SwayFocusPidFromWindowEvent(payload); pid && *pid <= 0) std::abort();
    if (auto pid = SwayFocusedPidFromTree(payload); pid && *pid <= 0) std::abort();
    std::string error;
    if (!SwayCommandSucceeded(payload, &error) && error.empty()) std::abort();
    (void)SwayKeyboardRepeat(payload);
    if (auto pid = HyprlandClientPid(payload, "0x1"); pid && *pid <= 0) std::abort();
    (void)HyprlandOptionInt(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    if (size == 0) return 0;
    // The first byte sets the size of the pieces the stream arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    SwayIpcReader sway;
    std::string consumed;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        sway.Append(bytes.substr(at, piece));
        while (auto message = sway.Next()) {
            if (message->payload.size() > sway_ipc::kMaxPayload) std::abort();
            consumed += EncodeSwayIpcMessage(message->type, message->payload);
            ReadJson(message->payload);
        }
        if (sway.failed()) break;
    }
    // The messages handed out are exactly the start of the stream.
    if (bytes.substr(0, consumed.size()) != consumed) std::abort();

    HyprlandEventReader hyprland;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        hyprland.Append(bytes.substr(at, piece));
        while (auto event = hyprland.Next()) {
            if (event->name.empty() || event->name.find('\n') != std::string::npos) std::abort();
            if (auto address = HyprlandWindowAddress(event->data)) {
                if (address->size() < 3 || address->size() > 18 || address->rfind("0x", 0) != 0)
                    std::abort();
            }
        }
    }
    ReadJson(bytes);
    return 0;
}
