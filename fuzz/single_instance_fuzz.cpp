// The single-instance guard reads three kinds of outside data: the request bytes on its
// socket (any program of the user can connect), the process id text of its lock file, and
// the kernel's lock table. All three parsers get the same input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/instance_lock.h"
#include "core/instance_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const z472::ByteSpan bytes(data, size);

    // A request that is accepted is exactly the record that request sends.
    if (const auto request = z472::InstanceRequestRecord::Parse(bytes)) {
        const z472::InstanceRequestRecord record(*request);
        const auto& again = record.bytes();
        if (size != again.size() || !std::equal(again.begin(), again.end(), data)) std::abort();
    }

    // A process id that is accepted is in range and reads back from its own text.
    if (const auto pid = z472::ParseInstanceLockPid(bytes)) {
        if (*pid < 1 || *pid > z472::kMaxProcessId) std::abort();
        const std::string text = z472::InstanceLockText(*pid);
        const auto back = z472::ParseInstanceLockPid(
            z472::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        if (back != pid) std::abort();
    }

    // Holders named by the lock table are real process ids; the inode is taken from the
    // first bytes so that matches happen.
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    const std::uint64_t inode = size > 0 ? data[0] % 16 : 0;
    for (const int pid : z472::FlockWritersOfInode(table, inode))
        if (pid < 1 || pid > z472::kMaxProcessId) std::abort();
    return 0;
}
