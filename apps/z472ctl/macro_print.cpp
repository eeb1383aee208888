/*
 * Turns a MacroRecord into either indented text lines or fields of an already open JSON object.
 * Header bytes are read by their MacroRecord offsets and event words through the record's
 * KeyAction. The text path escapes the name for a terminal and spells out the mode and option
 * bytes as words. The JSON path writes the same fields as raw numbers with the name as plain
 * UTF-8. Both decode each used event word with DescribeMacroEvent.
 */
#include "macro_print.h"

#include <cstdio>

#include "core/file_io.h"
#include "core/key_action.h"
#include "core/macro_event_text.h"
#include "core/macro_store.h"
#include "core/utf16.h"

namespace z472ctl {
namespace {

using z472::KeyAction;
using z472::MacroRecord;


// The playback mode the three mode bytes select; a record with none set plays while the key
// is held, one with several set is shown as it is.
std::string ModeText(const MacroRecord& r) {
    const bool times = r.bytes[MacroRecord::kRepeatTimesMode] != 0;
    const bool press = r.bytes[MacroRecord::kUntilPressMode] != 0;
    const bool release = r.bytes[MacroRecord::kUntilReleaseMode] != 0;
    // Each flag counts as 0 or 1; for example, times and release both set gives 2 and the
    // "several" text, while exactly one set picks its own name.
    const int set = times + press + release;
    if (set == 0) return "until-release (no mode byte set)";
    if (set > 1) return "several mode bytes set";
    return times ? "repeat-times" : press ? "until-press" : "until-release";
}

std::string OptionsText(std::uint8_t options) {
    std::string text = (options & MacroRecord::kOptRecordDelays) ? "record delays" : "no delays";
    if (options & MacroRecord::kOptFixedDelay) text += ", fixed delay";
    text += (options & MacroRecord::kOptInsertAfter) ? ", insert after" : ", insert before";
    // Bits outside the low three have no names; options 0x0D leaves other = 0x08, which is
    // appended in hex.
    const unsigned other = options & ~0x07u;
    if (other) text += ", other bits 0x" + Hex(other, 2);
    return text;
}

std::string Utf8Name(const MacroRecord& r) {
    return z472::Utf16ToUtf8(z472::MacroName(r));
}

// The name for a terminal: control characters from a foreign file are shown as \uXXXX
// instead of reaching the terminal, and quotes and backslashes are escaped.
std::string PrintableName(const MacroRecord& r) {
    std::u16string out;
    for (char16_t c : z472::MacroName(r)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
        } else {
            // Quote and backslash get a leading backslash because MacroRecordText prints the name
            // between double quotes.
            if (c == u'"' || c == u'\\') out += u'\\';
            out += c;
        }
    }
    // The escapes are plain ASCII widened to char16_t, so the whole name converts to UTF-8 in one
    // call.
    return z472::Utf16ToUtf8(out);
}

}  // namespace


std::string MacroRecordText(const MacroRecord& r, const std::string& indent) {
    const KeyAction a = r.action();
    // mods points at four consecutive bytes, printed in the order Ctrl, Shift, Alt, Win.
    const std::uint8_t* mods = &r.bytes[MacroRecord::kModifierStates];
    char line[256];
    std::string out;
    out += indent + "name: \"" + PrintableName(r) + "\"\n";
    std::snprintf(line, sizeof line,
                  "repeat count %u, record options 0x%02X (%s), fixed delay %d ms\n",
                  r.bytes[MacroRecord::kRepeatCount], r.bytes[MacroRecord::kRecordOptions],
                  OptionsText(r.bytes[MacroRecord::kRecordOptions]).c_str(), r.fixedDelay());
    out += indent + line;
    std::snprintf(line, sizeof line,
                  "mode %s (bytes 38..40: %u %u %u), no-modifier %u, modifiers Ctrl %u Shift %u "
                  "Alt %u Win %u\n",
                  ModeText(r).c_str(), r.bytes[MacroRecord::kRepeatTimesMode],
                  r.bytes[MacroRecord::kUntilPressMode], r.bytes[MacroRecord::kUntilReleaseMode],
                  r.bytes[MacroRecord::kNoModifier], mods[0], mods[1], mods[2], mods[3]);
    out += indent + line;
    // Byte 2 is the playback count of a macro (0 = while held) and a mode for other classes.
    std::snprintf(line, sizeof line, "action: class %u (%s)%s, label %u, %s %u, %u events%s\n",
                  a.actionClass(), ActionClassName(a.actionClass()),
                  a.repeatUntilPressed() ? ", repeat until pressed again" : "", a.label(),
                  a.actionClass() == z472::kClassMacro ? "playback count" : "mode", a.mode(),
                  a.wordCount(),
                  a.wordCount() > KeyAction::kMaxWords ? " (above 125: only 125 exist)" : "");
    out += indent + line;
    // The listing runs over wordsInUse rather than wordCount, while the stored count is shown as
    // it is on the action line above; events are numbered from 1.
    for (std::size_t i = 0; i < a.wordsInUse(); ++i) {
        std::snprintf(line, sizeof line, "  %3zu  %04X  %s\n", i + 1, a.word(i),
                      z472::DescribeMacroEvent(a.word(i)).c_str());
        out += indent + line;
    }
    return out;
}

void WriteMacroRecordJson(Json& json, const MacroRecord& r) {
    // The lambda widens each value to long long so every numeric field goes through the same field
    // overload.
    auto number = [&json](const char* key, long long v) { json.field(key, v); };
    const KeyAction a = r.action();
    // The name is written without the terminal escaping that the text output applies.
    json.field("name", Utf8Name(r));
    number("repeatCount", r.bytes[MacroRecord::kRepeatCount]);
    number("recordOptions", r.bytes[MacroRecord::kRecordOptions]);
    number("fixedDelay", r.fixedDelay());
    number("repeatTimesMode", r.bytes[MacroRecord::kRepeatTimesMode]);
    number("untilPressMode", r.bytes[MacroRecord::kUntilPressMode]);
    number("untilReleaseMode", r.bytes[MacroRecord::kUntilReleaseMode]);
    number("noModifier", r.bytes[MacroRecord::kNoModifier]);
    // Nested objects and arrays are opened and closed in pairs, so the caller's object is the open
    // one again when this returns.
    json.beginObject("modifiers");
    // Same order as the modifier bytes on the text line.
    static constexpr const char* kModifierNames[] = {"ctrl", "shift", "alt", "win"};
    for (int i = 0; i < 4; ++i)
        number(kModifierNames[i], r.bytes[MacroRecord::kModifierStates + i]);
    json.endObject();
    json.beginObject("action");
    number("class", a.actionClass());
    json.field("repeatUntilPressed", a.repeatUntilPressed());
    number("label", a.label());
    number("mode", a.mode());
    number("wordCount", a.wordCount());
    json.beginArray("events");
    for (std::size_t i = 0; i < a.wordsInUse(); ++i) {
        json.beginObject();
        // Each event becomes an object holding the word as four hex digits, its kind name and its
        // description.
        json.field("word", Hex(a.word(i), 4));
        json.field("kind", z472::MacroEventKindName(z472::ClassifyMacroEvent(a.word(i))));
        json.field("text", z472::DescribeMacroEvent(a.word(i)));
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

}  // namespace z472ctl
