// The X server's replies the program watch reads: what each property gives, and replies whose
// own lengths claim more than they carry (read as no answer, never past the reply).
#include "core/x11_reply.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace z472 {
namespace {

using L = X11ReplyLayout;
using Bytes = std::vector<std::uint8_t>;

void PutHost32(Bytes& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A GetProperty reply carrying `value`; `valueLen` overrides the value length it states.
Bytes Property(std::uint32_t type, std::uint8_t format, const Bytes& value,
               std::optional<std::uint32_t> valueLen = std::nullopt) {
    Bytes reply(L::kHeaderSize + (value.size() + 3) / 4 * 4, 0);
    reply[0] = 1;
    reply[L::kPropertyFormatOffset] = format;
    PutHost32(reply, 4, static_cast<std::uint32_t>((reply.size() - L::kHeaderSize) / 4));
    PutHost32(reply, L::kPropertyTypeOffset, type);
    PutHost32(reply, L::kPropertyValueLenOffset,
              valueLen.value_or(static_cast<std::uint32_t>(value.size() / (format / 8))));
    std::copy(value.begin(), value.end(), reply.begin() + L::kHeaderSize);
    return reply;
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

struct ClientId {
    std::uint32_t mask;
    std::vector<std::uint32_t> values;
    std::optional<std::uint32_t> statedLength;  // bytes; default: the values' size
};

Bytes ClientIds(const std::vector<ClientId>& ids, std::optional<std::uint32_t> count = {}) {
    Bytes reply(L::kHeaderSize, 0);
    reply[0] = 1;
    for (const ClientId& id : ids) {
        const std::size_t at = reply.size();
        reply.resize(at + L::kClientIdValueHeaderSize + id.values.size() * 4);
        PutHost32(reply, at, 0x1400000);
        PutHost32(reply, at + L::kClientIdMaskOffset, id.mask);
        PutHost32(reply, at + L::kClientIdLengthOffset,
                  id.statedLength.value_or(static_cast<std::uint32_t>(id.values.size() * 4)));
        for (std::size_t i = 0; i < id.values.size(); ++i)
            PutHost32(reply, at + L::kClientIdValueHeaderSize + i * 4, id.values[i]);
    }
    PutHost32(reply, 4, static_cast<std::uint32_t>((reply.size() - L::kHeaderSize) / 4));
    PutHost32(reply, L::kClientIdsCountOffset,
              count.value_or(static_cast<std::uint32_t>(ids.size())));
    return reply;
}

TEST(X11Reply, ClientList) {
    const struct {
        const char* what;
        Bytes reply;
        std::vector<std::uint32_t> windows;
    } cases[] = {
        {"three windows",
         Property(L::kAtomWindow, 32, Words({0x1400003, 0x1600007, 0x1800001})),
         {0x1400003, 0x1600007, 0x1800001}},
        {"empty list", Property(L::kAtomWindow, 32, {}), {}},
        {"other type", Property(L::kAtomCardinal, 32, Words({1, 2})), {}},
        {"other format", Property(L::kAtomWindow, 8, Bytes(8, 1)), {}},
        {"no reply", {}, {}},
        {"shorter than its header", Bytes(31, 0), {}},
        // The server's value length is checked against the bytes it sent: a reply that says
        // three windows and carries one is read as no list, not past its end.
        {"value longer than the reply", Property(L::kAtomWindow, 32, Words({0x1400003}), 3), {}},
        {"value length overflowing 32 bits",
         Property(L::kAtomWindow, 32, Words({0x1400003}), 0x40000001u),
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ClientListFromReply(c.reply), c.windows) << c.what;
}

TEST(X11Reply, WindowPid) {
    const struct {
        const char* what;
        Bytes reply;
        int pid;
    } cases[] = {
        {"a process id", Property(L::kAtomCardinal, 32, Words({4242})), 4242},
        {"zero", Property(L::kAtomCardinal, 32, Words({0})), 0},
        {"above INT_MAX", Property(L::kAtomCardinal, 32, Words({0x80000000u})), 0},
        {"INT_MAX", Property(L::kAtomCardinal, 32, Words({INT_MAX})), INT_MAX},
        {"two values", Property(L::kAtomCardinal, 32, Words({1, 2})), 0},
        {"other type", Property(L::kAtomWindow, 32, Words({4242})), 0},
        {"format 16", Property(L::kAtomCardinal, 16, Bytes(4, 1)), 0},
        {"one value stated, none carried", Property(L::kAtomCardinal, 32, {}, 1), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowPidFromReply(c.reply), c.pid) << c.what;
}

TEST(X11Reply, ClientMachine) {
    const auto text = [](const char* s, std::size_t n) { return Bytes(s, s + n); };
    const struct {
        const char* what;
        Bytes reply;
        std::optional<std::string> machine;
    } cases[] = {
        {"a host name", Property(31, 8, text("workstation", 11)), "workstation"},
        {"trailing NULs dropped", Property(31, 8, text("box\0\0", 5)), "box"},
        {"only NULs", Property(31, 8, text("\0\0", 2)), ""},
        {"empty", Property(31, 8, {}), std::nullopt},
        {"format 32", Property(31, 32, Words({0x786f62})), std::nullopt},
        {"value longer than the reply", Property(31, 8, text("box", 3), 200), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ClientMachineFromReply(c.reply), c.machine) << c.what;
}

TEST(X11Reply, LocalClientPid) {
    const std::uint32_t pidMask = L::kClientIdMaskLocalClientPid;
    const struct {
        const char* what;
        Bytes reply;
        int pid;
    } cases[] = {
        {"the client's process", ClientIds({{pidMask, {4242}}}), 4242},
        {"a client id without pid first", ClientIds({{1, {}}, {pidMask, {77}}}), 77},
        {"no pid among the ids", ClientIds({{1, {}}}), 0},
        {"pid mask without a value", ClientIds({{pidMask, {}}}), 0},
        {"pid above INT_MAX", ClientIds({{pidMask, {0x80000000u}}}), 0},
        {"no ids", ClientIds({}), 0},
        {"no reply", {}, 0},
        // More ids stated than carried: the ids that are there count.
        {"count larger than the ids", ClientIds({{pidMask, {4242}}}, 1000), 4242},
        // An id whose values would run past the reply ends the reading there.
        {"value length past the reply", ClientIds({{pidMask, {4242}, 4000}}), 0},
        {"bad id after a good one", ClientIds({{pidMask, {4242}}, {pidMask, {99}, 4000}}), 4242},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalClientPidFromReply(c.reply), c.pid) << c.what;
}

}  // namespace
}  // namespace z472
