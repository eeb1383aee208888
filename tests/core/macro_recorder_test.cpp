/*
 * Tests the macro recorder, which turns keyboard hook events into a list of 16-bit macro words. A
 * press is written as the key's usage code and a release as that code plus 0x4000. A consumer key
 * adds 0x1000, and a delay is 0xC000 plus milliseconds. Each test builds a fresh RecorderFixture,
 * whose recorder writes into the fixture's own list and names keys through the fixed name source,
 * then feeds events through CaptureKeyEvent and checks the resulting words, texts and
 * CaptureOutcome flags.
 */
#include "core/macro_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/key_names.h"

namespace z472 {
namespace {

// Release bit in the hook flags; key() adds it to report a key going up.
constexpr std::uint32_t kUp = 0x80;
// Scan codes whose words in the expectations below are 0x0004 for A and 0x0005 for B.
constexpr int kScanA = 0x1E;
constexpr int kScanB = 0x30;
constexpr int kScanHangul = 0x72;  // usage 0x90: reports no release
constexpr int kScanHanja = 0x71;   // usage 0x91

// The tests show delays are recorded only when bit 0x01 is set; 0x02 then swaps measured gaps for
// the context's fixed delay, and 0x02 without 0x01 records no delays.
constexpr std::uint8_t kDelaysOn = 0x01 | 0x04;
constexpr std::uint8_t kDelaysFixed = 0x01 | 0x02 | 0x04;
constexpr std::uint8_t kDelaysOff = 0x04;

// The recorder with the real key tables and no layout names (the fixed names).
struct RecorderFixture {
    // Declared before recorder so it and list exist before the recorder and its lambda are built;
    // the lambda reaches fixedNames through this on every event.
    PlatformKeyNameSource fixedNames;
    MacroEventList list;
    MacroRecorder recorder{list, [this](int vk, int scan, std::uint32_t flags) {
                               return KeyFromHookEvent(vk, scan, flags, fixedNames);
                           }};
    // Defaults for every test are an active window and measured delays; tests change fields before
    // sending keys.
    CaptureContext context{.windowActive = true, .recordOptions = kDelaysOn};

    // Recording starts at once so key() calls append to the list; the edit and swallow tests turn
    // it off again.
    RecorderFixture() { recorder.setRecording(true); }

    // Passes virtual key 0, so only the scan code identifies the key.
    CaptureOutcome key(int scan, std::uint32_t flags, std::uint32_t time) {
        return recorder.CaptureKeyEvent(0, scan, flags, time, context);
    }
    // Pushes n placeholder press entries straight into the list, bypassing the recorder, to bring
    // it near its limit.
    void fill(int n) {
        for (int i = 0; i < n; ++i) list.push({u"x", 0x0004, MacroEntryKind::kKeyPress});
    }
};

// Lets an expected word list be written inline and compared with words() as a vector.
std::vector<std::uint16_t> Words(std::initializer_list<std::uint16_t> w) {
    return w;
}

// A press at 1000 and a release at 1130 give one 130 ms delay between them. Nothing comes before
// the first key because there is no earlier event to measure from. The last written entry becomes
// current and the only selection.
TEST(MacroRecorder, PressAndReleaseGetTheMeasuredGapButNoDelayBeforeTheFirstKey) {
    RecorderFixture f;
    f.key(kScanA, 0, 1000);
    f.key(kScanA, kUp, 1130);
    EXPECT_EQ(f.list.words(), Words({0x0004, 0xC000 | 130, 0x4004}));
    EXPECT_EQ(f.list.at(0).text, u"A");
    EXPECT_EQ(f.list.at(1).text, u"130 ms");
    EXPECT_EQ(f.list.at(1).kind, MacroEntryKind::kDelay);
    EXPECT_EQ(f.list.at(2).kind, MacroEntryKind::kKeyRelease);
    EXPECT_EQ(f.list.current(), 2);
    EXPECT_EQ(f.list.selectedIndexes(), std::vector<int>{2});
}

// Repeated presses of A every 33 ms, from 500 to 995, add nothing. The delay is 1000 ms, counted
// from the original press at 0 rather than from the last repeat at 995.
TEST(MacroRecorder, HeldKeyRepeatsAreDroppedAndTheGapRunsFromThePress) {
    RecorderFixture f;
    f.key(kScanA, 0, 0);
    for (std::uint32_t t = 500; t < 1000; t += 33) f.key(kScanA, 0, t);
    f.key(kScanA, kUp, 1000);
    EXPECT_EQ(f.list.words(), Words({0x0004, 0xC000 | 1000, 0x4004}));
}

TEST(MacroRecorder, RecordOptionsDecideTheDelays) {
    struct Case {
        const char* what;
        std::uint8_t options;
        std::int32_t fixedDelay;
        std::vector<std::uint16_t> expected;
    };
    // A down at 100, B down at 230 and A up at 237 give measured gaps of 130 and 7. Fixed mode
    // writes the fixed delay in both places, and a fixed delay of 0 is written as 1. Without bit
    // 0x01 no delay entries appear.
    const Case cases[] = {
        {"measured", kDelaysOn, 50, {0x0004, 0xC000 | 130, 0x0005, 0xC007, 0x4004}},
        {"fixed 50", kDelaysFixed, 50, {0x0004, 0xC000 | 50, 0x0005, 0xC000 | 50, 0x4004}},
        {"fixed not above 0 gives 1", kDelaysFixed, 0, {0x0004, 0xC001, 0x0005, 0xC001, 0x4004}},
        {"off", kDelaysOff, 50, {0x0004, 0x0005, 0x4004}},
        {"fixed bit alone is off", 0x02, 50, {0x0004, 0x0005, 0x4004}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderFixture f;
        f.context.recordOptions = c.options;
        f.context.fixedDelay = c.fixedDelay;
        f.key(kScanA, 0, 100);
        f.key(kScanB, 0, 230);  // B: usage 0x05
        f.key(kScanA, kUp, 237);
        EXPECT_EQ(f.list.words(), c.expected);
    }
}

TEST(MacroRecorder, GapsAreCappedAndMeasuredAcrossTheClockWrap) {
    struct Case {
        const char* what;
        std::uint32_t press, release;
        std::uint16_t delay;
    };
    // Gaps above 5000 ms are written as 5000. The wrap case presses at 0xFFFFFF9C, 100 ms before
    // the 32-bit clock rolls over, and releases at 0x64, so the unsigned difference is 100 + 100 =
    // 200.
    const Case cases[] = {
        {"eight seconds", 1000, 9000, 5000},
        {"exactly the cap", 0, 5000, 5000},
        {"across the wrap", 0xFFFFFF9Cu, 0x00000064u, 200},
        {"one ms", 7, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderFixture f;
        f.key(kScanA, 0, c.press);
        f.key(kScanA, kUp, c.release);
        EXPECT_EQ(f.list.words(),
                  Words({0x0004, static_cast<std::uint16_t>(0xC000 | c.delay), 0x4004}));
    }
}

// A zero gap writes no delay entry rather than a 0 ms one.
TEST(MacroRecorder, SameTimeStampGivesNoDelayEntry) {
    RecorderFixture f;
    f.key(kScanA, 0, 50);
    f.key(kScanA, kUp, 50);
    EXPECT_EQ(f.list.words(), Words({0x0004, 0x4004}));
}

// Each report of such a key, press or release, is written as press, a 10 ms delay (0xC00A) and
// release. The measured 40 ms lies between the two reports, and with delays off each report is
// just press and release.
TEST(MacroRecorder, KeysWithoutReleaseGetPressDelayReleaseForEveryEvent) {
    RecorderFixture f;
    f.key(kScanHangul, 0, 0);
    f.key(kScanHangul, kUp, 40);
    EXPECT_EQ(f.list.words(), Words({0x0090, 0xC00A, 0x4090, 0xC000 | 40, 0x0090, 0xC00A, 0x4090}));
    EXPECT_EQ(f.list.at(2).text, f.list.at(0).text);

    RecorderFixture off;
    off.context.recordOptions = kDelaysOff;
    off.key(kScanHanja, 0, 0);
    off.key(kScanHanja, 0, 20);  // a second report is not a repeat: the last key was cleared
    EXPECT_EQ(off.list.words(), Words({0x0091, 0x4091, 0x0091, 0x4091}));
}

TEST(MacroRecorder, ConsumerKeysCarryTheirTableBit) {
    RecorderFixture f;
    // Volume Up injected without a scan code: the scan code comes from the virtual key.
    f.recorder.CaptureKeyEvent(0xAF, 0, 0x11, 0, f.context);
    f.recorder.CaptureKeyEvent(0xAF, 0, 0x91, 5, f.context);
    EXPECT_EQ(f.list.words(), Words({0x10E9, 0xC005, 0x50E9}));
    EXPECT_EQ(f.list.at(0).text, u"Volume+");
}

// The list holds at most 125 entries, and stopRecording turns true when an event fills the list or
// cannot fit.
TEST(MacroRecorder, TheListStopsAt125Entries) {
    {
        SCOPED_TRACE("delays off: one more key fits, then recording stops");
        RecorderFixture f;
        f.context.recordOptions = kDelaysOff;
        f.fill(124);
        EXPECT_TRUE(f.key(kScanA, 0, 0).stopRecording);
        EXPECT_EQ(f.list.size(), 125);
        EXPECT_EQ(f.list.at(124).word, 0x0004);
        f.key(kScanA, kUp, 10);
        EXPECT_EQ(f.list.size(), 125);
    }
    {
        SCOPED_TRACE("delays on: the delay is the 125th entry, the key is refused");
        RecorderFixture f;
        f.fill(123);
        // The filler entries were not recorded by the recorder, so the press at index 123 gets no
        // delay before it.
        EXPECT_FALSE(f.key(kScanA, 0, 0).stopRecording);
        // The 60 ms delay takes index 124, and the release, which would need index 125, is
        // dropped.
        EXPECT_TRUE(f.key(kScanA, kUp, 60).stopRecording);
        EXPECT_EQ(f.list.size(), 125);
        EXPECT_EQ(f.list.at(123).word, 0x0004);
        EXPECT_EQ(f.list.at(124).word, 0xC000 | 60);
    }
    {
        SCOPED_TRACE("a key without release at 124: its release does not fit");
        RecorderFixture f;
        f.context.recordOptions = kDelaysOff;
        f.fill(124);
        // Only the press of the press-delay-release triple fits at index 124.
        EXPECT_TRUE(f.key(kScanHangul, 0, 0).stopRecording);
        EXPECT_EQ(f.list.at(124).word, 0x0090);
    }
}

// Recorded entries go in at the insert position in order, each after the one before. -1 appends,
// and position 2 in a two-entry list is the same as appending.
TEST(MacroRecorder, InsertionsGoInOrderAtTheInsertPosition) {
    struct Case {
        const char* what;
        int position;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"before the second", 1, {0x0010, 0x0004, 0x4004, 0x0011}},
        {"at the start", 0, {0x0004, 0x4004, 0x0010, 0x0011}},
        {"after the last", 2, {0x0010, 0x0011, 0x0004, 0x4004}},
        {"append", -1, {0x0010, 0x0011, 0x0004, 0x4004}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderFixture f;
        f.context.recordOptions = kDelaysOff;
        f.list.push({u"M", 0x0010, MacroEntryKind::kKeyPress});
        f.list.push({u"N", 0x0011, MacroEntryKind::kKeyPress});
        f.recorder.setInsertPosition(c.position);
        f.key(kScanA, 0, 0);
        f.key(kScanA, kUp, 10);
        EXPECT_EQ(f.list.words(), c.expected);
    }
}

// With recording off and edit capture on, the press is swallowed and handed back with its name and
// word for the edit. The release is swallowed without an edit key, and the list stays empty.
TEST(MacroRecorder, SingleKeyEditTakesPressesAndRecordsNothing) {
    RecorderFixture f;
    f.recorder.setRecording(false);
    f.context.editCapture = true;
    CaptureOutcome press = f.key(kScanA, 0, 0);
    EXPECT_TRUE(press.swallow);
    EXPECT_TRUE(press.editKey);
    EXPECT_EQ(press.editName, u"A");
    EXPECT_EQ(press.editWord, 0x0004);
    CaptureOutcome release = f.key(kScanA, kUp, 5);
    EXPECT_TRUE(release.swallow);
    EXPECT_FALSE(release.editKey);
    EXPECT_TRUE(f.list.empty());
}

TEST(MacroRecorder, SwallowsOnlyWhileTheWindowIsActiveAndCapturing) {
    struct Case {
        const char* what;
        bool active, recording, editCapture;
        int scan;
        bool swallow;
    };
    // Swallowing needs both an active window and recording; scan 0x54 has no device code yet is
    // still swallowed while recording.
    const Case cases[] = {
        {"recording, active", true, true, false, kScanA, true},
        {"recording, inactive", false, true, false, kScanA, false},
        {"idle, active", true, false, false, kScanA, false},
        {"key without code while recording", true, true, false, 0x54, true},
        {"key without code, idle", true, false, false, 0x54, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderFixture f;
        f.recorder.setRecording(c.recording);
        f.context.windowActive = c.active;
        f.context.editCapture = c.editCapture;
        EXPECT_EQ(f.key(c.scan, 0, 0).swallow, c.swallow);
    }
    // A separate run checks that such a key adds no entry.
    RecorderFixture f;
    f.key(0x54, 0, 0);  // no device code: nothing recorded
    EXPECT_TRUE(f.list.empty());
}

TEST(MacroRecorder, ResetForgetsTheLastKeyAndItsTime) {
    RecorderFixture f;
    f.key(kScanA, 0, 0);
    // Clears the remembered key and time, so the next A is neither a repeat nor measured from the
    // first press.
    f.recorder.resetCaptureState();
    f.key(kScanA, 0, 3000);  // after a reset the same press is new and gets no delay
    EXPECT_EQ(f.list.words(), Words({0x0004, 0x0004}));
}

}  // namespace
}  // namespace z472
