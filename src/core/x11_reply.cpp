/*
 * Parses raw X server replies without touching any system header. ReadX11PropertyReply checks that
 * the header is present and that the claimed value fits inside the reply. The three property
 * readers then check type and format before taking their result. LocalClientPidFromReply walks the
 * variable-length client id records, checking every offset against the reply size before it reads.
 */
#include "core/x11_reply.h"

#include <climits>
#include <cstring>

namespace z472 {

namespace {

using L = X11ReplyLayout;

// Copies rather than casts, so offsets of any alignment can be read.
std::uint32_t HostU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Zero and values past INT_MAX collapse to 0, the "no process" result every caller returns.
int ProcessId(std::uint32_t value) {
    return value > 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

}  // namespace

std::optional<X11PropertyValue> ReadX11PropertyReply(ByteSpan reply) {
    if (reply.size() < L::kHeaderSize) return std::nullopt;
    X11PropertyValue property;
    property.format = reply[L::kPropertyFormatOffset];
    property.type = HostU32(&reply[L::kPropertyTypeOffset]);
    // Counted in 64 bits: value_len × 4 can exceed 32 bits.
    const std::uint64_t bytes =
        std::uint64_t{HostU32(&reply[L::kPropertyValueLenOffset])} * (property.format / 8);
    // The header check above keeps this subtraction from wrapping. A format below 8 gives zero
    // bytes and so an empty value.
    if (bytes > reply.size() - L::kHeaderSize) return std::nullopt;
    property.value = reply.subspan(L::kHeaderSize, static_cast<std::size_t>(bytes));
    return property;
}

std::vector<std::uint32_t> ClientListFromReply(ByteSpan reply) {
    std::vector<std::uint32_t> windows;
    const auto property = ReadX11PropertyReply(reply);
    if (!property || property->type != L::kAtomWindow || property->format != 32) return windows;
    windows.reserve(property->value.size() / 4);
    // Only whole 4-byte words are read.
    for (std::size_t at = 0; at + 4 <= property->value.size(); at += 4)
        windows.push_back(HostU32(&property->value[at]));
    return windows;
}

int WindowPidFromReply(ByteSpan reply) {
    const auto property = ReadX11PropertyReply(reply);
    if (!property || property->type != L::kAtomCardinal || property->format != 32 ||
        property->value.size() != 4)
        return 0;
    return ProcessId(HostU32(property->value.data()));
}

std::optional<std::string> ClientMachineFromReply(ByteSpan reply) {
    const auto property = ReadX11PropertyReply(reply);
    // The type is not checked, only the format. "host\0" gives "host".
    if (!property || property->format != 8 || property->value.empty()) return std::nullopt;
    std::string machine(reinterpret_cast<const char*>(property->value.data()),
                        property->value.size());
    while (!machine.empty() && machine.back() == '\0') machine.pop_back();
    return machine;
}

int LocalClientPidFromReply(ByteSpan reply) {
    if (reply.size() < L::kHeaderSize) return 0;
    std::uint32_t ids = HostU32(&reply[L::kClientIdsCountOffset]);
    int pid = 0;
    std::size_t at = L::kHeaderSize;
    // Every id takes at least its 12-byte header, so the count cannot run past the reply.
    for (; ids > 0 && reply.size() - at >= L::kClientIdValueHeaderSize; --ids) {
        const std::uint32_t mask = HostU32(&reply[at + L::kClientIdMaskOffset]);
        // The length is in bytes. Any remainder beyond whole 4-byte values is dropped.
        const std::size_t values = HostU32(&reply[at + L::kClientIdLengthOffset]) / 4;
        at += L::kClientIdValueHeaderSize;
        // This keeps `at` within the reply, so the subtraction in the loop condition never wraps.
        if (values > (reply.size() - at) / 4) break;  // its values do not fit: the rest is bad
        if ((mask & L::kClientIdMaskLocalClientPid) != 0 && values >= 1) {
            const int value = ProcessId(HostU32(&reply[at]));
            // A later id that carries a valid pid replaces an earlier one.
            if (value > 0) pid = value;
        }
        at += values * 4;
    }
    return pid;
}

}  // namespace z472
