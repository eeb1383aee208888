// The flasher's check of the keyboard's replies to programming packets, on any request and
// any reply: a reply counts as the answer to a packet only when it echoes its report id,
// command, address and length under a right sum; a verify reply fails exactly when its data
// differs from the image; the reply the keyboard gives to a carried-out packet passes.
//
// Input: the request (135 bytes), the reply (135 bytes), then bytes laid into the image at
// the request's address (the rest of the image is erased flash).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/isp_reply.h"

namespace {

using namespace z472;
using Kind = IspReplyCheck::Kind;

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 * kIspPacketBytes) return 0;
    IspPacket request;
    IspPacket reply;
    std::memcpy(request.data(), data, kIspPacketBytes);
    std::memcpy(reply.data(), data + kIspPacketBytes, kIspPacketBytes);
    static FlashImage image;
    image.Erase();
    const std::size_t address = IspAddress(request);
    const std::size_t extra = std::min(size - 2 * kIspPacketBytes, FlashImage::kSize - address);
    std::memcpy(image.bytes.data() + address, data + 2 * kIspPacketBytes, extra);

    const IspReplyCheck check = CheckIspReply(request, reply, image);
    const IspReplyCheck again = CheckIspReply(request, reply, image);
    Check(check.kind == again.kind && check.status == again.status &&
          check.problem == again.problem);
    const bool echoes = reply[0] == request[0] && reply[kIspCommandAt] == request[kIspCommandAt];
    const bool sound = reply[kIspSumAt] == IspSum(reply) &&
                       IspAddress(reply) == IspAddress(request) &&
                       reply[kIspLengthAt] == request[kIspLengthAt];
    const std::size_t length = request[kIspLengthAt];
    const bool differs = request[kIspCommandAt] == kIspVerify && length <= kIspDataBytes &&
                         address + length <= FlashImage::kSize &&
                         std::memcmp(&reply[kIspDataAt], image.bytes.data() + address, length) != 0;
    switch (check.kind) {
        case Kind::NotYet:
            Check(!echoes);
            break;
        case Kind::Broken:
            Check(echoes && !sound);
            break;
        case Kind::VerifyMismatch:
            Check(echoes && sound && differs);
            break;
        case Kind::Status:
            Check(echoes && sound && !differs && check.status == reply[kIspStatusAt]);
            break;
    }
    Check((check.kind == Kind::Status && check.status == 0) == check.problem.empty());

    // The keyboard's answer to a carried-out packet: the request echoed with status 0, the
    // flash content in the data of a verify, and its own sum.
    IspPacket answer = request;
    answer[kIspStatusAt] = 0;
    if (request[kIspCommandAt] == kIspVerify && length <= kIspDataBytes &&
        address + length <= FlashImage::kSize)
        std::memcpy(&answer[kIspDataAt], image.bytes.data() + address, length);
    answer[kIspSumAt] = IspSum(answer);
    const IspReplyCheck good = CheckIspReply(request, answer, image);
    Check(good.kind == Kind::Status && good.status == 0 && good.problem.empty());
    return 0;
}
