// What one start of the program does about an instance that already runs: the command-line
// switches, the decision taken from them, and the request a second start sends to the
// running instance over its local socket. Plain data and pure functions, so the shell, the
// socket service and the tests share one definition and the request parser can be fuzzed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace z472 {

// Message numbers of the two requests between instances (the same numbers the window
// messages of the Windows program had, so the request reads the same in both builds).
inline constexpr std::uint16_t kMsgInstanceClose = 0x046F;
inline constexpr std::uint16_t kMsgInstanceShow = 0x0471;

// The marker and codes every request carries. Any value works as long as every copy of the
// program uses the same: the marker spells "z472" in its little-endian bytes. The show code
// equals the close code; the close-and-delete code differs from it. The marker and the show
// code also authenticate the in-process restart-polling request of a dragged window.
inline constexpr std::uint32_t kInstanceMarker = 0x3237347A;
inline constexpr std::uint16_t kInstanceShowCode = 0x4B01;
inline constexpr std::uint16_t kInstanceCloseCode = kInstanceShowCode;
inline constexpr std::uint16_t kInstanceCloseDeleteCode = 0x4B02;

enum class InstanceRequest {
    Show,            // bring the running instance's window up
    Close,           // end the running instance
    CloseAndDelete,  // end it and delete the user data as it ends
};

// A request on the wire: 8 bytes, then the end of the connection.
class InstanceRequestRecord {
public:
    static constexpr std::size_t kSize = 8;
    static constexpr std::size_t kMessageOffset = 0;  // u16: kMsgInstanceClose or kMsgInstanceShow
    static constexpr std::size_t kCodeOffset = 2;     // u16: the command code
    static constexpr std::size_t kMarkerOffset = 4;   // u32: kInstanceMarker

    explicit InstanceRequestRecord(InstanceRequest request);

    // The request these bytes carry, or none unless they are exactly kSize bytes with the
    // marker, a known message and a code that message accepts (show: the show code; close:
    // the close or the close-and-delete code). Everything else is dropped by the receiver.
    static std::optional<InstanceRequest> Parse(ByteSpan bytes);

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, kSize> bytes_{};
};
static_assert(sizeof(InstanceRequestRecord) == InstanceRequestRecord::kSize);

// The switches of the command line; each argument is compared with each name exactly
// (case-sensitive), other arguments are ignored, several may be given.
struct StartSwitches {
    bool destroy = false;        // "Destroy": end a running instance, never start the program
    bool destroyDelete = false;  // "DestroyDelete": with "Destroy", have it delete the user data
    bool hide = false;           // "Hide": do not open the window when the keyboard is found
    bool demo = false;           // "Demo"
    bool beta = false;           // "Beta"
};

StartSwitches ParseStartSwitches(const std::vector<std::string>& arguments);

enum class StartPlan {
    RunProgram,          // no other instance: this process becomes the program
    EndQuietly,          // "Destroy" with no instance running: end, touching nothing
    SendShow,            // another instance runs: ask it to show its window, then end
    SendClose,           // "Destroy": ask it to end (wait, then terminate it), then end
    SendCloseAndDelete,  // "Destroy DestroyDelete": the same, deleting its user data
};

// What a start does. "DestroyDelete" counts only together with "Destroy": alone it neither
// deletes anything nor changes what the start does. "Hide", "Demo" and "Beta" do not take
// part in the decision (they matter only to a process that runs the program).
StartPlan PlanStart(const StartSwitches& switches, bool anotherInstanceRuns);

// The request a plan sends, none for RunProgram and EndQuietly.
std::optional<InstanceRequest> RequestOfPlan(StartPlan plan);

}  // namespace z472
