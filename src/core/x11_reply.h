// The X server's replies that the program watch reads, from their bytes as xcb hands them
// over: a 32-byte reply header in the host's byte order, then the reply's data, 32 + 4 ×
// length bytes in all (xcb reads exactly that much). The lengths inside a reply (a property's
// value length, a client id's value length, the number of ids) are the server's word and
// are checked against the bytes the reply really has: a reply whose parts do not fit is read
// as if the server had not answered. The layouts are the X protocol's; the program watch
// pins them against the xcb headers with static_asserts, and this parser stays free of
// system headers so it can be fuzzed as a plain library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace z472 {

struct X11ReplyLayout {
    static constexpr std::size_t kHeaderSize = 32;
    // GetProperty
    static constexpr std::size_t kPropertyFormatOffset = 1;     // u8: 8, 16 or 32
    static constexpr std::size_t kPropertyTypeOffset = 8;       // u32 atom
    static constexpr std::size_t kPropertyValueLenOffset = 16;  // u32, in units of format
    // X-Resource QueryClientIds
    static constexpr std::size_t kClientIdsCountOffset = 8;  // u32 num_ids
    // ClientIdValue: the client (u32) and mask (u32) it is about, length (u32, in bytes),
    // values (u32 each)
    static constexpr std::size_t kClientIdValueHeaderSize = 12;
    static constexpr std::size_t kClientIdMaskOffset = 4;
    static constexpr std::size_t kClientIdLengthOffset = 8;
    static constexpr std::uint32_t kClientIdMaskLocalClientPid = 2;
    // Predefined atoms.
    static constexpr std::uint32_t kAtomCardinal = 6;
    static constexpr std::uint32_t kAtomWindow = 33;
};

struct X11PropertyValue {
    std::uint32_t type = 0;
    std::uint8_t format = 0;
    ByteSpan value;  // value_len × format / 8 bytes, inside the reply
};

// The type, format and value of a GetProperty reply; nullopt when the reply is shorter than
// its header or its value does not fit in it.
std::optional<X11PropertyValue> ReadX11PropertyReply(ByteSpan reply);

// _NET_CLIENT_LIST of the root window: the window ids when the property is of type WINDOW and
// format 32, else none.
std::vector<std::uint32_t> ClientListFromReply(ByteSpan reply);

// _NET_WM_PID of a window: the process id when the property is one CARDINAL of format 32 in
// 1..INT_MAX, else 0.
int WindowPidFromReply(ByteSpan reply);

// WM_CLIENT_MACHINE of a window: the host name (trailing NULs dropped) when the property is
// of format 8 and not empty, else nullopt (no word about the machine).
std::optional<std::string> ClientMachineFromReply(ByteSpan reply);

// X-Resource QueryClientIds for one window with the local-client-pid mask: the process id of
// the client that made it (the last id that carries one in 1..INT_MAX), else 0.
int LocalClientPidFromReply(ByteSpan reply);

}  // namespace z472
