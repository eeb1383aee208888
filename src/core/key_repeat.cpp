#include "core/key_repeat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/utf16.h"

namespace z472 {

namespace {

// "%.2f" without the C locale: std::to_chars is locale-independent and rounds the binary
// value exactly as printf does.
std::string FixedTwo(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "?";
    return std::string(buffer, result.ptr);
}

// The caption formula for any stored value, without overflow (a damaged profile may hold
// anything in its 32-bit fields).
double DelaySeconds(std::int32_t delay) {
    return static_cast<double>(static_cast<std::int64_t>(delay) * 250 + 250) * 0.001;
}

float SpeedCps(std::int32_t speed) {
    // Single precision step by step, as the caption has always been computed.
    float cps = static_cast<float>(speed) * 27.5f;
    cps = cps / 31.0f;
    return cps + 2.5f;
}

}  // namespace

int RepeatDelayMs(int delay) {
    return std::clamp(delay, kRepeatDelayMin, kRepeatDelayMax) * 250 + 250;
}

float RepeatSpeedCps(int speed) {
    return SpeedCps(std::clamp(speed, kRepeatSpeedMin, kRepeatSpeedMax));
}

int RepeatIntervalMs(int speed) {
    return static_cast<int>(std::lround(1000.0 / static_cast<double>(RepeatSpeedCps(speed))));
}

int NearestRepeatDelay(int delayMs) {
    const long index = std::lround((static_cast<double>(delayMs) - 250.0) / 250.0);
    return static_cast<int>(std::clamp<long>(index, kRepeatDelayMin, kRepeatDelayMax));
}

int NearestRepeatSpeed(int intervalMs) {
    if (intervalMs <= 0) return kRepeatSpeedMax;
    const double cps = 1000.0 / intervalMs;
    int best = kRepeatSpeedMin;
    double bestDistance = std::abs(static_cast<double>(RepeatSpeedCps(best)) - cps);
    for (int s = kRepeatSpeedMin + 1; s <= kRepeatSpeedMax; ++s) {
        const double distance = std::abs(static_cast<double>(RepeatSpeedCps(s)) - cps);
        if (distance < bestDistance) {
            best = s;
            bestDistance = distance;
        }
    }
    return best;
}

std::u16string RepeatDelayCaption(std::u16string_view text, std::int32_t delay) {
    return std::u16string(text) + Utf8ToUtf16("..." + FixedTwo(DelaySeconds(delay)) + " Sec.");
}

std::u16string RepeatSpeedCaption(std::u16string_view text, std::int32_t speed) {
    return std::u16string(text) + Utf8ToUtf16("..." + FixedTwo(SpeedCps(speed)) + " T/S.");
}

std::optional<int> CurrentRepeatDelay(SystemKeyRepeat& system) {
    const auto rate = system.currentRate();
    if (!rate) return std::nullopt;
    return NearestRepeatDelay(rate->delayMs);
}

std::optional<int> CurrentRepeatSpeed(SystemKeyRepeat& system) {
    const auto rate = system.currentRate();
    if (!rate) return std::nullopt;
    return NearestRepeatSpeed(rate->intervalMs);
}

RepeatApplyResult ApplyRepeatDelay(SystemKeyRepeat& system, std::int32_t delay, bool persist) {
    if (!IsValidRepeatDelay(delay)) return RepeatApplyResult::Invalid;
    const auto rate = system.currentRate();
    if (!rate) return RepeatApplyResult::Unreadable;
    // Equal means exactly the index's value: a desktop at 660 ms is near index 2 but is
    // still set to 750 ms, so that what the page shows is what the user gets.
    if (rate->delayMs == RepeatDelayMs(delay) && !persist) return RepeatApplyResult::Unchanged;
    return system.setDelay(delay, persist) ? RepeatApplyResult::Set : RepeatApplyResult::Failed;
}

RepeatApplyResult ApplyRepeatSpeed(SystemKeyRepeat& system, std::int32_t speed, bool persist) {
    if (!IsValidRepeatSpeed(speed)) return RepeatApplyResult::Invalid;
    const auto rate = system.currentRate();
    if (!rate) return RepeatApplyResult::Unreadable;
    if (rate->intervalMs == RepeatIntervalMs(speed) && !persist)
        return RepeatApplyResult::Unchanged;
    return system.setSpeed(speed, persist) ? RepeatApplyResult::Set : RepeatApplyResult::Failed;
}

}  // namespace z472
