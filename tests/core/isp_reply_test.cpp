// The flasher's reading of the keyboard's reply to a programming packet: which replies are
// not yet the answer, which are broken, and what a verify reply says about the flash.
#include "core/isp_reply.h"

#include <gtest/gtest.h>

namespace z472 {
namespace {

using Kind = IspReplyCheck::Kind;

IspPacket Signed(IspPacket p) {
    p[kIspSumAt] = IspSum(p);
    return p;
}

TEST(IspReply, Classification) {
    FlashImage image;
    for (std::size_t i = 0; i < kIspDataBytes; ++i)
        image.bytes[0x8400 + i] = static_cast<std::uint8_t>(i * 7);
    const IspPacket verify = Signed(MakeIspRequest(kIspVerify, 0x8400, kIspDataBytes));
    IspPacket flash = verify;  // the keyboard's answer: the flash content at 0x8400
    std::copy_n(image.bytes.begin() + 0x8400, kIspDataBytes, flash.begin() + kIspDataAt);

    const auto changed = [](IspPacket p, std::size_t at, std::uint8_t value, bool sign = true) {
        p[at] = value;
        return sign ? Signed(p) : p;
    };
    const struct {
        const char* what;
        IspPacket request;
        IspPacket reply;
        Kind kind;
        std::uint8_t status;
        const char* problem;
    } cases[] = {
        {"verify passes", verify, Signed(flash), Kind::Status, 0, ""},
        {"verify finds other data", verify, changed(flash, kIspDataAt + 127, 0),
         Kind::VerifyMismatch, 0, "the keyboard's flash differs from the image"},
        {"another command: not yet", verify, changed(flash, kIspCommandAt, kIspWrite), Kind::NotYet,
         0, "the reply is not yet the one to this packet"},
        {"another report id: not yet", verify, changed(flash, 0, 6), Kind::NotYet, 0,
         "the reply is not yet the one to this packet"},
        {"wrong sum", verify, changed(Signed(flash), kIspSumAt, 0x12, false), Kind::Broken, 0,
         nullptr},
        {"another address", verify, changed(flash, kIspAddressAt, 0x80), Kind::Broken, 0,
         "the reply names 0x8480 length 128"},
        {"another length", verify, changed(flash, kIspLengthAt, 64), Kind::Broken, 0,
         "the reply names 0x8400 length 64"},
        {"status from the keyboard", Signed(MakeIspRequest(kIspErase, 0x8000, 1)),
         changed(MakeIspRequest(kIspErase, 0x8000, 1), kIspStatusAt, 3), Kind::Status, 3,
         "the keyboard answers status 3"},
        // A verify longer than a packet's data is not compared (the keyboard cannot send it).
        {"verify length above 128", Signed(MakeIspRequest(kIspVerify, 0x8400, 200)),
         Signed(MakeIspRequest(kIspVerify, 0x8400, 200)), Kind::Status, 0, ""},
    };
    for (const auto& c : cases) {
        const IspReplyCheck check = CheckIspReply(c.request, c.reply, image);
        EXPECT_EQ(check.kind, c.kind) << c.what;
        EXPECT_EQ(check.status, c.status) << c.what;
        if (c.problem) {
            EXPECT_EQ(check.problem, c.problem) << c.what;
        }
    }
    const IspReplyCheck sum =
        CheckIspReply(verify, changed(Signed(flash), kIspSumAt, 0x12, false), image);
    EXPECT_NE(sum.problem.find("reply sum 0x12"), std::string::npos) << sum.problem;
}

}  // namespace
}  // namespace z472
