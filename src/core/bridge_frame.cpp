/*
 * Builds and parses the bridge frames and their payloads. A sender encodes a payload with an
 * Encode function and wraps it with AppendBridgeFrame. A receiver feeds raw socket bytes to
 * BridgeFrameDecoder, calls next() until it returns NeedMore, and hands each payload to the Decode
 * or Check function for its type byte. A refusing function explains itself through the optional
 * `why` string.
 */
#include "core/bridge_frame.h"

#include <algorithm>

namespace z472 {

namespace {

// Callers may pass a null `why`; the reason is then dropped.
void SetWhy(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// Two upper-case hex digits: 0x42 gives "0x42" (0x42 >> 4 is 4, 0x42 & 0x0F is 2).
std::string Hex2(std::uint8_t v) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[v >> 4] + digits[v & 0x0F];
}

}  // namespace

bool AppendBridgeFrame(std::vector<std::uint8_t>& out, BridgeMessageType type, ByteSpan payload) {
    // Capping the payload at 65535 bytes keeps N = payload + 1 within kBridgeMaxFrameLength.
    // Example: a 3-byte payload writes N = 4 and appends 8 bytes after whatever `out` already
    // holds.
    if (payload.size() > kBridgeMaxPayload) return false;
    const std::size_t at = out.size();
    out.resize(at + kBridgeLengthBytes + 1 + payload.size());
    PutU32(out.data() + at, static_cast<std::uint32_t>(payload.size() + 1));
    out[at + kBridgeLengthBytes] = static_cast<std::uint8_t>(type);
    std::copy(payload.begin(), payload.end(), out.begin() + at + kBridgeLengthBytes + 1);
    return true;
}

void BridgeFrameDecoder::feed(ByteSpan bytes) {
    // Once failed, any further bytes are thrown away; the decoder never recovers.
    if (failed_ || bytes.empty()) return;
    // Drop what was taken before growing, so the buffer never holds consumed frames.
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= buffer_.size() / 2)) {
        // Erasing only once half or more is consumed keeps the shifting cost in proportion to the
        // bytes taken.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

BridgeFrameDecoder::Status BridgeFrameDecoder::next(BridgeMessage& out) {
    if (failed_) return Status::Error;
    const std::size_t available = buffer_.size() - start_;
    if (available < kBridgeLengthBytes) return Status::NeedMore;
    const std::uint32_t length = GetU32(buffer_.data() + start_);
    // The length is judged as soon as its four bytes are in, so a wrong header never makes the
    // decoder wait for and store a body of up to 4 GiB.
    if (length == 0 || length > kBridgeMaxFrameLength) {
        failed_ = true;
        error_ = "frame length " + std::to_string(length) + " (allowed 1.." +
                 std::to_string(kBridgeMaxFrameLength) + ")";
        // The memory is released as well, since a failed decoder never reads the buffer again.
        buffer_.clear();
        buffer_.shrink_to_fit();
        start_ = 0;
        return Status::Error;
    }
    if (available - kBridgeLengthBytes < length) return Status::NeedMore;
    const std::uint8_t* body = buffer_.data() + start_ + kBridgeLengthBytes;
    // The length is at least 1, so the type byte exists; the payload is the remaining length - 1
    // bytes, e.g. N = 4 gives a 3-byte payload.
    out.type = body[0];
    out.payload.assign(body + 1, body + length);
    start_ += kBridgeLengthBytes + length;
    // Resetting when everything is taken lets the next feed append to an empty buffer without a
    // compaction.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return Status::Message;
}

bool DecodeBridgeHello(ByteSpan payload, BridgeHello& out, std::string* why) {
    // Fixed part: vendor, product, version, descriptor length.
    constexpr std::size_t kFixed = 8;
    // Ten bytes is the fixed part plus the string-length field; a valid HELLO is longer because
    // the descriptor cannot be empty.
    if (payload.size() < kFixed + 2) {
        SetWhy(why, "HELLO of " + std::to_string(payload.size()) + " bytes is too short");
        return false;
    }
    const std::uint8_t* p = payload.data();
    const std::size_t descriptorLength = GetU16(p + 6);
    if (descriptorLength == 0) {
        SetWhy(why, "HELLO carries an empty report descriptor");
        return false;
    }
    if (descriptorLength > kBridgeMaxDescriptor) {
        SetWhy(why, "HELLO report descriptor of " + std::to_string(descriptorLength) +
                        " bytes (at most " + std::to_string(kBridgeMaxDescriptor) + ")");
        return false;
    }
    // The descriptor and the two bytes of the string length must both be present.
    if (payload.size() - kFixed < descriptorLength + 2) {
        SetWhy(why, "HELLO report descriptor length " + std::to_string(descriptorLength) +
                        " runs past the message");
        return false;
    }
    // Example: D = 3 and S = 5 put the string at offset 13 and need exactly 18 payload bytes.
    const std::size_t stringAt = kFixed + descriptorLength + 2;
    const std::size_t stringLength = GetU16(p + kFixed + descriptorLength);
    // The check above guarantees size >= stringAt, so this subtraction cannot wrap; requiring
    // equality refuses trailing bytes.
    if (payload.size() - stringAt != stringLength) {
        SetWhy(why, "HELLO product string length " + std::to_string(stringLength) + " does not " +
                        "match the " + std::to_string(payload.size() - stringAt) +
                        " bytes that follow");
        return false;
    }
    // `out` is written only here, after every check, so a refused HELLO leaves it unchanged.
    out.vendorId = GetU16(p);
    out.productId = GetU16(p + 2);
    out.version = GetU16(p + 4);
    out.descriptor.assign(p + kFixed, p + kFixed + descriptorLength);
    out.productUtf8.assign(reinterpret_cast<const char*>(p + stringAt), stringLength);
    return true;
}

bool EncodeBridgeHello(const BridgeHello& hello, std::vector<std::uint8_t>& payload,
                       std::string* why) {
    if (hello.descriptor.empty() || hello.descriptor.size() > kBridgeMaxDescriptor) {
        SetWhy(why, "report descriptor of " + std::to_string(hello.descriptor.size()) +
                        " bytes (allowed 1.." + std::to_string(kBridgeMaxDescriptor) + ")");
        return false;
    }
    // Ten fixed bytes: the four u16 header fields and the u16 string length.
    const std::size_t total = 10 + hello.descriptor.size() + hello.productUtf8.size();
    // The string length must fit its u16 field, and the whole payload one frame; the descriptor
    // was already limited to 4096 bytes, which fits its field.
    if (hello.productUtf8.size() > 0xFFFF || total > kBridgeMaxPayload) {
        SetWhy(why, "product string of " + std::to_string(hello.productUtf8.size()) +
                        " bytes does not fit a HELLO");
        return false;
    }
    payload.assign(total, 0);
    std::uint8_t* p = payload.data();
    PutU16(p, hello.vendorId);
    PutU16(p + 2, hello.productId);
    PutU16(p + 4, hello.version);
    PutU16(p + 6, static_cast<std::uint16_t>(hello.descriptor.size()));
    std::copy(hello.descriptor.begin(), hello.descriptor.end(), p + 8);
    const std::size_t stringLengthAt = 8 + hello.descriptor.size();
    PutU16(p + stringLengthAt, static_cast<std::uint16_t>(hello.productUtf8.size()));
    std::copy(hello.productUtf8.begin(), hello.productUtf8.end(), p + stringLengthAt + 2);
    return true;
}

bool DecodeBridgeGetFeature(ByteSpan payload, BridgeGetFeature& out, std::string* why) {
    if (payload.size() != 3) {
        SetWhy(why, "GET_FEATURE of " + std::to_string(payload.size()) + " bytes (expected 3)");
        return false;
    }
    const std::uint16_t length = GetU16(payload.data() + 1);
    if (length == 0) {
        SetWhy(why, "GET_FEATURE asks for 0 bytes (the report-id byte counts)");
        return false;
    }
    out.reportId = payload[0];
    out.length = length;
    return true;
}

std::vector<std::uint8_t> EncodeBridgeGetFeature(const BridgeGetFeature& request) {
    std::vector<std::uint8_t> payload(3);
    payload[0] = request.reportId;
    PutU16(payload.data() + 1, request.length);
    return payload;
}

bool DecodeBridgeFeatureData(ByteSpan payload, BridgeFeatureData& out, std::string* why) {
    if (payload.empty()) {
        SetWhy(why, "FEATURE_DATA without a status byte");
        return false;
    }
    out.status = payload[0];
    // A failed transfer is still a valid message: it decodes successfully with an empty report,
    // whatever bytes followed the status.
    if (out.status != kBridgeStatusOk) {
        out.report.clear();
        return true;
    }
    if (payload.size() < 2) {
        SetWhy(why, "successful FEATURE_DATA without the report-id byte");
        return false;
    }
    out.report.assign(payload.begin() + 1, payload.end());
    return true;
}

bool EncodeBridgeFeatureData(const BridgeFeatureData& reply, std::vector<std::uint8_t>& payload,
                             std::string* why) {
    // A failure is sent as the status byte alone; any report bytes in `reply` are ignored.
    if (reply.status != kBridgeStatusOk) {
        payload.assign(1, reply.status);
        return true;
    }
    // The status byte takes one payload byte, leaving at most kBridgeMaxPayload - 1 = 65534 bytes
    // for the report.
    if (reply.report.empty() || reply.report.size() > kBridgeMaxPayload - 1) {
        SetWhy(why, "feature report of " + std::to_string(reply.report.size()) +
                        " bytes cannot be sent");
        return false;
    }
    payload.assign(1, kBridgeStatusOk);
    payload.insert(payload.end(), reply.report.begin(), reply.report.end());
    return true;
}

bool DecodeBridgeStatus(ByteSpan payload, std::uint8_t& status, std::string* why) {
    if (payload.size() != 1) {
        SetWhy(why, "status reply of " + std::to_string(payload.size()) + " bytes (expected 1)");
        return false;
    }
    status = payload[0];
    return true;
}

std::vector<std::uint8_t> EncodeBridgeStatus(std::uint8_t status) {
    return {status};
}

// Only the presence of the report-id byte is checked, not its value.
bool CheckBridgeReport(ByteSpan payload, std::string* why) {
    if (payload.empty()) {
        SetWhy(why, "report without the report-id byte");
        return false;
    }
    return true;
}

std::string BridgeMessageName(std::uint8_t type) {
    // Casting an unknown byte to the enum is allowed because its underlying type is uint8_t. Such
    // a value matches no case and falls through to the hex form, e.g. 0x42 gives "0x42".
    switch (static_cast<BridgeMessageType>(type)) {
        case BridgeMessageType::Hello:
            return "HELLO";
        case BridgeMessageType::FeatureData:
            return "FEATURE_DATA";
        case BridgeMessageType::SetFeatureDone:
            return "SET_FEATURE_DONE";
        case BridgeMessageType::OutputDone:
            return "OUTPUT_DONE";
        case BridgeMessageType::Input:
            return "INPUT";
        case BridgeMessageType::Output:
            return "OUTPUT";
        case BridgeMessageType::GetFeature:
            return "GET_FEATURE";
        case BridgeMessageType::SetFeature:
            return "SET_FEATURE";
    }
    return Hex2(type);
}

}  // namespace z472
