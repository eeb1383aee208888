// What the keyboard's reply to a programming packet says, checked the way the flasher checks
// it: the reply read back is the keyboard's only word on whether the packet was carried out.
#pragma once

#include <cstdint>
#include <string>

#include "core/flash_image.h"
#include "core/isp_packet.h"

namespace z472 {

struct IspReplyCheck {
    enum class Kind {
        NotYet,          // another report id or command: not (yet) the reply to this packet
        Broken,          // a wrong sum, or another address or length than the packet's
        VerifyMismatch,  // a verify reply whose data differs from the image at that address
        Status,          // a reply to this packet; `status` is its status byte (0 = success)
    };
    Kind kind = Kind::NotYet;
    std::uint8_t status = 0;
    std::string problem;  // for every kind but a Status of 0: what is wrong, in English
};

// `request` as sent (report id and sum set), `reply` as read back with the same report id.
IspReplyCheck CheckIspReply(const IspPacket& request, const IspPacket& reply,
                            const FlashImage& image);

}  // namespace z472
