// The kernel's process events as they come off the netlink socket.
#include "core/proc_connector_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace z472 {
namespace {

using L = ProcConnectorLayout;

void PutHost32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}
void PutHost16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// One netlink message carrying one process event of `eventSize` bytes (the kernel sends 40:
// the union is as large as its largest member).
std::vector<std::uint8_t> Event(std::uint32_t what, std::uint32_t a, std::uint32_t b,
                                std::size_t eventSize = 40) {
    std::vector<std::uint8_t> m(L::kNlHeaderSize + L::kCnHeaderSize + eventSize, 0);
    PutHost32(m, L::kNlLengthOffset, static_cast<std::uint32_t>(m.size()));
    PutHost16(m, L::kNlTypeOffset, L::kNlMsgDone);
    const std::size_t cn = L::kNlHeaderSize;
    PutHost32(m, cn + L::kCnIdxOffset, L::kCnIdxProc);
    PutHost32(m, cn + L::kCnValOffset, L::kCnValProc);
    PutHost16(m, cn + L::kCnLenOffset, static_cast<std::uint16_t>(eventSize));
    const std::size_t ev = cn + L::kCnHeaderSize;
    if (eventSize >= 4) PutHost32(m, ev + L::kEventWhatOffset, what);
    if (eventSize >= L::kEventDataOffset + 4) PutHost32(m, ev + L::kEventDataOffset, a);
    if (eventSize >= L::kEventDataOffset + 8) PutHost32(m, ev + L::kEventDataOffset + 4, b);
    return m;
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ProcConnectorMessageTest, ExecEventsAndAcknowledgements) {
    constexpr std::uint32_t kFork = 0x1, kExit = 0x80000000;
    // An exec: pid (a thread's id) then tgid (the process's id): the process counts.
    auto events = ParseProcConnectorDatagram(Event(L::kEventExec, 4321, 4300));
    EXPECT_EQ(events.execProcesses, std::vector<int>{4300});
    EXPECT_FALSE(events.ackError.has_value());

    events = ParseProcConnectorDatagram(
        Join({Event(kFork, 1, 2), Event(L::kEventExec, 11, 10), Event(kExit, 3, 3),
              Event(L::kEventExec, 21, 20), Event(L::kEventNone, 1, 0)}));
    EXPECT_EQ(events.execProcesses, (std::vector<int>{10, 20}));
    EXPECT_EQ(events.ackError, 1u);  // EPERM: the subscription was refused
    EXPECT_EQ(ParseProcConnectorDatagram(Event(L::kEventNone, 0, 0)).ackError, 0u);
}

TEST(ProcConnectorMessageTest, MalformedMessagesAreSkipped) {
    std::vector<std::uint8_t> otherType = Event(L::kEventExec, 1, 5);
    PutHost16(otherType, L::kNlTypeOffset, 2);  // NLMSG_ERROR
    std::vector<std::uint8_t> otherConnector = Event(L::kEventExec, 1, 6);
    PutHost32(otherConnector, L::kNlHeaderSize + L::kCnIdxOffset, 2);
    std::vector<std::uint8_t> longConnector = Event(L::kEventExec, 1, 7);
    PutHost16(longConnector, L::kNlHeaderSize + L::kCnLenOffset, 41);  // past the message
    const std::vector<std::uint8_t> shortEvent = Event(L::kEventExec, 1, 8, 20);
    const std::vector<std::uint8_t> zeroPid = Event(L::kEventExec, 0, 0);
    const std::vector<std::uint8_t> negativePid = Event(L::kEventExec, 1, 0x80000000);
    // Each skipped, and the good event after them still found.
    for (const auto& bad :
         {otherType, otherConnector, longConnector, shortEvent, zeroPid, negativePid}) {
        EXPECT_EQ(
            ParseProcConnectorDatagram(Join({bad, Event(L::kEventExec, 1, 99)})).execProcesses,
            std::vector<int>{99});
    }

    // A netlink length that is too short or runs past the datagram ends the parse.
    std::vector<std::uint8_t> tooShort = Event(L::kEventExec, 1, 9);
    PutHost32(tooShort, L::kNlLengthOffset, 15);
    std::vector<std::uint8_t> tooLong = Event(L::kEventExec, 1, 9);
    PutHost32(tooLong, L::kNlLengthOffset, 0xFFFF);
    for (const auto& bad : {tooShort, tooLong})
        EXPECT_TRUE(ParseProcConnectorDatagram(Join({bad, Event(L::kEventExec, 1, 99)}))
                        .execProcesses.empty());
    // Truncated anywhere: no read past the end, no event.
    const std::vector<std::uint8_t> whole = Event(L::kEventExec, 1, 42);
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_TRUE(ParseProcConnectorDatagram(ByteSpan(whole.data(), n)).execProcesses.empty());
}

}  // namespace
}  // namespace z472
