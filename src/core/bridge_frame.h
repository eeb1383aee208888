// The HID bridge wire format: devices that live in another process (z472-emulator, or any
// program speaking this framing) plug into the program over a Unix stream socket. Every
// message in either direction is a 32-bit little-endian count N of the bytes that follow,
// one message-type byte and N - 1 payload bytes. This file is the framing and the payload
// layouts only; the socket handling lives in src/hid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace z472 {

enum class BridgeMessageType : std::uint8_t {
    // device -> program
    Hello = 0x01,  // first message, exactly once
    FeatureData = 0x12,
    SetFeatureDone = 0x14,
    OutputDone = 0x16,
    Input = 0x20,
    // program -> device
    Output = 0x10,
    GetFeature = 0x11,
    SetFeature = 0x13,
};

// N counts the type byte and the payload; 0 and anything above this are protocol errors.
inline constexpr std::uint32_t kBridgeMaxFrameLength = 65536;
inline constexpr std::size_t kBridgeLengthBytes = 4;
inline constexpr std::size_t kBridgeMaxPayload = kBridgeMaxFrameLength - 1;
// A USB HID report descriptor is at most 4096 bytes (the kernel's HID_MAX_DESCRIPTOR_SIZE);
// a HELLO announcing more is not a HID device.
inline constexpr std::size_t kBridgeMaxDescriptor = 4096;
// The status byte of the replies: 0 = success, anything else = the transfer failed.
inline constexpr std::uint8_t kBridgeStatusOk = 0;
inline constexpr std::uint8_t kBridgeStatusFailed = 1;

struct BridgeMessage {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

// Appends one frame (length, type, payload) to `out`. False, with `out` untouched, when the
// payload is longer than a frame may carry.
[[nodiscard]] bool AppendBridgeFrame(std::vector<std::uint8_t>& out, BridgeMessageType type,
                                     ByteSpan payload);

// Splits a byte stream into messages. Bytes are fed as they arrive, in any split; next()
// hands out the complete messages in order. A length of 0 or above kBridgeMaxFrameLength is
// detected as soon as its four bytes are in, without waiting for the body, and is final:
// the decoder keeps failing and the connection has to be closed.
//
// Memory: the decoder holds the bytes fed and not yet taken. A caller that takes every
// complete message after each feed keeps it below one frame plus one fed chunk.
class BridgeFrameDecoder {
public:
    enum class Status { Message, NeedMore, Error };

    void feed(ByteSpan bytes);
    Status next(BridgeMessage& out);

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // Bytes fed and not yet handed out as a message.
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;  // first byte not yet taken
    bool failed_ = false;
    std::string error_;
};

// HELLO: u16 vendor id, u16 product id, u16 version (bcdDevice), u16 D, D bytes of report
// descriptor, u16 S, S bytes of product string in UTF-8. The payload must end exactly after
// the product string. The product string is kept as the bytes sent (broken UTF-8 is
// replaced when it is shown, not refused: it is a name, not structure).
struct BridgeHello {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    std::vector<std::uint8_t> descriptor;
    std::string productUtf8;
};

[[nodiscard]] bool DecodeBridgeHello(ByteSpan payload, BridgeHello& out, std::string* why);
// False when the descriptor is empty or above kBridgeMaxDescriptor, or the payload would
// not fit one frame.
[[nodiscard]] bool EncodeBridgeHello(const BridgeHello& hello, std::vector<std::uint8_t>& payload,
                                     std::string* why);

// GET_FEATURE: u8 report id, u16 length in bytes including the report-id byte (at least 1).
struct BridgeGetFeature {
    std::uint8_t reportId = 0;
    std::uint16_t length = 0;
};

[[nodiscard]] bool DecodeBridgeGetFeature(ByteSpan payload, BridgeGetFeature& out,
                                          std::string* why);
std::vector<std::uint8_t> EncodeBridgeGetFeature(const BridgeGetFeature& request);

// FEATURE_DATA: u8 status, then the report as read (byte 0 = report id). A successful reply
// carries at least the report-id byte; it may be shorter than asked. A failed reply's
// report bytes mean nothing and are not kept.
struct BridgeFeatureData {
    std::uint8_t status = kBridgeStatusOk;
    std::vector<std::uint8_t> report;
};

[[nodiscard]] bool DecodeBridgeFeatureData(ByteSpan payload, BridgeFeatureData& out,
                                           std::string* why);
// False when a successful reply has no report byte or the report does not fit one frame.
[[nodiscard]] bool EncodeBridgeFeatureData(const BridgeFeatureData& reply,
                                           std::vector<std::uint8_t>& payload, std::string* why);

// OUTPUT_DONE and SET_FEATURE_DONE: exactly one status byte.
[[nodiscard]] bool DecodeBridgeStatus(ByteSpan payload, std::uint8_t& status, std::string* why);
std::vector<std::uint8_t> EncodeBridgeStatus(std::uint8_t status);

// OUTPUT and SET_FEATURE carry one report whose byte 0 is the report id: at least one byte.
[[nodiscard]] bool CheckBridgeReport(ByteSpan payload, std::string* why);

// "HELLO", "INPUT", ... or "0x42" for a type this program does not know.
std::string BridgeMessageName(std::uint8_t type);

}  // namespace z472
