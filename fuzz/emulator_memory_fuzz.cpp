// The emulated keyboard's saved memory image (emulated_keyboard.bin) and its memory writes.
// An image that parses re-serialises to the same bytes; any write lands only in its own
// area and reads back as written there, and never touches anything outside the memory.
//
// The emulator library needs Qt, so the plain-C++ memory code (with the factory data and the
// key wiring it is built from) is compiled into this target directly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "emulator/factory_memory.cpp"
#include "emulator/keyboard_layout.cpp"
#include "emulator/keyboard_memory.cpp"

using namespace z472;
using namespace z472::emulator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input(data, size);
    std::string why;
    if (const auto image = ParseMemoryImage(input, &why)) {
        const auto again = SerializeMemoryImage(*image);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    } else if (why.empty()) {
        std::abort();  // a refusal always says why
    }

    // The same bytes as a list of writes: address (2), area (1), length (1), data.
    KeyboardMemory memory = KeyboardMemory::Factory();
    std::size_t at = 0;
    for (int writes = 0; writes < 64 && at + 4 <= size; ++writes) {
        const std::uint16_t address = GetU16(data + at);
        const auto area = static_cast<MemoryArea>(data[at + 2] % 3);
        const std::size_t n = std::min<std::size_t>(data[at + 3] % 64, size - at - 4);
        const ByteSpan chunk(data + at + 4, n);
        const KeyboardMemory before = memory;
        const std::size_t stored = memory.write(address, chunk, area);
        if (stored > n) std::abort();
        std::vector<std::uint8_t> back(n);
        memory.read(address, back);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < memory.bytes.size(); ++i)
            changed += memory.bytes[i] != before.bytes[i];
        if (changed > stored) std::abort();
        if (stored == n && n > 0 && back != std::vector<std::uint8_t>(chunk.begin(), chunk.end()))
            std::abort();
        at += 4 + n;
    }
    if (size > 0) {
        const std::uint32_t blocks = data[0] & kAllBlocks;
        memory.breakSums(blocks);
        if ((memory.blocksWithWrongSums() & blocks) != blocks) std::abort();
    }
    return 0;
}
