// The exchange fault campaign: every fault the emulated keyboard can show, injected at every
// step of attach, SAVE, a live preview, a re-read, a reset and flashing, in process and over
// the HID bridge, against the real device layer (TClassDevice4172 on a HidController) and the
// real profile store. After each faulted operation:
//   - it ended within its bound (the acknowledgement time-outs, never a hang);
//   - an operation that reported success really did its work (SAVE: the keyboard holds the
//     profile; reset: the keyboard holds the factory data; flash: the new firmware);
//   - the five profile files are valid and none was set aside as damaged;
//   - after the faults are gone, the next attach (the keyboard plugged in again) brings the
//     keyboard and the files into agreement: the keyboard's memory, with right sums, is the
//     active profile file's settings, matrix and actions.
// The campaign prints the table of faults x operations (and writes it to
// exchange-fault-campaign.md in the build folder). Without --full it takes a sample of the
// steps (the first, the last and a stride between), as CTest runs it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/firmware_header.h"
#include "core/profile_record.h"
#include "device_test_rig.h"
#include "fault_operations.h"
#include "flash_test_rig.h"

namespace z472::device::test {

bool g_full = false;
// --only=TEXT: only the cases whose description contains TEXT, with their exchanges printed.
std::string g_only;

namespace {

using emulator::CommandFault;
using emulator::FaultRepeat;
using emulator::ReplyFault;

// Short enough to run the campaign, long enough that a normal acknowledgement never misses it.
constexpr int kAckTimeoutMs = 150;
// A report this late is past the acknowledgement time-out.
constexpr int kLateMs = 400;
// An operation with one fault runs into a handful of time-outs at most (the failed step and
// the commands that close its bracket); this bound is far below any hang.
constexpr int kOperationBoundMs = 20 * kAckTimeoutMs + 2000;

using faults::Op;
using faults::OpName;
constexpr Op kOps[] = {Op::Attach, Op::Save, Op::Preview, Op::ReRead, Op::Reset, Op::Flash};

enum class Fault {
    LostAckOnce,
    LostAckLasting,
    WrongEcho,
    Truncated,
    WrongReportId,
    CorruptData,
    LateReport,
    WrongSums,
    Unplug,
};
constexpr Fault kFaults[] = {Fault::LostAckOnce, Fault::LostAckLasting, Fault::WrongEcho,
                             Fault::Truncated,   Fault::WrongReportId,  Fault::CorruptData,
                             Fault::LateReport,  Fault::WrongSums,      Fault::Unplug};

const char* FaultName(Fault f) {
    switch (f) {
        case Fault::LostAckOnce:
            return "lost acknowledgement (once)";
        case Fault::LostAckLasting:
            return "lost acknowledgement (lasting)";
        case Fault::WrongEcho:
            return "wrong echo code";
        case Fault::Truncated:
            return "truncated reply";
        case Fault::WrongReportId:
            return "wrong report id";
        case Fault::CorruptData:
            return "corrupted reply data / wrong sum";
        case Fault::LateReport:
            return "reply past the time-out";
        case Fault::WrongSums:
            return "wrong block sums in memory (at plug-in)";
        case Fault::Unplug:
            return "unplug after N transfers";
    }
    return "?";
}

DeviceTimings CampaignTimings() {
    DeviceTimings t = FlashTimings(1000);
    t.ackTimeoutMs = kAckTimeoutMs;
    t.ispAttempts = 21;
    return t;
}

std::string Tag(Link link) {
    return link == Link::InProcess ? "in process" : "bridge";
}

// ---- The operations ----------------------------------------------------------------------

constexpr std::uint16_t kOldVersion = 0x0005;
constexpr std::uint16_t kNewVersion = 0x0006;

struct FlashFiles {
    TempDir folder;
    SyntheticFirmware fw = MakeSyntheticFirmware(kNewVersion, 0x8000 + 1024);
    std::string file = WriteFirmwareFile(folder, fw);
};

FlashFiles& Firmware() {
    static FlashFiles files;
    return files;
}

bool KeyboardHoldsNewFirmware(Rig& rig) {
    const SyntheticFirmware& fw = Firmware().fw;
    const int total = static_cast<int>(HeaderEndAddress(fw.image)) - 0x7FFF;
    return std::equal(fw.image.bytes.begin() + 0x8000, fw.image.bytes.begin() + 0x8000 + total,
                      rig.emu.isp().flash().bytes.begin() + 0x8000);
}

// The keyboard's memory as a profile puts it there: settings, matrix and actions with sums.
std::vector<std::uint8_t> AsKeyboardMemory(ProfileRecord record, bool refresh) {
    if (refresh) RefreshDerivedParts(record);
    DeviceMirror mirror;
    mirror.copyFrom(record);
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

std::vector<std::uint8_t> KeyboardMemoryBytes(Rig& rig) {
    return {rig.emu.memory().bytes.begin(), rig.emu.memory().bytes.end()};
}

// Runs everything up to the operation on a fresh rig (no fault yet): the keyboard attached,
// and for SAVE and the preview the shown profile edited as a user edits it.
bool Prepare(Rig& rig, Op op) {
    if (op == Op::Attach) return true;
    if (!rig.Plug()) return false;
    if (op == Op::Save || op == Op::Preview) {
        ProfileRecord& shown = rig.Shown();
        ChangeSetting(shown, 2, static_cast<std::uint8_t>(shown.setting(2) == 5 ? 3 : 5));
        shown.setMatrixColour(0, 0, static_cast<std::uint8_t>(shown.matrixColour(0, 0) % 8 + 1));
        KeyAction action = shown.keyAction(3);
        action.setLabel(static_cast<std::uint8_t>(action.label() == 25 ? 26 : 25));
        MacroRecord record = shown.keyRecord(3);
        record.setAction(action);
        shown.setKeyRecord(3, record);
        RefreshDerivedParts(shown);
    }
    if (op == Op::Flash) {
        rig.emu.setVersion(kOldVersion);
        FollowRestarts(rig);
    }
    return true;
}

struct RunResult {
    bool reportedSuccess = false;  // the operation's own result (where it has one)
    bool hasResult = false;
    std::string wrong;  // a fault of the program this run found ("" when none)
    qint64 ms = 0;
};

// Runs `op` on a prepared rig and checks what it claims.
RunResult Run(Rig& rig, Op op) {
    RunResult r;
    QElapsedTimer clock;
    clock.start();
    switch (op) {
        case Op::Attach:
            rig.Plug();
            break;
        case Op::Save: {
            const ProfileRecord before = rig.Shown();
            r.hasResult = true;
            r.reportedSuccess = rig.keyboard->WriteShownProfile(true);
            if (r.reportedSuccess && KeyboardMemoryBytes(rig) != AsKeyboardMemory(before, true))
                r.wrong = "SAVE reported success but the keyboard does not hold the profile";
            break;
        }
        case Op::Preview:
            rig.keyboard->PendingPreview = 3;  // settings and matrix changed
            rig.keyboard->LivePreview(0, false, false);
            break;
        case Op::ReRead: {
            const int before = rig.keyboard->AttachCount;
            rig.emu.changeSettingOnKeyboard(2, rig.emu.memory().setting(2) == 5 ? 2 : 5);
            // The keyboard's report starts the re-read timer; the re-read runs from it.
            RunUntil([&] { return rig.keyboard->ReReadPending() || !rig.keyboard->IsUsable(); },
                     kOperationBoundMs);
            RunUntil(
                [&] {
                    return (!rig.keyboard->ReReadPending() && !rig.keyboard->Busy &&
                            rig.keyboard->IsIdle()) ||
                           rig.keyboard->AttachCount != before;
                },
                kOperationBoundMs);
            break;
        }
        case Op::Reset: {
            r.hasResult = true;
            r.reportedSuccess = rig.keyboard->ResetShownProfile();
            // The keyboard holds its factory data as the host adopted it, or (when its reads
            // came back damaged) the host's default profile written over it: either way what
            // the active profile now says.
            const ProfileRecord* active =
                rig.keyboard->Store().Profile(rig.keyboard->ActiveProfile);
            if (r.reportedSuccess && KeyboardMemoryBytes(rig) != AsKeyboardMemory(*active, false))
                r.wrong = "reset reported success but the keyboard does not hold the profile";
            break;
        }
        case Op::Flash: {
            RecordingPresenter ui;
            ui.fileToChoose = Firmware().file;
            (void)UpdateFirmware(*rig.keyboard, ui, false, false);
            r.hasResult = true;
            r.reportedSuccess = LastFlashSucceeded();
            if (r.reportedSuccess &&
                (!KeyboardHoldsNewFirmware(rig) || rig.keyboard->FirmwareVersion != kNewVersion))
                r.wrong = "flash reported success without the new firmware";
            if (rig.form.flashInProgress || !rig.form.UiEnabled())
                r.wrong = "the window stayed busy after the flash";
            break;
        }
    }
    r.ms = clock.elapsed();
    if (r.ms > kOperationBoundMs && op != Op::Flash)
        r.wrong = "took " + std::to_string(r.ms) + " ms";
    return r;
}

// The profile files after the operation: all five valid, none set aside as damaged.
std::string CheckFiles(Rig& rig) {
    for (int i = 0; i < kProfileCount; ++i) {
        const std::vector<std::uint8_t> bytes = rig.ProfileFile(i);
        std::string why;
        if (!ParseProfileRecord(bytes, &why))
            return "profile file " + std::to_string(i + 1) + " invalid: " + why;
    }
    for (const auto& entry : std::filesystem::directory_iterator(rig.config.folder()))
        if (entry.path().extension() == ".bad")
            return "a file was set aside as damaged: " + entry.path().filename().string();
    return {};
}

// What the user does once the fault is gone: the keyboard plugged in again (after a failed
// flash, a second flash first when the keyboard only runs its boot code). Then the keyboard
// and the files must agree.
std::string Recover(Rig& rig, Op op) {
    rig.emu.clearFaults();
    rig.emu.isp().clearFaults();
    rig.emu.beforeEachOutput = nullptr;
    rig.emu.afterEachOutput = nullptr;
    // A restart under way comes back by itself; reports still queued are delivered.
    RunUntil([&] { return false; }, 30);
    if (op == Op::Flash) {
        RunUntil([&] { return rig.keyboard->IsUsable() && !rig.emu.isUnplugged(); }, 1500);
    }
    if (rig.keyboard->HidDevice) rig.Unplug();
    if (!RunUntil([&] { return !rig.keyboard->HidDevice; }, 3000)) return "never detached";
    if (!rig.Plug()) return "the next attach failed";
    if (op == Op::Flash && (rig.emu.bootCodeOnly() || rig.emu.version() != kNewVersion)) {
        FollowRestarts(rig);
        RecordingPresenter ui;
        ui.fileToChoose = Firmware().file;
        (void)UpdateFirmware(*rig.keyboard, ui, false, false);
        if (!LastFlashSucceeded()) return "a second flash did not repair the keyboard";
        RunUntil([&] { return rig.keyboard->IsUsable() && rig.keyboard->DataLoaded; }, 3000);
        if (rig.keyboard->HidDevice) rig.Unplug();
        if (!rig.Plug()) return "the attach after the second flash failed";
    }
    if (!rig.keyboard->IsUsable() || !rig.keyboard->DataLoaded)
        return "the keyboard is not usable after the next attach";
    if (rig.emu.memory().blocksWithWrongSums() != 0) return "the keyboard keeps wrong block sums";
    const std::string files = CheckFiles(rig);
    if (!files.empty()) return files;
    std::string why;
    const auto active = ParseProfileRecord(rig.ProfileFile(rig.keyboard->ActiveProfile), &why);
    if (!active) return why;
    if (AsKeyboardMemory(*active, false) != KeyboardMemoryBytes(rig))
        return "the keyboard and the active profile file disagree";
    return {};
}

// ---- Fault injection ---------------------------------------------------------------------

// Arms `fault` for output report number `step` (1 = the first of the operation).
void ArmAtStep(Rig& rig, Fault fault, int step) {
    auto count = std::make_shared<int>(0);
    rig.emu.beforeEachOutput = [&rig, fault, step, count](const std::uint8_t* data,
                                                          std::size_t length) {
        if (++*count != step || length < 2) return;
        const std::uint8_t code = data[1];
        switch (fault) {
            case Fault::LostAckOnce:
                rig.emu.addCommandFault({code, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
                break;
            case Fault::LostAckLasting:
                rig.emu.addCommandFault({code, ReplyFault::NoAcknowledgement, FaultRepeat::Always});
                break;
            case Fault::WrongEcho:
                rig.emu.addCommandFault({code, ReplyFault::WrongEcho, FaultRepeat::Once});
                break;
            case Fault::Truncated:
                rig.emu.addCommandFault({code, ReplyFault::Truncated, FaultRepeat::Once});
                break;
            case Fault::WrongReportId:
                rig.emu.addCommandFault({code, ReplyFault::WrongReportId, FaultRepeat::Once});
                break;
            case Fault::CorruptData:
                rig.emu.addCommandFault({code, ReplyFault::CorruptData, FaultRepeat::Once});
                break;
            case Fault::LateReport:
                rig.emu.faults().ackDelayMs = kLateMs;
                break;
            default:
                break;
        }
    };
    rig.emu.afterEachOutput = [&rig, fault, step, count] {
        if (*count == step && fault == Fault::LateReport) rig.emu.faults().ackDelayMs = 0;
    };
}

// The flashing exchange has faults of its own (the programming packets): each kind at each
// step, at the first packet and at one in the middle of the blocks.
std::vector<emulator::IspFault> FlashFaultsFor(Fault fault) {
    using emulator::IspFaultKind;
    using emulator::IspStep;
    IspFaultKind kind;
    switch (fault) {
        case Fault::LostAckOnce:
        case Fault::LostAckLasting:
            kind = IspFaultKind::LostReply;
            break;
        case Fault::CorruptData:
            kind = IspFaultKind::WrongSum;
            break;
        case Fault::WrongSums:
            kind = IspFaultKind::VerifyMismatch;
            break;
        case Fault::LateReport:
            kind = IspFaultKind::Delay;
            break;
        default:
            return {};
    }
    std::vector<emulator::IspFault> all;
    for (int s = 0; s <= static_cast<int>(IspStep::Restart); ++s) {
        const auto step = static_cast<IspStep>(s);
        if (!emulator::IspFaultApplies(step, kind)) continue;
        emulator::IspFault f;
        f.step = step;
        f.kind = kind;
        f.persistent = fault == Fault::LostAckLasting;
        f.delayMs = step == IspStep::Restart ? 2500 : 500;
        f.atPacket = step == IspStep::Write || step == IspStep::Verify ? 5 : 0;
        all.push_back(f);
    }
    return all;
}

// ---- The campaign --------------------------------------------------------------------------

struct Cell {
    int cases = 0;
    int failedAsReported = 0;  // the operation said it failed
    int completed = 0;         // it said it worked (or has no result) and did
    qint64 maxMs = 0;
    std::vector<std::string> problems;
    bool applies = true;
    bool onlyInFullRun = false;
};

// How many output reports and transfers a clean run of `op` makes.
std::pair<int, int> CleanCounts(Link link, Op op) {
    Rig rig(link, {}, CampaignTimings());
    EXPECT_TRUE(Prepare(rig, op));
    int outputs = 0;
    rig.emu.beforeEachOutput = [&](const std::uint8_t*, std::size_t) { ++outputs; };
    rig.ClearLog();
    const RunResult r = Run(rig, op);
    EXPECT_TRUE(r.wrong.empty()) << OpName(op) << ": " << r.wrong;
    if (r.hasResult) {
        EXPECT_TRUE(r.reportedSuccess) << OpName(op) << " failed without a fault";
    }
    int transfers = 0;
    for (const auto& e : rig.emu.log().entries())
        if (e.transfer != emulator::Transfer::Input && e.note != "unplugged") ++transfers;
    return {outputs, transfers};
}

// The steps 1..n to try: every one with --full, else `sample` of them spread over the
// operation (one: the middle step).
std::vector<int> StepsToTry(int n, int sample) {
    std::vector<int> steps;
    if (n <= 0) return steps;
    if (!g_full && sample == 1) return {(n + 1) / 2};
    if (g_full || n <= sample) {
        for (int i = 1; i <= n; ++i) steps.push_back(i);
        return steps;
    }
    const double stride = static_cast<double>(n - 1) / (sample - 1);
    std::set<int> chosen;
    for (int i = 0; i < sample; ++i) chosen.insert(1 + static_cast<int>(i * stride + 0.5));
    return {chosen.begin(), chosen.end()};
}

void RunCase(Cell& cell, Link link, Op op, Fault fault, const std::string& label,
             const std::function<void(Rig&)>& arm, emulator::EmulatorOptions options = {}) {
    const std::string description =
        Tag(link) + " " + OpName(op) + " " + FaultName(fault) + " " + label;
    if (!g_only.empty() && description.find(g_only) == std::string::npos) return;
    SCOPED_TRACE(description);
    Rig rig(link, options, CampaignTimings());
    if (!Prepare(rig, op)) {
        cell.problems.push_back(label + ": setup failed");
        return;
    }
    arm(rig);
    const RunResult r = Run(rig, op);
    ++cell.cases;
    cell.maxMs = std::max(cell.maxMs, r.ms);
    std::string problem = r.wrong;
    if (problem.empty()) problem = CheckFiles(rig);
    if (problem.empty()) problem = Recover(rig, op);
    if (!g_only.empty()) {
        for (const auto& e : rig.emu.log().entries())
            std::printf("  %8lld ms  %s\n", static_cast<long long>(e.realMs),
                        emulator::ExchangeLog::Describe(e).c_str());
        std::printf("%s: %s\n", description.c_str(), problem.empty() ? "ok" : problem.c_str());
    }
    if (!problem.empty()) {
        cell.problems.push_back(label + ": " + problem);
        ADD_FAILURE() << problem;
        return;
    }
    if (r.hasResult && !r.reportedSuccess)
        ++cell.failedAsReported;
    else
        ++cell.completed;
}

Cell RunCell(Link link, Op op, Fault fault, std::pair<int, int> counts) {
    Cell cell;
    const auto [outputs, transfers] = counts;
    // The short run (CTest): the middle step of every cell in process; over the bridge the
    // same for the lost acknowledgement and the unplug, the faults whose handling differs
    // there (the socket closes, a report is missing from the stream).
    const int sample = 1;
    if (!g_full && link == Link::Bridge && fault != Fault::LostAckOnce && fault != Fault::Unplug) {
        cell.onlyInFullRun = true;
        return cell;
    }
    if (op == Op::Flash && fault != Fault::Unplug) {
        // The programming packets are feature reports: the command faults have no place there;
        // the keyboard's own flashing faults stand for them.
        const std::vector<emulator::IspFault> faults = FlashFaultsFor(fault);
        if (faults.empty()) {
            cell.applies = false;
            return cell;
        }
        for (std::size_t i = 0; i < faults.size(); ++i) {
            if (!g_full && i != faults.size() / 2) continue;
            const emulator::IspFault f = faults[i];
            RunCase(cell, link, op, fault, emulator::IspStepName(f.step),
                    [f](Rig& rig) { rig.emu.isp().addFault(f); });
        }
        return cell;
    }
    switch (fault) {
        case Fault::WrongSums:
            for (int b = 0; b < 6; ++b) {
                if (!g_full && b != (static_cast<int>(op) % 6)) continue;
                // The keyboard comes with them: the sums go wrong only when a write is cut
                // short, and the keyboard is plugged in again after that.
                emulator::EmulatorOptions options;
                options.faults.wrongSumBlocks = 1u << b;
                RunCase(
                    cell, link, op, fault, "block " + std::to_string(b), [](Rig&) {}, options);
            }
            break;
        case Fault::Unplug:
            for (int n : StepsToTry(transfers, op == Op::Flash ? 3 : sample)) {
                RunCase(cell, link, op, fault, "N=" + std::to_string(n),
                        [n](Rig& rig) { rig.emu.unplugAfter(n); });
            }
            break;
        default:
            for (int step : StepsToTry(outputs, sample)) {
                RunCase(cell, link, op, fault, "step " + std::to_string(step),
                        [fault, step](Rig& rig) { ArmAtStep(rig, fault, step); });
            }
            break;
    }
    return cell;
}

std::string CellText(const Cell& c) {
    if (!c.applies) return "-";
    if (c.onlyInFullRun) return "(full run)";
    if (c.cases == 0 && c.problems.empty()) return "(no step)";
    std::ostringstream t;
    if (!c.problems.empty()) {
        t << "**" << c.problems.size() << " FAILED** (" << c.problems.front() << ")";
        return t.str();
    }
    t << c.cases << " ok";
    if (c.failedAsReported) t << " (" << c.failedAsReported << " reported failed)";
    t << ", max " << c.maxMs << " ms";
    return t.str();
}

TEST(ExchangeFaultCampaign, EveryFaultAtEveryStepEndsInAgreement) {
    QElapsedTimer clock;
    clock.start();
    std::ostringstream table;
    int totalCases = 0;
    for (Link link : {Link::InProcess, Link::Bridge}) {
        std::map<Op, std::pair<int, int>> counts;
        for (Op op : kOps) counts[op] = CleanCounts(link, op);
        table << "\n"
              << Tag(link) << " (" << (g_full ? "every step" : "sampled steps")
              << "; output reports / transfers of a clean run:";
        for (Op op : kOps)
            table << " " << OpName(op) << " " << counts[op].first << "/" << counts[op].second;
        table << ")\n\n| fault |";
        for (Op op : kOps) table << " " << OpName(op) << " |";
        table << "\n|---|";
        for (Op op : kOps) table << "---|", (void)op;
        table << "\n";
        for (Fault fault : kFaults) {
            table << "| " << FaultName(fault) << " |";
            for (Op op : kOps) {
                const Cell cell = RunCell(link, op, fault, counts[op]);
                totalCases += cell.cases;
                table << " " << CellText(cell) << " |";
            }
            table << "\n";
        }
    }
    table << "\n" << totalCases << " cases, " << clock.elapsed() / 1000 << " s\n";
    std::printf("%s", table.str().c_str());
    std::ofstream(std::string(Z472_BINARY_DIR) + "/exchange-fault-campaign.md") << table.str();
}

}  // namespace
}  // namespace z472::device::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--full") == 0)
            z472::device::test::g_full = true;
        else if (std::strncmp(argv[i], "--only=", 7) == 0)
            z472::device::test::g_only = argv[i] + 7;
    return RUN_ALL_TESTS();
}
