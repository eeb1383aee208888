// lightSyncData.bin from memory: a file is accepted exactly when it is 50 bytes with the right
// sum, an accepted file re-serialises to the same bytes, and a rejected one changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/light_sync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    const ByteSpan bytes(data, size);
    LightSyncCopy copy;
    copy.sum = 0xABCD;
    const LightSyncCopy before = copy;
    std::string why;
    const bool valid = ParseLightSyncFile(bytes, copy, &why);

    // The rule, written out independently of the parser.
    bool expected = size == LightSyncCopy::kFileSize;
    if (expected) {
        unsigned sum = 0x5678;
        for (std::size_t i = 0; i < LightSyncData::kSize; ++i) sum += data[i];
        expected = (sum & 0xFFFFu) == (data[48] | (unsigned{data[49]} << 8));
    }
    if (valid != expected) std::abort();
    if (valid) {
        const auto image = copy.serialize();
        if (std::memcmp(image.data(), data, size) != 0) std::abort();
        if (copy.sum != LightSyncChecksum(copy.record)) std::abort();
        if (!why.empty()) std::abort();
    } else {
        if (!(copy == before) || why.empty()) std::abort();
    }

    // The delivery rule never sends a record to a device with no lighting type.
    if (size >= 8) {
        int caps;
        int typeIndex;
        std::memcpy(&caps, data, sizeof caps);
        std::memcpy(&typeIndex, data + 4, sizeof typeIndex);
        LightSyncData record;
        record.setDeviceMask(static_cast<std::uint32_t>(caps) >> 3);
        const auto d = LightSyncDeliveryFor(caps, typeIndex, &record);
        if (caps == 0 && d != LightSyncDelivery::NotTakingPart) std::abort();
        if (d == LightSyncDelivery::Withdrawn &&
            (record.deviceMask() & static_cast<unsigned>(caps)))
            std::abort();
    }
    return 0;
}
