// The X server's replies as the program watch reads them (_NET_CLIENT_LIST, _NET_WM_PID,
// WM_CLIENT_MACHINE and X-Resource client ids), from arbitrary reply bytes. Nothing is read
// outside the reply, every value found is what a well-formed reply carrying it gives back,
// and process ids are always 0 or in 1..INT_MAX.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/x11_reply.h"

namespace {

using namespace z472;
using L = X11ReplyLayout;

void Check(bool ok) {
    if (!ok) std::abort();
}

void PutHost32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A well-formed GetProperty reply as the X server writes it (value padded to 4 bytes).
std::vector<std::uint8_t> PropertyReply(std::uint32_t type, std::uint8_t format,
                                        const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> reply(L::kHeaderSize + (value.size() + 3) / 4 * 4, 0);
    reply[0] = 1;
    reply[L::kPropertyFormatOffset] = format;
    PutHost32(reply, 4, static_cast<std::uint32_t>((reply.size() - L::kHeaderSize) / 4));
    PutHost32(reply, L::kPropertyTypeOffset, type);
    PutHost32(reply, L::kPropertyValueLenOffset,
              static_cast<std::uint32_t>(value.size() / (format / 8)));
    if (!value.empty()) std::memcpy(reply.data() + L::kHeaderSize, value.data(), value.size());
    return reply;
}

std::vector<std::uint8_t> Words(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan reply(data, size);

    if (const auto property = ReadX11PropertyReply(reply)) {
        Check(size >= L::kHeaderSize);
        Check(property->value.data() == data + L::kHeaderSize);
        Check(property->value.size() <= size - L::kHeaderSize);
    }

    const std::vector<std::uint32_t> windows = ClientListFromReply(reply);
    Check(windows.size() * 4 + L::kHeaderSize <= size || windows.empty());
    Check(ClientListFromReply(PropertyReply(L::kAtomWindow, 32, Words(windows))) == windows);

    const int pid = WindowPidFromReply(reply);
    Check(pid >= 0);
    if (pid > 0) {
        const auto again =
            PropertyReply(L::kAtomCardinal, 32, Words({static_cast<std::uint32_t>(pid)}));
        Check(WindowPidFromReply(again) == pid);
    }

    if (const auto machine = ClientMachineFromReply(reply)) {
        Check(machine->size() + L::kHeaderSize <= size);
        Check(machine->empty() || machine->back() != '\0');
        if (!machine->empty()) {
            const std::vector<std::uint8_t> text(machine->begin(), machine->end());
            Check(ClientMachineFromReply(PropertyReply(31, 8, text)) == *machine);
        }
    }

    const int client = LocalClientPidFromReply(reply);
    Check(client >= 0);
    if (client > 0) {
        // One id of the local-client-pid kind carrying the process id.
        std::vector<std::uint8_t> again(L::kHeaderSize + L::kClientIdValueHeaderSize + 4, 0);
        again[0] = 1;
        PutHost32(again, 4, 4);
        PutHost32(again, L::kClientIdsCountOffset, 1);
        PutHost32(again, L::kHeaderSize + L::kClientIdMaskOffset, L::kClientIdMaskLocalClientPid);
        PutHost32(again, L::kHeaderSize + L::kClientIdLengthOffset, 4);
        PutHost32(again, L::kHeaderSize + L::kClientIdValueHeaderSize,
                  static_cast<std::uint32_t>(client));
        Check(LocalClientPidFromReply(again) == client);
    }
    return 0;
}
