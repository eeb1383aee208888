// Datagrams of the kernel's process connector, as the program watch reads them from its
// netlink socket.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/proc_connector_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const z472::ProcConnectorEvents events =
        z472::ParseProcConnectorDatagram(z472::ByteSpan(data, size));
    // Every exec event takes a whole message of at least header + connector + event.
    using L = z472::ProcConnectorLayout;
    const std::size_t smallest = L::kNlHeaderSize + L::kCnHeaderSize + L::kExecEventSize;
    if (events.execProcesses.size() > size / smallest) std::abort();
    for (const int pid : events.execProcesses)
        if (pid <= 0) std::abort();
    return 0;
}
