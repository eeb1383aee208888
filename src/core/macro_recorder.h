// Turns the key events of the keyboard capture into macro events: drops the repeats of a
// held key, measures the time between events (the X server's millisecond clock, which wraps
// after 49.7 days) and adds delay events by the record options, and inserts everything into
// the event list at the insert position. The same path fills the single-key edit of the
// key-combination and key-fire editors. Plain logic: events and times come from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/key_names.h"
#include "core/macro_event_list.h"

namespace z472 {

// What the window tells the recorder about itself for each event.
struct CaptureContext {
    bool windowActive = false;       // the macro window has the input focus
    bool editCapture = false;        // the single-key edit is visible and focused
    std::uint8_t recordOptions = 0;  // byte 33 of the working record
    std::int32_t fixedDelay = 20;    // offset 34 of the working record
};

struct CaptureOutcome {
    bool swallow = false;  // keep the event from other programs
    bool editKey = false;  // the single-key edit takes `editName` / `editWord`
    std::u16string editName;
    std::uint16_t editWord = 0;
    bool stopRecording = false;  // the list reached 125 entries: the caller stops recording
};

class MacroRecorder {
public:
    // Measured gaps longer than this are recorded as this.
    static constexpr std::uint32_t kMaxMeasuredDelayMs = 5000;
    // The delay put between the press and the release a key without release gets.
    static constexpr std::uint16_t kNoReleaseDelayMs = 10;
    // Device key codes of keys that report no release (the Korean Hangul and Hanja keys).
    static constexpr std::uint16_t kKeyCodeHangul = 0x90;
    static constexpr std::uint16_t kKeyCodeHanja = 0x91;

    using KeyLookup = std::function<HookKey(int virtualKey, int scanCode, std::uint32_t flags)>;

    // `lookup` names a hook event (default: KeyFromHookEvent with the installed layout).
    explicit MacroRecorder(MacroEventList& list, KeyLookup lookup = {});

    // Forgets the last key and its time: the next accepted event gets no delay before it.
    // Called whenever the capture is installed or removed.
    void resetCaptureState();

    bool recording() const { return recording_; }
    void setRecording(bool on) { recording_ = on; }
    // Where the next recorded event goes; -1 appends.
    int insertPosition() const { return insertPosition_; }
    void setInsertPosition(int position) { insertPosition_ = position; }

    // One event of the capture: `hookFlags` as the capture reports them (0x01 extended,
    // 0x10 injected, 0x80 key up), `timeMs` the event's time stamp.
    CaptureOutcome CaptureKeyEvent(int virtualKey, int scanCode, std::uint32_t hookFlags,
                                   std::uint32_t timeMs, const CaptureContext& context);

private:
    bool insertEvent(std::u16string text, std::uint16_t word, MacroEntryKind kind);

    MacroEventList& list_;
    KeyLookup lookup_;
    std::uint16_t lastKeyCode_ = 0;
    std::uint8_t lastKeyFlags_ = 0;
    bool firstEventSeen_ = false;
    std::uint32_t lastEventTime_ = 0;
    bool recording_ = false;
    int insertPosition_ = -1;
};

// The text of a delay entry: "20 ms".
std::u16string DelayText(int ms);

}  // namespace z472
