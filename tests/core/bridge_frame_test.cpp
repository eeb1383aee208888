/*
 * Tests the length-prefixed framing of bridge messages. Each frame is a 4-byte length N, then a
 * type byte and N − 1 payload bytes. The decoder accepts bytes in any pieces and yields messages
 * in order, answers NeedMore until a frame is complete, and stays in error once a length is out of
 * range. The file also covers the hello payload layout and its limits, and the small get-feature,
 * feature-data, status and report payloads. Encoders are checked to refuse what decoders refuse.
 */
#include "core/bridge_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace z472 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one encoded frame and fails the test if the encoder refuses it.
Bytes Frame(BridgeMessageType type, const Bytes& payload) {
    Bytes out;
    EXPECT_TRUE(AppendBridgeFrame(out, type, payload));
    return out;
}

// Only a length field, with no type or payload, so that lengths the encoder would never write can
// be fed.
Bytes RawHeader(std::uint32_t length) {
    Bytes out(4);
    PutU32(out.data(), length);
    return out;
}

// Feeds `stream` in pieces of `chunk` bytes and takes every message after each piece, as
// the socket code does.
struct Decoded {
    std::vector<BridgeMessage> messages;
    // Set when any piece ends in Error; messages decoded before that are kept.
    bool failed = false;
};

// The last piece may be shorter than `chunk`. Messages are drained after every piece, because a
// piece can finish several frames or none.
Decoded DecodeInChunks(const Bytes& stream, std::size_t chunk) {
    BridgeFrameDecoder decoder;
    Decoded result;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        decoder.feed(ByteSpan(stream.data() + at, n));
        BridgeMessage message;
        BridgeFrameDecoder::Status status;
        // Stops on NeedMore or Error; only Message continues the loop.
        while ((status = decoder.next(message)) == BridgeFrameDecoder::Status::Message)
            result.messages.push_back(message);
        if (status == BridgeFrameDecoder::Status::Error) result.failed = true;
    }
    return result;
}

// Fixed vendor, product and version values, so only the descriptor and product string vary between
// calls.
Bytes HelloPayload(const Bytes& descriptor, const std::string& product) {
    BridgeHello hello;
    hello.vendorId = 0x062A;
    hello.productId = 0x8566;
    hello.version = 0x0099;
    hello.descriptor = descriptor;
    hello.productUtf8 = product;
    Bytes payload;
    EXPECT_TRUE(EncodeBridgeHello(hello, payload, nullptr));
    return payload;
}

// Four frames back to back: a hello, a small input, one with an empty payload and one of the
// largest payload. Pieces of 1, 3 and 5 bytes cut through length fields and type bytes; 4096 and
// the whole stream do not.
TEST(BridgeFrame, StreamSplitAnywhereGivesTheSameMessagesInOrder) {
    Bytes stream = Frame(BridgeMessageType::Hello, HelloPayload({0x06, 0x19, 0xFF}, "Kbd"));
    const Bytes input = Frame(BridgeMessageType::Input, {8, 1, 2, 3});
    stream.insert(stream.end(), input.begin(), input.end());
    const Bytes empty = Frame(BridgeMessageType::Input, {});  // N = 1: a type byte only
    stream.insert(stream.end(), empty.begin(), empty.end());
    const Bytes big = Frame(BridgeMessageType::FeatureData, Bytes(kBridgeMaxPayload, 0x5A));
    stream.insert(stream.end(), big.begin(), big.end());

    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const Decoded d = DecodeInChunks(stream, chunk);
        EXPECT_FALSE(d.failed);
        ASSERT_EQ(d.messages.size(), 4u);
        EXPECT_EQ(d.messages[0].type, 0x01);
        EXPECT_EQ(d.messages[1].type, 0x20);
        EXPECT_EQ(d.messages[1].payload, (Bytes{8, 1, 2, 3}));
        EXPECT_TRUE(d.messages[2].payload.empty());
        EXPECT_EQ(d.messages[3].payload.size(), kBridgeMaxPayload);
    }
}

TEST(BridgeFrame, IncompleteFrameWaitsForMoreBytes) {
    BridgeFrameDecoder decoder;
    BridgeMessage message;
    // An OutputDone frame with a one-byte payload is 4 + 1 + 1 = 6 bytes. It is fed as 3, then 2,
    // then 1, so it completes only with the last byte.
    const Bytes frame = Frame(BridgeMessageType::OutputDone, {0});
    decoder.feed(ByteSpan(frame.data(), 3));  // not even the whole length yet
    EXPECT_EQ(decoder.next(message), BridgeFrameDecoder::Status::NeedMore);
    decoder.feed(ByteSpan(frame.data() + 3, 2));  // length and type, no payload
    EXPECT_EQ(decoder.next(message), BridgeFrameDecoder::Status::NeedMore);
    EXPECT_EQ(decoder.buffered(), 5u);
    decoder.feed(ByteSpan(frame.data() + 5, 1));
    ASSERT_EQ(decoder.next(message), BridgeFrameDecoder::Status::Message);
    EXPECT_EQ(message.type, 0x16);
    EXPECT_EQ(message.payload, Bytes{0});
    EXPECT_EQ(decoder.buffered(), 0u);
}

// N = 0 leaves no room for the type byte, and every other case is above kBridgeMaxFrameLength.
// Each is refused from the header alone, without waiting for N bytes.
TEST(BridgeFrame, BadLengthIsAnErrorAsSoonAsItsFourBytesArriveAndStaysOne) {
    struct Case {
        const char* name;
        std::uint32_t length;
    };
    const Case cases[] = {
        {"N = 0", 0},
        {"N = 65537", kBridgeMaxFrameLength + 1},
        {"N = 2^32 - 1", 0xFFFFFFFFu},
        {"N = 2^31", 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good frame before the bad header is still delivered.
        Bytes stream = Frame(BridgeMessageType::Input, {8, 0x72});
        const Bytes header = RawHeader(c.length);
        stream.insert(stream.end(), header.begin(), header.end());
        BridgeFrameDecoder decoder;
        // All at once: the good 7-byte frame, then the bad header.
        decoder.feed(stream);
        BridgeMessage message;
        ASSERT_EQ(decoder.next(message), BridgeFrameDecoder::Status::Message);
        EXPECT_EQ(decoder.next(message), BridgeFrameDecoder::Status::Error);
        EXPECT_TRUE(decoder.failed());
        EXPECT_FALSE(decoder.error().empty());
        // Nothing after the bad header is ever taken as a message.
        decoder.feed(Frame(BridgeMessageType::Input, {8, 1}));
        EXPECT_EQ(decoder.next(message), BridgeFrameDecoder::Status::Error);
        // A failed decoder drops what it is fed, so nothing piles up behind the error.
        EXPECT_EQ(decoder.buffered(), 0u);
    }
}

// The largest payload gives N = kBridgeMaxFrameLength, one type byte more. One payload byte beyond
// that is refused, and the output vector is left as it was. The 0xEE prefix shows that frames are
// appended, not written over the vector.
TEST(BridgeFrame, LargestFrameIsAcceptedAndOneMoreByteIsRefusedByTheEncoder) {
    Bytes out = {0xEE};
    EXPECT_FALSE(AppendBridgeFrame(out, BridgeMessageType::Output, Bytes(kBridgeMaxPayload + 1)));
    EXPECT_EQ(out, Bytes{0xEE});  // untouched
    ASSERT_TRUE(AppendBridgeFrame(out, BridgeMessageType::Output, Bytes(kBridgeMaxPayload)));
    EXPECT_EQ(out.size(), 1 + 4 + kBridgeMaxFrameLength);
    EXPECT_EQ(GetU32(out.data() + 1), kBridgeMaxFrameLength);
    EXPECT_EQ(out[5], 0x10);
}

TEST(BridgeHello, RoundTripKeepsEveryField) {
    const Bytes descriptor = {0x06, 0x19, 0xFF, 0x09, 0x19, 0xA1, 0x01, 0xC0};
    const Bytes payload = HelloPayload(descriptor, "Z472 Keyboard \xC3\xA9");
    // The layout written out: vendor, product, version, D, descriptor, S, string.
    ASSERT_EQ(payload.size(), 8 + descriptor.size() + 2 + 16);
    EXPECT_EQ(GetU16(payload.data()), 0x062A);
    EXPECT_EQ(GetU16(payload.data() + 2), 0x8566);
    EXPECT_EQ(GetU16(payload.data() + 4), 0x0099);
    EXPECT_EQ(GetU16(payload.data() + 6), descriptor.size());
    EXPECT_EQ(GetU16(payload.data() + 8 + descriptor.size()), 16);

    BridgeHello hello;
    std::string why;
    ASSERT_TRUE(DecodeBridgeHello(payload, hello, &why)) << why;
    EXPECT_EQ(hello.vendorId, 0x062A);
    EXPECT_EQ(hello.productId, 0x8566);
    EXPECT_EQ(hello.version, 0x0099);
    EXPECT_EQ(hello.descriptor, descriptor);
    EXPECT_EQ(hello.productUtf8, "Z472 Keyboard \xC3\xA9");

    // An empty product string is allowed.
    ASSERT_TRUE(DecodeBridgeHello(HelloPayload(descriptor, ""), hello, &why)) << why;
    EXPECT_TRUE(hello.productUtf8.empty());
}

TEST(BridgeHello, MalformedPayloadsAreRefusedWithAReason) {
    const Bytes good = HelloPayload({0x06, 0x19, 0xFF}, "AB");  // 8 + 3 + 2 + 2 = 15 bytes
    // Overwrites one 16-bit field of the good payload. Offset 6 is the descriptor length and
    // offset 11 = 8 + 3 is the string length.
    auto with = [&](std::size_t at, std::uint16_t value) {
        Bytes p = good;
        PutU16(p.data() + at, value);
        return p;
    };
    auto resized = [&](std::size_t size) {
        Bytes p = good;
        p.resize(size, 0);
        return p;
    };
    // Declares a descriptor of kBridgeMaxDescriptor + 1 bytes, with bytes to hold it and a zero
    // string length after it, so only the size limit is broken.
    Bytes hugeDescriptor(8, 0);
    PutU16(hugeDescriptor.data() + 6, kBridgeMaxDescriptor + 1);
    hugeDescriptor.resize(8 + kBridgeMaxDescriptor + 1 + 2, 0);

    struct Case {
        const char* name;
        Bytes payload;
    };
    // With a 3-byte descriptor the string length sits at 11 and the string at 13. Each case breaks
    // one rule: resized(14) leaves the string a byte short, resized(16) adds a trailing byte,
    // with(11, 3) claims more than the 2 bytes left, and with(6, 6) leaves one byte where two are
    // needed.
    const Case cases[] = {
        {"empty", {}},
        {"fixed part only", resized(8)},
        {"descriptor length 0", with(6, 0)},
        {"descriptor runs past the end", with(6, 200)},
        {"descriptor ends where the string length should be", with(6, 6)},
        {"no string length", resized(11)},
        {"string shorter than its length", resized(14)},
        {"byte after the string", resized(16)},
        {"string length larger than the rest", with(11, 3)},
        {"string length 0 with bytes after it", with(11, 0)},
        {"descriptor above 4096 bytes", hugeDescriptor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeHello hello;
        hello.vendorId = 0x1234;
        std::string why;
        EXPECT_FALSE(DecodeBridgeHello(c.payload, hello, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(hello.vendorId, 0x1234);  // nothing half-filled
    }
}

// An empty descriptor is refused, as is one above the limit. A product that pushes the payload
// past kBridgeMaxPayload is refused too. 10 is the 8 fixed bytes plus the 2-byte string length, so
// the last product fills the payload exactly.
TEST(BridgeHello, EncoderRefusesWhatTheDecoderWouldRefuse) {
    BridgeHello hello;
    std::string why;
    Bytes payload;
    EXPECT_FALSE(EncodeBridgeHello(hello, payload, &why));  // no descriptor
    hello.descriptor.assign(kBridgeMaxDescriptor + 1, 0);
    EXPECT_FALSE(EncodeBridgeHello(hello, payload, &why));
    hello.descriptor.assign(kBridgeMaxDescriptor, 0);
    hello.productUtf8.assign(kBridgeMaxPayload, 'x');
    EXPECT_FALSE(EncodeBridgeHello(hello, payload, &why));
    hello.productUtf8.assign(kBridgeMaxPayload - 10 - kBridgeMaxDescriptor, 'x');
    ASSERT_TRUE(EncodeBridgeHello(hello, payload, &why)) << why;
    EXPECT_EQ(payload.size(), kBridgeMaxPayload);
}

TEST(BridgeRequestsAndReplies, PayloadRulesTable) {
    struct Case {
        const char* name;
        std::function<bool(const Bytes&, std::string*)> decode;
        Bytes payload;
        bool valid;
    };
    auto getFeature = [](const Bytes& p, std::string* why) {
        BridgeGetFeature r;
        return DecodeBridgeGetFeature(p, r, why);
    };
    auto featureData = [](const Bytes& p, std::string* why) {
        BridgeFeatureData r;
        return DecodeBridgeFeatureData(p, r, why);
    };
    auto status = [](const Bytes& p, std::string* why) {
        std::uint8_t s;
        return DecodeBridgeStatus(p, s, why);
    };
    auto report = [](const Bytes& p, std::string* why) { return CheckBridgeReport(p, why); };
    // GET_FEATURE is exactly a report id byte and a two-byte length that must not be 0.
    // FEATURE_DATA starts with a status byte. Status 0 needs at least the report id after it,
    // while a failed status is accepted with or without bytes. A status is exactly one byte, and a
    // report needs at least its id byte.
    const Case cases[] = {
        {"GET_FEATURE id 32, 65 bytes", getFeature, {32, 65, 0}, true},
        {"GET_FEATURE id byte only", getFeature, {32, 1, 0}, true},
        {"GET_FEATURE length 0", getFeature, {32, 0, 0}, false},
        {"GET_FEATURE short", getFeature, {32, 65}, false},
        {"GET_FEATURE long", getFeature, {32, 65, 0, 0}, false},
        {"FEATURE_DATA ok with report", featureData, {0, 32, 1, 2}, true},
        {"FEATURE_DATA ok, id byte only", featureData, {0, 32}, true},
        {"FEATURE_DATA ok without id byte", featureData, {0}, false},
        {"FEATURE_DATA failed", featureData, {1}, true},
        {"FEATURE_DATA failed with bytes", featureData, {5, 32, 1}, true},
        {"FEATURE_DATA empty", featureData, {}, false},
        {"status 0", status, {0}, true},
        {"status 1", status, {1}, true},
        {"status missing", status, {}, false},
        {"status with a trailing byte", status, {0, 0}, false},
        {"report with id", report, {8, 0, 0}, true},
        {"report id only", report, {8}, true},
        {"report empty", report, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(c.decode(c.payload, &why), c.valid);
        // A reason is written exactly when a payload is refused, and left empty when it is
        // accepted.
        EXPECT_EQ(why.empty(), c.valid);
    }
}

TEST(BridgeRequestsAndReplies, EncodeDecodeRoundTrips) {
    BridgeGetFeature request{32, 65};
    BridgeGetFeature gotRequest;
    ASSERT_TRUE(DecodeBridgeGetFeature(EncodeBridgeGetFeature(request), gotRequest, nullptr));
    EXPECT_EQ(gotRequest.reportId, 32);
    EXPECT_EQ(gotRequest.length, 65);

    BridgeFeatureData reply{kBridgeStatusOk, {32, 9, 8, 7}};
    Bytes payload;
    ASSERT_TRUE(EncodeBridgeFeatureData(reply, payload, nullptr));
    EXPECT_EQ(payload, (Bytes{0, 32, 9, 8, 7}));
    BridgeFeatureData gotReply;
    ASSERT_TRUE(DecodeBridgeFeatureData(payload, gotReply, nullptr));
    EXPECT_EQ(gotReply.status, kBridgeStatusOk);
    EXPECT_EQ(gotReply.report, reply.report);

    // A failed reply carries only its status; a successful one must carry a report.
    ASSERT_TRUE(EncodeBridgeFeatureData({kBridgeStatusFailed, {32, 1}}, payload, nullptr));
    EXPECT_EQ(payload, Bytes{kBridgeStatusFailed});
    std::string why;
    EXPECT_FALSE(EncodeBridgeFeatureData({kBridgeStatusOk, {}}, payload, &why));
    // A report of kBridgeMaxPayload bytes plus the status byte exceeds the payload limit, so this
    // too is refused.
    EXPECT_FALSE(
        EncodeBridgeFeatureData({kBridgeStatusOk, Bytes(kBridgeMaxPayload)}, payload, &why));

    std::uint8_t status = 0;
    ASSERT_TRUE(DecodeBridgeStatus(EncodeBridgeStatus(7), status, nullptr));
    EXPECT_EQ(status, 7);
}

}  // namespace
}  // namespace z472
