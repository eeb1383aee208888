/*
 * Tests the keyboard repeat helpers. They map delay and speed indexes to milliseconds, snap
 * arbitrary desktop values back to the nearest index, build caption text, and apply values through
 * a SystemKeyRepeat. The apply tests use FakeKeyRepeat, which reports a preset rate and logs each
 * set call, so a test can check both the result code and whether the desktop was asked to change
 * anything. The tests treat the delay index as 0..3 and the speed index as 0..31.
 */
#include "core/key_repeat.h"

#include <clocale>
#include <cstdio>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf16.h"

namespace z472 {
namespace {

TEST(KeyRepeatValues, DelayIndexesAreQuarterSecondsFrom250) {
    // Delay index d maps to 250 * (d + 1) ms, so index 3 gives 1000.
    EXPECT_EQ(RepeatDelayMs(0), 250);
    EXPECT_EQ(RepeatDelayMs(1), 500);
    EXPECT_EQ(RepeatDelayMs(2), 750);
    EXPECT_EQ(RepeatDelayMs(3), 1000);
}

TEST(KeyRepeatValues, SpeedIndexesInCharactersPerSecondAndIntervals) {
    struct Case {
        int speed;
        float cps;
        int intervalMs;
    };
    // cps as the single-precision formula gives it; interval = 1000 / cps rounded.
    const Case cases[] = {
        {0, 2.5f, 400},       {1, 3.3870968f, 295}, {5, 6.935484f, 144},  {15, 15.806452f, 63},
        {23, 22.903225f, 44}, {25, 24.67742f, 41},  {30, 29.112904f, 34}, {31, 30.0f, 33},
    };
    // The expected cps values rise linearly from 2.5 at index 0 to 30 at index 31. For index 15
    // that is 2.5 + 15 * 27.5 / 31 = 15.806 cps, and 1000 / 15.806 = 63.27 rounds to 63 ms.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_FLOAT_EQ(RepeatSpeedCps(c.speed), c.cps);
        EXPECT_EQ(RepeatIntervalMs(c.speed), c.intervalMs);
    }
}

TEST(KeyRepeatValues, EveryIndexMapsBackToItself) {
    for (int d = kRepeatDelayMin; d <= kRepeatDelayMax; ++d)
        EXPECT_EQ(NearestRepeatDelay(RepeatDelayMs(d)), d);
    // Starting at the int maximum lets the first index pass the strictly-decreasing check. Strict
    // decrease also means each interval belongs to exactly one index, which the round trip below
    // relies on.
    int previousInterval = std::numeric_limits<int>::max();
    for (int s = kRepeatSpeedMin; s <= kRepeatSpeedMax; ++s) {
        SCOPED_TRACE(s);
        const int interval = RepeatIntervalMs(s);
        EXPECT_LT(interval, previousInterval);  // faster index, shorter interval, never equal
        previousInterval = interval;
        EXPECT_EQ(NearestRepeatSpeed(interval), s);
    }
}

TEST(KeyRepeatValues, ForeignDesktopValuesGoToTheNearestIndex) {
    struct Case {
        int ms;
        int index;
    };
    // Delays: the X server's default 660 ms, GNOME's 500 ms, the halves and the extremes.
    const Case delays[] = {{660, 2}, {500, 1}, {374, 0}, {375, 1},  {625, 2},
                           {0, 0},   {-5, 0},  {249, 0}, {1001, 3}, {65535, 3}};
    // Halfway points round up: 375 lies exactly between 250 and 500 and gives index 1, while 374
    // gives 0. Values below 250 or above 1000, including negatives, clamp to the end indexes.
    for (const Case& c : delays) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(NearestRepeatDelay(c.ms), c.index);
    }
    // Intervals: X's default 40 ms (25 cps), GNOME's 30 ms (33 cps), very slow, zero.
    const Case intervals[] = {{40, 25}, {30, 31}, {1000, 0}, {65535, 0}, {0, 31},
                              {-1, 31}, {64, 15}, {62, 15},  {1, 31}};
    // Intervals clamp too: 0, negatives and anything at or below 33 ms give 31, and anything
    // slower than 400 ms gives 0. 40 ms lands on 25 because index 25's interval is 41 ms.
    for (const Case& c : intervals) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(NearestRepeatSpeed(c.ms), c.index);
    }
}

TEST(KeyRepeatCaptions, DelayAndSpeedCaptions) {
    struct Case {
        bool delay;
        std::int32_t value;
        const char* expected;
    };
    const Case cases[] = {
        {true, 0, "Delay...0.25 Sec."},
        {true, 1, "Delay...0.50 Sec."},
        {true, 3, "Delay...1.00 Sec."},
        {true, -1, "Delay...0.00 Sec."},  // a profile never set holds -1: formula as is
        {true, std::numeric_limits<std::int32_t>::max(), "Delay...536870912.00 Sec."},
        {false, 0, "Speed...2.50 T/S."},
        {false, 15, "Speed...15.81 T/S."},
        {false, 31, "Speed...30.00 T/S."},
        {false, 1, "Speed...3.39 T/S."},
    };
    // A caption is the UI text, three dots, the value with two decimals and a unit. The value is
    // not clamped: -1 gives 250 * 0 = 0.00 s, and the int32 maximum gives (2147483647 + 1) * 0.25
    // = 536870912.00.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::u16string caption =
            c.delay ? RepeatDelayCaption(u"Delay", c.value) : RepeatSpeedCaption(u"Speed", c.value);
        EXPECT_EQ(Utf16ToUtf8(caption), c.expected);
    }
}

// The UI text is copied unchanged whatever its script, and an empty text still gets the separator
// and the value.
TEST(KeyRepeatCaptions, KeepTheUiTextVerbatim) {
    const std::u16string text = u"\u91cd\u590d\u5ef6\u8fdf";  // a Chinese UI text
    EXPECT_EQ(RepeatDelayCaption(text, 0), text + u"...0.25 Sec.");
    EXPECT_EQ(RepeatSpeedCaption(text, 15), text + u"...15.81 T/S.");
    EXPECT_EQ(RepeatSpeedCaption(u"", 31), u"...30.00 T/S.");
}

TEST(KeyRepeatCaptions, IgnoreTheNumericLocale) {
    // The program runs with the user's locale (Qt sets it); a decimal comma must not turn
    // "0.25" into "0,25".
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A successful setlocale is not enough evidence. The probe formats 0.25 and sets comma only if
    // the locale really prints "0,25".
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.2f", 0.25);
        if (std::string(probe) == "0,25") {
            comma = true;
            break;
        }
    }
    // Both captions are built while the comma locale is still active. The previous locale is then
    // restored before any expectation or skip, so a failure cannot leak the locale into later
    // tests.
    const std::u16string delay = RepeatDelayCaption(u"D", 0);
    const std::u16string speed = RepeatSpeedCaption(u"S", 15);
    std::setlocale(LC_NUMERIC, previous.c_str());
    // Without a comma locale the captions prove nothing, so the test is skipped rather than
    // passed.
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed here";
    EXPECT_EQ(delay, u"D...0.25 Sec.");
    EXPECT_EQ(speed, u"S...15.81 T/S.");
}

// A desktop whose values the test sets and whose changes it records.
class FakeKeyRepeat : public SystemKeyRepeat {
public:
    // The default rate of 500 ms and 33 ms is delay index 1 and speed index 31. The refusal test
    // below relies on this.
    std::optional<RepeatRate> rate = RepeatRate{500, 33};
    bool refuse = false;
    struct Call {
        bool delay;
        int index;
        bool persist;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

    std::optional<RepeatRate> currentRate() override { return rate; }
    // The call is recorded before the refuse check, so refused sets also appear in calls. An
    // accepted set writes back the exact milliseconds for the index.
    bool setDelay(int delay, bool persist) override {
        calls.push_back({true, delay, persist});
        if (refuse) return false;
        rate->delayMs = RepeatDelayMs(delay);
        return true;
    }
    bool setSpeed(int speed, bool persist) override {
        calls.push_back({false, speed, persist});
        if (refuse) return false;
        rate->intervalMs = RepeatIntervalMs(speed);
        return true;
    }
};

TEST(KeyRepeatApply, SetsOnlyWhatDiffersAndStoresOnPersist) {
    using R = RepeatApplyResult;
    struct Case {
        const char* name;
        std::optional<RepeatRate> current;
        bool delay;
        std::int32_t value;
        bool persist;
        R result;
        bool setCalled;
    };
    const Case cases[] = {
        {"delay differs", RepeatRate{500, 33}, true, 2, false, R::Set, true},
        {"delay equal", RepeatRate{750, 33}, true, 2, false, R::Unchanged, false},
        {"delay near but not exact", RepeatRate{660, 33}, true, 2, false, R::Set, true},
        {"delay equal, persist stores", RepeatRate{750, 33}, true, 2, true, R::Set, true},
        {"delay unreadable", std::nullopt, true, 2, true, R::Unreadable, false},
        {"delay -1 never applied", RepeatRate{500, 33}, true, -1, true, R::Invalid, false},
        {"delay 4", RepeatRate{500, 33}, true, 4, false, R::Invalid, false},
        {"speed differs", RepeatRate{500, 33}, false, 15, false, R::Set, true},
        {"speed equal", RepeatRate{500, 63}, false, 15, false, R::Unchanged, false},
        {"speed near but not exact", RepeatRate{500, 62}, false, 15, false, R::Set, true},
        {"speed equal, persist stores", RepeatRate{500, 63}, false, 15, true, R::Set, true},
        {"speed unreadable", std::nullopt, false, 15, false, R::Unreadable, false},
        {"speed 32", RepeatRate{500, 33}, false, 32, true, R::Invalid, false},
        {"speed -1", RepeatRate{500, 33}, false, -1, false, R::Invalid, false},
    };
    // A set call happens when the stored ms differs even slightly from the index's exact ms (660
    // vs 750), or when persist is requested even though the values are equal. An unreadable rate
    // or an out-of-range index never reaches the desktop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyRepeat fake;
        fake.rate = c.current;
        const R result = c.delay ? ApplyRepeatDelay(fake, c.value, c.persist)
                                 : ApplyRepeatSpeed(fake, c.value, c.persist);
        EXPECT_EQ(result, c.result);
        if (c.setCalled) {
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0], (FakeKeyRepeat::Call{c.delay, c.value, c.persist}));
        } else {
            EXPECT_TRUE(fake.calls.empty());
        }
    }
}

TEST(KeyRepeatApply, RefusedValueIsAFailureAndSecondApplyIsANoOp) {
    FakeKeyRepeat fake;
    fake.refuse = true;
    EXPECT_EQ(ApplyRepeatDelay(fake, 3, false), RepeatApplyResult::Failed);
    EXPECT_EQ(ApplyRepeatSpeed(fake, 0, true), RepeatApplyResult::Failed);

    FakeKeyRepeat working;
    // Speed 0 changes the fake's interval from 33 ms to 400 ms. The second apply then finds the
    // values equal and makes no call.
    EXPECT_EQ(ApplyRepeatSpeed(working, 0, false), RepeatApplyResult::Set);
    EXPECT_EQ(ApplyRepeatSpeed(working, 0, false), RepeatApplyResult::Unchanged);
    // The Current functions map the stored rate back to indexes: 400 ms gives speed 0, 500 ms
    // gives delay 1, and no rate gives nullopt.
    EXPECT_EQ(CurrentRepeatSpeed(working), 0);
    EXPECT_EQ(CurrentRepeatDelay(working), 1);
    working.rate.reset();
    EXPECT_EQ(CurrentRepeatSpeed(working), std::nullopt);
    EXPECT_EQ(CurrentRepeatDelay(working), std::nullopt);
}

}  // namespace
}  // namespace z472
