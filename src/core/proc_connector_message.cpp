/*
 * Walks the netlink messages of one process-connector datagram, collecting the thread-group ids of
 * exec events and the last acknowledgement error. Each message's header length bounds its payload,
 * and the connector header must match by index and value before the event kind is read. The walk
 * then steps to the next message at a four-byte-aligned offset.
 */
#include "core/proc_connector_message.h"

#include <cstring>

namespace z472 {

namespace {

// The kernel writes these structures in the host's byte order.
std::uint32_t HostU32(const std::uint8_t* p) {
    // memcpy rather than a pointer cast, since fields inside the datagram need not be aligned.
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint16_t HostU16(const std::uint8_t* p) {
    std::uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

ProcConnectorEvents ParseProcConnectorDatagram(ByteSpan datagram) {
    using L = ProcConnectorLayout;
    ProcConnectorEvents events;
    std::size_t offset = 0;
    // The subtraction cannot wrap: offset only advances by an aligned length smaller than what was
    // left.
    while (datagram.size() - offset >= L::kNlHeaderSize) {
        const std::uint8_t* message = datagram.data() + offset;
        const std::size_t length = HostU32(message + L::kNlLengthOffset);
        const std::size_t left = datagram.size() - offset;
        if (length < L::kNlHeaderSize || length > left) break;
        const std::uint16_t type = HostU16(message + L::kNlTypeOffset);
        const std::uint8_t* payload = message + L::kNlHeaderSize;
        const std::size_t payloadSize = length - L::kNlHeaderSize;
        if (type == L::kNlMsgDone && payloadSize >= L::kCnHeaderSize &&
            HostU32(payload + L::kCnIdxOffset) == L::kCnIdxProc &&
            HostU32(payload + L::kCnValOffset) == L::kCnValProc) {
            const std::size_t dataSize = HostU16(payload + L::kCnLenOffset);
            const std::uint8_t* event = payload + L::kCnHeaderSize;
            // A connector length that runs past the message, or too short for an event's
            // kind, is not an event.
            const bool fits = dataSize <= payloadSize - L::kCnHeaderSize;
            // The sentinel 0xFFFFFFFF matches neither event kind, so an event too short, or one
            // running past its message, is skipped.
            const std::uint32_t what = fits && dataSize >= L::kAckEventSize
                                           ? HostU32(event + L::kEventWhatOffset)
                                           : 0xFFFFFFFF;
            if (what == L::kEventExec && dataSize >= L::kExecEventSize) {
                const std::uint32_t tgid = HostU32(event + L::kExecTgidOffset);
                // Only ids that fit a positive int are kept.
                if (tgid > 0 && tgid <= 0x7FFFFFFF)
                    events.execProcesses.push_back(static_cast<int>(tgid));
            } else if (what == L::kEventNone && dataSize >= L::kAckEventSize) {
                // A later acknowledgement in the same datagram overwrites an earlier one.
                events.ackError = HostU32(event + L::kAckErrorOffset);
            }
        }
        // The next message starts at the aligned end of this one.
        const std::size_t aligned = (length + L::kNlAlign - 1) & ~(L::kNlAlign - 1);
        // A length of 37 rounds up to 40. When no byte would remain after those 40, the walk ends.
        if (aligned >= left) break;
        offset += aligned;
    }
    return events;
}

}  // namespace z472
