// The HID bridge stream decoder on arbitrary bytes: the same stream fed whole, byte by byte
// and in chunks sized by the input gives the same messages and the same error; the frames
// handed out re-encode to exactly the bytes they were cut from; every payload decoder either
// refuses with a reason or gives a value that encodes back to the same payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bridge_frame.h"

namespace {

using namespace z472;

struct Result {
    std::vector<BridgeMessage> messages;
    bool failed = false;
};

// Feeds the stream in pieces whose sizes come from `sizes` (cycled), taking every complete
// message after each piece.
Result Decode(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& sizes) {
    BridgeFrameDecoder decoder;
    Result r;
    std::size_t at = 0;
    std::size_t turn = 0;
    while (at < size && !r.failed) {
        const std::size_t piece = std::min(size - at, sizes[turn++ % sizes.size()]);
        decoder.feed(ByteSpan(data + at, piece));
        at += piece;
        BridgeMessage m;
        BridgeFrameDecoder::Status s;
        while ((s = decoder.next(m)) == BridgeFrameDecoder::Status::Message)
            r.messages.push_back(m);
        if (s == BridgeFrameDecoder::Status::Error) {
            r.failed = true;
            if (decoder.error().empty() || decoder.buffered() != 0) std::abort();
        }
        // Held bytes never exceed one frame plus the piece just fed.
        if (decoder.buffered() > kBridgeLengthBytes + kBridgeMaxFrameLength + piece) std::abort();
    }
    return r;
}

bool Same(const Result& a, const Result& b) {
    if (a.failed != b.failed || a.messages.size() != b.messages.size()) return false;
    for (std::size_t i = 0; i < a.messages.size(); ++i)
        if (a.messages[i].type != b.messages[i].type ||
            a.messages[i].payload != b.messages[i].payload)
            return false;
    return true;
}

void CheckPayload(const BridgeMessage& m) {
    std::string why;
    std::vector<std::uint8_t> again;
    switch (static_cast<BridgeMessageType>(m.type)) {
        case BridgeMessageType::Hello: {
            BridgeHello hello;
            if (!DecodeBridgeHello(m.payload, hello, &why)) {
                if (why.empty()) std::abort();
                return;
            }
            if (!EncodeBridgeHello(hello, again, &why) || again != m.payload) std::abort();
            return;
        }
        case BridgeMessageType::GetFeature: {
            BridgeGetFeature request;
            if (!DecodeBridgeGetFeature(m.payload, request, &why)) {
                if (why.empty()) std::abort();
                return;
            }
            if (EncodeBridgeGetFeature(request) != m.payload) std::abort();
            return;
        }
        case BridgeMessageType::FeatureData: {
            BridgeFeatureData reply;
            if (!DecodeBridgeFeatureData(m.payload, reply, &why)) {
                if (why.empty()) std::abort();
                return;
            }
            if (!EncodeBridgeFeatureData(reply, again, &why)) std::abort();
            // A failed reply keeps only its status byte.
            if (reply.status == kBridgeStatusOk ? again != m.payload
                                                : again.size() != 1 || again[0] != m.payload[0])
                std::abort();
            return;
        }
        case BridgeMessageType::OutputDone:
        case BridgeMessageType::SetFeatureDone: {
            std::uint8_t status = 0;
            const bool ok = DecodeBridgeStatus(m.payload, status, &why);
            if (ok != (m.payload.size() == 1)) std::abort();
            if (ok && EncodeBridgeStatus(status) != m.payload) std::abort();
            return;
        }
        default:
            if (CheckBridgeReport(m.payload, &why) == m.payload.empty()) std::abort();
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Result whole = Decode(data, size, {size ? size : 1});
    const Result bytewise = Decode(data, size, {1});
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < size && i < 16; ++i) sizes.push_back(1 + data[i] % 13);
    if (sizes.empty()) sizes.push_back(1);
    const Result chunked = Decode(data, size, sizes);
    if (!Same(whole, bytewise) || !Same(whole, chunked)) std::abort();

    // Re-encoding the messages gives back the start of the stream, byte for byte.
    std::vector<std::uint8_t> again;
    for (const BridgeMessage& m : whole.messages) {
        if (!AppendBridgeFrame(again, static_cast<BridgeMessageType>(m.type), m.payload))
            std::abort();
        CheckPayload(m);
    }
    if (again.size() > size || !std::equal(again.begin(), again.end(), data)) std::abort();
    // A stream that failed did so on the length just after the last good frame.
    if (whole.failed) {
        if (size - again.size() < kBridgeLengthBytes) std::abort();
        const std::uint32_t n = GetU32(data + again.size());
        if (n != 0 && n <= kBridgeMaxFrameLength) std::abort();
    }
    return 0;
}
