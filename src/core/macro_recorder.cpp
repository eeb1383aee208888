/*
 * Turns each captured hook event into event words. The key lookup names the event, and a repeat of
 * the held key is dropped. The time since the last accepted event is measured and capped at 5000
 * ms. Then either the single-key edit takes the press or, while recording, optional delay entries
 * and the key entry go into the list at the insert position. The last key and the last time
 * persist between calls until resetCaptureState clears them.
 */
#include "core/macro_recorder.h"

#include <algorithm>

#include "core/key_action.h"
#include "core/utf16.h"

namespace z472 {

namespace {
constexpr std::uint32_t kHookUp = 0x80;
// Extended, injected and key up: a repeat of the held key has the same three bits.
constexpr std::uint32_t kHookFlagMask = 0x91;
}  // namespace

// Widens each char to one UTF-16 unit, which is enough because to_string yields only digits and a
// minus sign: 20 gives u"20 ms".
std::u16string DelayText(int ms) {
    const std::string s = std::to_string(ms) + " ms";
    return std::u16string(s.begin(), s.end());
}

MacroRecorder::MacroRecorder(MacroEventList& list, KeyLookup lookup)
    : list_(list), lookup_(std::move(lookup)) {
    // An empty lookup falls back to KeyFromHookEvent, so lookup_ is never empty when
    // CaptureKeyEvent calls it.
    if (!lookup_) {
        lookup_ = [](int vk, int scan, std::uint32_t flags) {
            return KeyFromHookEvent(vk, scan, flags);
        };
    }
}

void MacroRecorder::resetCaptureState() {
    lastKeyCode_ = 0;
    lastKeyFlags_ = 0;
    firstEventSeen_ = false;
    lastEventTime_ = 0;
}

bool MacroRecorder::insertEvent(std::u16string text, std::uint16_t word, MacroEntryKind kind) {
    const int index = list_.insert(insertPosition_, {std::move(text), word, kind});
    // A negative index means the list took nothing, so the insert position stays where it was.
    if (index < 0) return false;
    // An insertion inside the list moves on; an append keeps appending.
    if (insertPosition_ >= 0 && insertPosition_ == index) ++insertPosition_;
    return true;
}

CaptureOutcome MacroRecorder::CaptureKeyEvent(int virtualKey, int scanCode, std::uint32_t hookFlags,
                                              std::uint32_t timeMs, const CaptureContext& context) {
    CaptureOutcome out;
    // The swallow decision comes before any filtering, so a repeat or an unnamed key is still kept
    // from other programs while the window captures.
    out.swallow = context.windowActive && (context.editCapture || recording_);

    const HookKey key = lookup_(virtualKey, scanCode, hookFlags);
    bool press = (hookFlags & kHookUp) == 0;
    bool addRelease = false;
    // These keys report no release, so every event counts as a press. Clearing the last key keeps
    // the repeat filter from dropping the next one, and a release is added after the press.
    if (key.usage == kKeyCodeHangul || key.usage == kKeyCodeHanja) {
        lastKeyCode_ = 0;
        press = true;
        addRelease = true;
    }
    const auto maskedFlags = static_cast<std::uint8_t>(hookFlags & kHookFlagMask);
    // A repeat needs the same key code and the same extended, injected and key-up bits, so
    // releasing the held key (key-up bit set) still passes.
    if (key.usage == 0 || (key.usage == lastKeyCode_ && maskedFlags == lastKeyFlags_)) return out;

    lastKeyCode_ = key.usage;
    lastKeyFlags_ = maskedFlags;
    if (!firstEventSeen_) {
        firstEventSeen_ = true;
        // The first event after a reset measures against its own time stamp, so its elapsed time
        // is 0 and it gets no delay entry.
        lastEventTime_ = timeMs;
    }
    // Unsigned difference: right across the wrap of the 32-bit millisecond clock.
    const std::uint32_t elapsed = std::min(timeMs - lastEventTime_, kMaxMeasuredDelayMs);
    lastEventTime_ = timeMs;

    // The word keeps the low 12 bits of the key code; the consumer flag is tested on the full
    // code, and a release adds the release flag.
    std::uint16_t word = key.usage & 0x0FFF;
    if (!press) word |= kEventRelease;
    if (key.usage & kConsumerUsageBit) word |= kEventConsumer;

    // The single-key edit takes only presses and never touches the list, whatever the recording
    // state.
    if (context.editCapture) {
        if (press) {
            out.editKey = true;
            out.editName = key.name;
            out.editWord = word;
        }
        return out;
    }
    if (!recording_) return out;

    const bool recordDelays = (context.recordOptions & 0x01) != 0;
    const bool fixedDelays = (context.recordOptions & 0x02) != 0;
    std::uint32_t delay = elapsed;
    // With fixed delays every nonzero gap becomes the fixed delay, and a fixed delay of zero or
    // less becomes 1 ms. A gap of 0 still gets no delay entry. Example: fixed delay 20 and a
    // measured 137 ms give a "20 ms" entry.
    if (recordDelays && fixedDelays && delay != 0)
        delay = context.fixedDelay > 0 ? static_cast<std::uint32_t>(context.fixedDelay) : 1;
    if (recordDelays && delay != 0) {
        // Capped at 0x3FFF before the OR. Measured gaps never reach this cap because of the 5000
        // ms limit, but a fixed delay of 20000 becomes 16383.
        const auto ms = static_cast<std::uint16_t>(std::min<std::uint32_t>(delay, 0x3FFF));
        insertEvent(DelayText(ms), kEventDelay | ms, MacroEntryKind::kDelay);
    }
    const bool inserted = insertEvent(
        key.name, word, press ? MacroEntryKind::kKeyPress : MacroEntryKind::kKeyRelease);
    // The added release follows only when the press itself went in, so a full list never gets a
    // lone release.
    if (inserted && addRelease) {
        if (recordDelays)
            insertEvent(DelayText(kNoReleaseDelayMs), kEventDelay | kNoReleaseDelayMs,
                        MacroEntryKind::kDelay);
        insertEvent(key.name, static_cast<std::uint16_t>((word & 0x3FFF) | kEventRelease),
                    MacroEntryKind::kKeyRelease);
    }
    // The check runs after all insertions of this event, so the caller stops recording as soon as
    // the list is full.
    if (list_.size() >= MacroEventList::kMaxEntries) out.stopRecording = true;
    return out;
}

}  // namespace z472
