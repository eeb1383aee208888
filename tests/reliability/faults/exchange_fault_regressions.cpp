// Faults the exchange fault campaign found, each shown on its own.
#include "device_test_rig.h"

namespace z472::device::test {
namespace {

// A keyboard whose answer to the first command of an attach came too late is plugged in
// again: a real keyboard starts with an empty endpoint, so the next attach reads it. The
// emulator used to keep the late report queued across the replug, and every report after it
// (the new attach's acknowledgements) waited behind it, past the host's time-out.
TEST(ExchangeFaultRegressions, AReportHeldBackBeforeAReplugDoesNotDelayTheNextAttach) {
    for (Link link : {Link::InProcess, Link::Bridge}) {
        SCOPED_TRACE(link == Link::InProcess ? "in process" : "bridge");
        DeviceTimings timings = FastTimings();
        timings.ackTimeoutMs = 150;
        Rig rig(link, {}, timings);
        rig.emu.faults().ackDelayMs = 400;
        ASSERT_TRUE(rig.Plug());
        EXPECT_FALSE(rig.keyboard->LayoutValid) << "the late answer must fail the first attach";
        rig.emu.faults().ackDelayMs = 0;
        rig.Unplug();
        ASSERT_TRUE(RunUntil([&] { return !rig.keyboard->HidDevice; }));
        ASSERT_TRUE(rig.Plug());
        EXPECT_TRUE(rig.keyboard->LayoutValid) << "the next attach did not get its answers";
        EXPECT_TRUE(rig.keyboard->DataLoaded);
    }
}

// The settings report that closes a write comes back damaged (its data bytes inverted, or
// cut short and padded with zeros). The keyboard acknowledged every step of the write, so it
// holds the settings just written; the profile and its file must keep them too, or the next
// SAVE would write the damage to the keyboard. Before, the damaged settings replaced the
// profile's and were saved to its file.
TEST(ExchangeFaultRegressions, ADamagedSettingsReportAfterASaveDoesNotReplaceTheSavedSettings) {
    for (emulator::ReplyFault damage :
         {emulator::ReplyFault::CorruptData, emulator::ReplyFault::Truncated}) {
        for (Link link : {Link::InProcess, Link::Bridge}) {
            SCOPED_TRACE(link == Link::InProcess ? "in process" : "bridge");
            Rig rig(link);
            rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
            ASSERT_TRUE(rig.Plug());
            ProfileRecord& shown = rig.Shown();
            ChangeSetting(shown, 2, 3);  // brightness 3
            const std::vector<std::uint8_t> written = Bytes(shown.settingsBlock());
            // The write's closing settings report is the last output report of the SAVE.
            int reports = 0;
            rig.emu.beforeEachOutput = [&](const std::uint8_t* data, std::size_t) {
                if (data[1] != emulator::kCmdReportSettings) return;
                if (++reports == 2)
                    rig.emu.addCommandFault(
                        {emulator::kCmdReportSettings, damage, emulator::FaultRepeat::Once});
            };
            ASSERT_TRUE(rig.keyboard->WriteShownProfile(true));
            ASSERT_EQ(reports, 2);
            EXPECT_EQ(Bytes(rig.emu.memory().settingsBlock()), written);
            EXPECT_EQ(Bytes(rig.Shown().settingsBlock()), written);
            std::string why;
            const auto file =
                ParseProfileRecord(rig.ProfileFile(rig.keyboard->ActiveProfile), &why);
            ASSERT_TRUE(file) << why;
            EXPECT_EQ(Bytes(file->settingsBlock()), written) << "the file took the damaged report";
        }
    }
}

}  // namespace
}  // namespace z472::device::test
