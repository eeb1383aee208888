/*
 * Judges a programming reply against the packet it answers in a fixed order: report id and
 * command, then the reply's own sum, then the echoed address and length, then, for a verify, its
 * data against the image, and last the status byte. The first check that fails decides the result.
 */
#include "core/isp_reply.h"

#include <algorithm>
#include <cstdio>

namespace z472 {

namespace {

std::string Hex4(unsigned value) {
    char text[8];
    // Masking to 16 bits keeps the text at six characters, e.g. 0x12345 prints as 0x2345, so it
    // fits the 8-byte buffer.
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

}  // namespace

IspReplyCheck CheckIspReply(const IspPacket& request, const IspPacket& reply,
                            const FlashImage& image) {
    using Kind = IspReplyCheck::Kind;
    const std::uint8_t command = request[kIspCommandAt];
    if (reply[0] != request[0] || reply[kIspCommandAt] != command)
        return {Kind::NotYet, 0, "the reply is not yet the one to this packet"};
    // The reply carries its own sum and echoes the address and the length.
    if (reply[kIspSumAt] != IspSum(reply)) {
        char text[64];
        std::snprintf(text, sizeof text, "reply sum 0x%02X, its bytes add up to 0x%02X",
                      reply[kIspSumAt], IspSum(reply));
        return {Kind::Broken, 0, text};
    }
    if (IspAddress(reply) != IspAddress(request) || reply[kIspLengthAt] != request[kIspLengthAt])
        return {Kind::Broken, 0,
                "the reply names " + Hex4(IspAddress(reply)) + " length " +
                    std::to_string(reply[kIspLengthAt])};
    const std::size_t length = request[kIspLengthAt];
    const std::size_t address = IspAddress(request);
    // The bounds checks keep the comparison inside the reply's data field and the image; a verify
    // reply outside them is judged by its status alone.
    if (command == kIspVerify && length <= kIspDataBytes && address + length <= FlashImage::kSize &&
        !std::equal(&reply[kIspDataAt], &reply[kIspDataAt] + length,
                    image.bytes.begin() + static_cast<std::ptrdiff_t>(address)))
        return {Kind::VerifyMismatch, 0, "the keyboard's flash differs from the image"};
    const std::uint8_t status = reply[kIspStatusAt];
    return {Kind::Status, status,
            status == 0 ? std::string() : "the keyboard answers status " + std::to_string(status)};
}

}  // namespace z472
