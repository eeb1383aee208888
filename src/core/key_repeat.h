// The desktop's keyboard repeat delay and speed, as every profile stores them: a delay index
// 0..3 and a speed index 0..31. The indexes, the values the X server takes (delay and repeat
// interval in milliseconds), the captions the performance page shows, and the rule that
// applies a profile's value to the desktop only when it differs from what the desktop has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace z472 {

inline constexpr int kRepeatDelayMin = 0;
inline constexpr int kRepeatDelayMax = 3;
inline constexpr int kRepeatSpeedMin = 0;
inline constexpr int kRepeatSpeedMax = 31;

constexpr bool IsValidRepeatDelay(std::int64_t delay) {
    return delay >= kRepeatDelayMin && delay <= kRepeatDelayMax;
}
constexpr bool IsValidRepeatSpeed(std::int64_t speed) {
    return speed >= kRepeatSpeedMin && speed <= kRepeatSpeedMax;
}

// Delay index -> milliseconds before a held key starts repeating: d x 250 + 250 (250..1000).
// Indexes outside 0..3 are clamped (callers check validity first; this never overflows).
int RepeatDelayMs(int delay);

// Speed index -> characters per second: s x 27.5 / 31 + 2.5, each step in single precision
// (0 -> 2.5, 15 -> 15.806452, 31 -> 30.0). Outside 0..31 the index is clamped.
float RepeatSpeedCps(int speed);

// Speed index -> the X server's repeat interval: 1000 / cps milliseconds rounded to the
// nearest whole millisecond, halves away from zero (0 -> 400, 15 -> 63, 31 -> 33). The 32
// intervals are all different, so the mapping is reversible.
int RepeatIntervalMs(int speed);

// The nearest delay index for a delay the desktop has (for example 660 ms -> 2); halves
// go to the longer delay, values below 250 ms give 0 and above 1000 ms give 3.
int NearestRepeatDelay(int delayMs);

// The nearest speed index for a repeat interval the desktop has, compared in characters per
// second (the scale the index is linear in). Every RepeatIntervalMs(s) maps back to s. An
// interval of 0 (repeat as fast as possible) gives 31.
int NearestRepeatSpeed(int intervalMs);

// The performance page captions: `text` (UI text 95) + "...%.2f Sec." with the delay in
// seconds, and `text` (UI text 100) + "...%.2f T/S." with the speed in characters per
// second. The number always uses '.', whatever the process locale: the captions must not
// change with LC_NUMERIC. Values outside the index ranges are shown by the same formula.
std::u16string RepeatDelayCaption(std::u16string_view text, std::int32_t delay);
std::u16string RepeatSpeedCaption(std::u16string_view text, std::int32_t speed);

// What the desktop has now, as the X server keeps it.
struct RepeatRate {
    int delayMs = 0;
    int intervalMs = 0;
    bool operator==(const RepeatRate&) const = default;
};

// The desktop's keyboard repeat, as the device layer changes it. Implemented over XKB on
// X11, by a stand-in that changes nothing where there is no X11, and by test doubles.
class SystemKeyRepeat {
public:
    virtual ~SystemKeyRepeat() = default;

    // The current delay and interval, or nullopt when they cannot be read.
    virtual std::optional<RepeatRate> currentRate() = 0;

    // Sets the delay (speed) to an index's value and turns key repeat on. Without `persist`
    // the change lasts until the session ends or the value is changed again; with it, the
    // desktop's own stored setting is written too, where the desktop is one we know. False
    // when the index is out of range or the desktop refused the value.
    [[nodiscard]] virtual bool setDelay(int delay, bool persist) = 0;
    [[nodiscard]] virtual bool setSpeed(int speed, bool persist) = 0;
};

// The nearest indexes of what the desktop has now, or nullopt when it cannot be read.
std::optional<int> CurrentRepeatDelay(SystemKeyRepeat& system);
std::optional<int> CurrentRepeatSpeed(SystemKeyRepeat& system);

enum class RepeatApplyResult {
    Set,         // the value was set (and stored, with persist)
    Unchanged,   // the desktop already had exactly this value and nothing was to be stored
    Unreadable,  // the current value could not be read: nothing was changed
    Invalid,     // the value is not an index (a profile never applied yet holds -1)
    Failed,      // the desktop refused the value
};

// Applies a profile's delay (speed): reads the current value and stops when it cannot be
// read; when the desktop's value is exactly the index's, a plain change stops there, but
// a persistent one still goes on, so that a value first tried out without storing is
// stored when the profile is applied (the live value already equals it by then).
RepeatApplyResult ApplyRepeatDelay(SystemKeyRepeat& system, std::int32_t delay, bool persist);
RepeatApplyResult ApplyRepeatSpeed(SystemKeyRepeat& system, std::int32_t speed, bool persist);

}  // namespace z472
