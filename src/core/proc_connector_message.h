// The kernel's process events as they arrive on a netlink connector socket (the process
// connector, NETLINK_CONNECTOR / CN_IDX_PROC): one datagram holds one or more netlink
// messages, each a connector message whose data is one process event. Only the "exec"
// event matters here (a process started a new program). The layouts are the kernel's
// structures in the host's byte order; the program watch pins them against the kernel
// headers with static_asserts, and this parser stays free of system headers so it can be
// fuzzed as a plain library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace z472 {

struct ProcConnectorLayout {
    // struct nlmsghdr
    static constexpr std::size_t kNlHeaderSize = 16;
    static constexpr std::size_t kNlLengthOffset = 0;  // u32, header included
    static constexpr std::size_t kNlTypeOffset = 4;    // u16
    static constexpr std::size_t kNlAlign = 4;
    static constexpr std::uint16_t kNlMsgDone = 3;  // the type connector messages carry
    // struct cn_msg
    static constexpr std::size_t kCnHeaderSize = 20;
    static constexpr std::size_t kCnIdxOffset = 0;   // u32
    static constexpr std::size_t kCnValOffset = 4;   // u32
    static constexpr std::size_t kCnLenOffset = 16;  // u16, the data after the header
    static constexpr std::uint32_t kCnIdxProc = 1;
    static constexpr std::uint32_t kCnValProc = 1;
    // struct proc_event
    static constexpr std::size_t kEventWhatOffset = 0;  // u32
    static constexpr std::size_t kEventDataOffset = 16;
    static constexpr std::uint32_t kEventExec = 0x00000002;
    // event_data.exec: process_pid, process_tgid (u32 each)
    static constexpr std::size_t kExecTgidOffset = kEventDataOffset + 4;
    static constexpr std::size_t kExecEventSize = kEventDataOffset + 8;
    // event_data.ack: err (u32), the answer to a subscription request
    static constexpr std::uint32_t kEventNone = 0x00000000;
    static constexpr std::size_t kAckErrorOffset = kEventDataOffset;
    static constexpr std::size_t kAckEventSize = kEventDataOffset + 4;
};

struct ProcConnectorEvents {
    std::vector<int> execProcesses;  // thread-group ids of the exec events, in order
    // The error number of the last acknowledgement (0: the request was accepted).
    std::optional<std::uint32_t> ackError;
};

// The events of one datagram. Messages of other kinds, other connectors and other events
// are skipped, and so is everything after a malformed message header (a length shorter
// than the header or past the end).
ProcConnectorEvents ParseProcConnectorDatagram(ByteSpan datagram);

}  // namespace z472
