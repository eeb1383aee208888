// Fuzzes the emulated keyboard's programming exchange with whatever a host may send: the
// input is a sequence of reports, each a length byte and that many bytes, sent as unlock
// blocks (report 6) or programming packets (report 5) by the report's first byte.
//
// Invariants checked:
//   - nothing is written below 0x8000 (the boot code is never touched);
//   - a reply, when there is one, is 135 bytes that echo the packet's command;
//   - nothing crashes or reads outside the report it was given (with the sanitizers).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emulator/isp_model.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static z472::emulator::IspModel* model = nullptr;
    delete model;
    model = new z472::emulator::IspModel();
    z472::UnlockPayload unlock{};
    for (std::size_t i = 0; i < unlock.size(); ++i) unlock[i] = static_cast<std::uint8_t>(i * 5);
    model->setUnlockPayload(unlock);
    std::size_t at = 0;
    std::int64_t now = 0;
    while (at < size) {
        const std::size_t n = data[at++];
        if (n == 0 || at + n > size) break;
        std::vector<std::uint8_t> report(data + at, data + at + n);  // exactly n bytes
        at += n;
        z472::emulator::IspModel::Effect effect;
        std::string note;
        if (report[0] == z472::kIspUnlockReportId) {
            (void)model->onUnlockBlock(report.data(), report.size(), effect, note);
        } else {
            (void)model->onPacket(report.data(), report.size(), now, effect, note);
            std::vector<std::uint8_t> reply;
            if (model->reply(now + 5000, reply, note)) {
                Require(reply.size() == z472::kIspPacketBytes, "a reply is 135 bytes");
                Require(report.size() >= z472::kIspPacketBytes &&
                            reply[z472::kIspCommandAt] == report[z472::kIspCommandAt],
                        "a reply echoes its packet's command");
            }
        }
        if (effect == z472::emulator::IspModel::Effect::Restart) (void)model->boot();
        now += 1;
    }
    for (std::size_t a = 0; a < 0x8000; ++a)
        Require(model->flash().bytes[a] == 0xFF, "the boot code is never written");
    return 0;
}
