// Printing of a profile record, shared by "profile show" (a profile file) and the device
// commands (the keyboard's data as the program holds it after attach).
#include "profile_print.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/key_action.h"
#include "core/macro_record.h"
#include "core/utf16.h"

namespace z472ctl {

// Texts from a file are shown with control characters escaped, so a crafted name cannot
// drive the terminal.
std::string Printable(const std::u16string& text) {
    // An empty text prints as "(none)", so an absent name or program is still visible as a line
    // value.
    if (text.empty()) return "(none)";
    std::u16string safe;
    for (const char16_t c : text) {
        // Characters below 0x20 and in 0x7F..0x9F are written as \xNN; for example, ESC becomes
        // \x1B. Two hex digits always suffice because the highest escaped value is 0x9F. Unlike
        // the macro name printer, quotes and backslashes pass through unchanged.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            for (const char* p = buf; *p; ++p) safe += static_cast<char16_t>(*p);
        } else {
            safe += c;
        }
    }
    return z472::Utf16ToUtf8(safe);
}

namespace {

using z472::KeyAction;
using z472::ProfileRecord;


// Values other than 0 and 1 are shown with their number, so an unexpected byte stays visible
// instead of reading as on.
std::string OnOff(std::uint8_t v) {
    if (v == 0) return "off";
    if (v == 1) return "on";
    return "unknown value " + std::to_string(v);
}

// Same scheme as OnOff: 0 and 1 are named, and any other value is printed as a number.
std::string RolloverName(std::uint8_t v) {
    if (v == 0) return "16 keys";
    if (v == 1) return "full (N-key)";
    return "unknown value " + std::to_string(v);
}

// One G-mode option bit with its wording for text output and its JSON key; the same table drives
// both outputs.
struct GameOption {
    std::uint8_t bit;
    const char* text;
    const char* jsonKey;
};
constexpr GameOption kGameOptions[] = {
    {z472::kGameOptNoShiftTab, "Shift+Tab disabled", "disableShiftTab"},
    {z472::kGameOptNoAltTab, "Alt+Tab disabled", "disableAltTab"},
    {z472::kGameOptNoAltF4, "Alt+F4 disabled", "disableAltF4"},
    {z472::kGameOptSwapWasd, "WASD and arrow keys swapped", "swapWasdArrows"},
};

// Set bits are listed in table order, joined by ", ". Bits in no table entry are collected and
// appended once in hex, and a zero byte prints "none".
std::string GameOptionsText(std::uint8_t bits) {
    std::string text;
    std::uint8_t known = 0;
    for (const auto& o : kGameOptions) {
        // known ends as the OR of every table bit, whether or not that bit is set in bits.
        known |= o.bit;
        if (bits & o.bit) text += (text.empty() ? "" : ", ") + std::string(o.text);
    }
    if (bits & ~known)
        text += (text.empty() ? "" : ", ") + ("other bits 0x" + Hex(bits & ~known, 2));
    return text.empty() ? "none" : text;
}

// The bytes the program keeps but does not interpret.
constexpr std::size_t kOtherSettingBytes[] = {3, 7, 17, 21};

// Shows the stored sum, and when it differs also the recomputed one; for example, stored 0x1234
// against expected 0x1234 prints "0x1234 (ok)".
std::string SumText(std::uint16_t stored, std::uint16_t expected) {
    std::string text = "0x" + Hex(stored, 4);
    return text + (stored == expected ? " (ok)" : " (expected 0x" + Hex(expected, 4) + ")");
}

// The expected sums are recomputed with BlockSum over only the data part of each block (its first
// kSettingsDataBytes or kMatrixDataBytes bytes), while an action image is summed over all its
// bytes.
std::uint16_t SettingsExpected(const ProfileRecord& r) {
    return z472::BlockSum(r.settingsBlock().first(ProfileRecord::kSettingsDataBytes));
}
std::uint16_t MatrixExpected(const ProfileRecord& r) {
    return z472::BlockSum(r.matrixBlock().first(ProfileRecord::kMatrixDataBytes));
}
std::uint16_t ImageExpected(const ProfileRecord& r, int key) {
    return z472::BlockSum(r.actionImage(key).bytes);
}

// Only the words in use, each as four hex digits; shared by the text and JSON key listings.
std::vector<std::string> WordsHex(const KeyAction& a) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < a.wordsInUse(); ++i) words.push_back(Hex(a.word(i), 4));
    return words;
}

// Writes into whatever object the caller has open, so each call site opens and closes its own
// object around it.
void SumJson(Json& json, std::uint16_t stored, std::uint16_t expected) {
    json.field("sum", Hex(stored, 4))
        .field("expectedSum", Hex(expected, 4))
        .field("sumOk", stored == expected);
}

}  // namespace

void PrintProfileText(std::string_view sourceKey, const std::string& source,
                      const ProfileRecord& r) {
    // sourceKey is a string_view, which need not end in a null, so it is printed with an explicit
    // length.
    std::printf("%.*s: %s\n", static_cast<int>(sourceKey.size()), sourceKey.data(), source.c_str());
    std::printf("name: %s\n", Printable(r.name()).c_str());
    std::printf("program: %s\n", Printable(r.program()).c_str());

    std::string raw;
    // The raw line covers every settings data byte, and the named lines below pick single bytes
    // from it by their index constants.
    for (std::size_t i = 0; i < ProfileRecord::kSettingsDataBytes; ++i)
        raw += (i ? " " : "") + Hex(r.setting(i), 2);
    std::printf("settings: %s, sum %s\n", raw.c_str(),
                SumText(r.settingsSum(), SettingsExpected(r)).c_str());
    std::printf("  G mode: %s\n", OnOff(r.setting(z472::kSettingGameMode)).c_str());
    std::printf("  G-mode options: 0x%s (%s)\n",
                Hex(r.setting(z472::kSettingGameOptions), 2).c_str(),
                GameOptionsText(r.setting(z472::kSettingGameOptions)).c_str());
    std::printf("  brightness: %u\n", r.setting(z472::kSettingBrightness));
    std::printf("  brightness/speed changed flag: %u\n", r.setting(z472::kSettingLightChanged));
    std::string variants;
    // One variant byte per effect group, read at consecutive indices starting from
    // kSettingEffectVariants.
    for (int g = 0; g < z472::kEffectGroupCount; ++g)
        variants += (g ? " " : "") + std::to_string(r.setting(z472::kSettingEffectVariants + g));
    std::printf("  standard effect: group %u, variants %s, colour %u, speed %u\n",
                r.setting(z472::kSettingEffectGroup), variants.c_str(),
                r.setting(z472::kSettingColour), r.setting(z472::kSettingSpeed));
    std::printf("  custom lighting: %s, layout %u\n",
                OnOff(r.setting(z472::kSettingCustomMode)).c_str(),
                r.setting(z472::kSettingCustomIndex));
    std::printf("  side light: effect %u, speed %u\n", r.setting(z472::kSettingSideEffect),
                r.setting(z472::kSettingSideSpeed));
    std::printf("  key rollover: %s\n", RolloverName(r.setting(z472::kSettingRollover)).c_str());
    std::string other;
    for (std::size_t i : kOtherSettingBytes)
        other += (other.empty() ? "" : " ") + Hex(r.setting(i), 2);
    std::printf("  uninterpreted bytes 3, 7, 17, 21: %s\n", other.c_str());

    std::printf("colour matrix: sum %s\n", SumText(r.matrixSum(), MatrixExpected(r)).c_str());
    for (int row = 0; row < ProfileRecord::kMatrixRows; ++row) {
        std::printf("  row %d:", row);
        for (int col = 0; col < ProfileRecord::kMatrixColumns; ++col)
            std::printf(" %u", r.matrixColour(row, col));
        std::printf("\n");
    }

    // Each key shows its action class, label, mode and word count ("1 word", otherwise "words"),
    // then its used words in hex. For class kClassMacro, the macro name from the key's own record
    // follows on the next line.
    for (int k = 0; k < ProfileRecord::kKeyCount; ++k) {
        const z472::MacroRecord key = r.keyRecord(k);
        const KeyAction a = key.action();
        std::printf("key %d: class %u (%s)%s, label %u, mode %u, %u word%s", k, a.actionClass(),
                    ActionClassName(a.actionClass()),
                    a.repeatUntilPressed() ? ", repeat until pressed again" : "", a.label(),
                    a.mode(), a.wordCount(), a.wordCount() == 1 ? "" : "s");
        const auto words = WordsHex(a);
        if (!words.empty()) {
            std::printf(":");
            for (const auto& w : words) std::printf(" %s", w.c_str());
        }
        std::printf("\n");
        if (a.actionClass() == z472::kClassMacro)
            std::printf("  macro: %s\n", Printable(key.name()).c_str());
        // The action image is compared with the key's action as a whole, and its stored sum is
        // checked against one recomputed from the image bytes.
        std::printf("  action image: %s, sum %s\n",
                    r.actionImage(k) == a ? "same as the key" : "differs from the key",
                    SumText(r.actionImageSum(k), ImageExpected(r, k)).c_str());
    }
    for (int s = 0; s < ProfileRecord::kSlotCount; ++s)
        std::printf("launch slot %d: %s\n", s, Printable(r.launchProgram(s)).c_str());
    for (int s = 0; s < ProfileRecord::kSlotCount; ++s)
        std::printf("string slot %d: %s\n", s, Printable(r.sendString(s)).c_str());
    std::printf("repeat delay: %d\n", r.repeatDelay());
    std::printf("repeat speed: %d\n", r.repeatSpeed());
    std::printf("colour choice: %u\n", r.colourChoice());
    // The stored record checksum is set against RecordChecksum computed over the record.
    std::printf("record checksum: %s\n",
                SumText(r.storedChecksum(), z472::RecordChecksum(r)).c_str());
}

// Emits the same fields as PrintProfileText as one JSON object under objectKey. Names and strings
// go out as plain UTF-8 without the terminal escaping, and every integer is widened to long long.
void WriteProfileJson(Json& json, std::string_view objectKey, std::string_view sourceKey,
                      const std::string& source, const ProfileRecord& r) {
    using z472::Utf16ToUtf8;
    // Every beginObject and beginArray below has a matching end in reverse order, so the final
    // endObject closes the object opened here.
    json.beginObject(objectKey)
        .field(sourceKey, source)
        .field("name", Utf16ToUtf8(r.name()))
        .field("program", Utf16ToUtf8(r.program()));

    json.beginObject("settings");
    json.beginArray("bytes");
    for (std::size_t i = 0; i < ProfileRecord::kSettingsDataBytes; ++i)
        json.value(static_cast<long long>(r.setting(i)));
    json.endArray();
    json.field("gMode", static_cast<long long>(r.setting(z472::kSettingGameMode)));
    // gModeOptions holds the raw byte plus one boolean per kGameOptions entry, so bits outside the
    // table appear only in value.
    const std::uint8_t options = r.setting(z472::kSettingGameOptions);
    json.beginObject("gModeOptions").field("value", static_cast<long long>(options));
    for (const auto& o : kGameOptions) json.field(o.jsonKey, (options & o.bit) != 0);
    json.endObject();
    json.field("brightness", static_cast<long long>(r.setting(z472::kSettingBrightness)))
        .field("lightChanged", static_cast<long long>(r.setting(z472::kSettingLightChanged)))
        .field("colour", static_cast<long long>(r.setting(z472::kSettingColour)))
        .field("speed", static_cast<long long>(r.setting(z472::kSettingSpeed)))
        .field("effectGroup", static_cast<long long>(r.setting(z472::kSettingEffectGroup)));
    json.beginArray("effectVariants");
    for (int g = 0; g < z472::kEffectGroupCount; ++g)
        json.value(static_cast<long long>(r.setting(z472::kSettingEffectVariants + g)));
    json.endArray();
    json.field("customMode", static_cast<long long>(r.setting(z472::kSettingCustomMode)))
        .field("customIndex", static_cast<long long>(r.setting(z472::kSettingCustomIndex)))
        .field("sideLightEffect", static_cast<long long>(r.setting(z472::kSettingSideEffect)))
        .field("sideLightSpeed", static_cast<long long>(r.setting(z472::kSettingSideSpeed)))
        .field("rollover", static_cast<long long>(r.setting(z472::kSettingRollover)))
        .field("rolloverName", RolloverName(r.setting(z472::kSettingRollover)));
    // The settings sum sits inside the settings object, next to the bytes it covers.
    SumJson(json, r.settingsSum(), SettingsExpected(r));
    json.endObject();

    json.beginObject("colourMatrix");
    json.beginArray("rows");
    // The matrix is written as an array of rows, each an array of column colours, in the same
    // order as the text output.
    for (int row = 0; row < ProfileRecord::kMatrixRows; ++row) {
        json.beginArray();
        for (int col = 0; col < ProfileRecord::kMatrixColumns; ++col)
            json.value(static_cast<long long>(r.matrixColour(row, col)));
        json.endArray();
    }
    json.endArray();
    SumJson(json, r.matrixSum(), MatrixExpected(r));
    json.endObject();

    json.beginArray("keys");
    for (int k = 0; k < ProfileRecord::kKeyCount; ++k) {
        const z472::MacroRecord key = r.keyRecord(k);
        const KeyAction a = key.action();
        json.beginObject()
            .field("key", static_cast<long long>(k))
            .field("class", static_cast<long long>(a.actionClass()))
            .field("className", ActionClassName(a.actionClass()))
            .field("repeatUntilPressed", a.repeatUntilPressed())
            .field("label", static_cast<long long>(a.label()))
            .field("mode", static_cast<long long>(a.mode()))
            .field("wordCount", static_cast<long long>(a.wordCount()));
        json.beginArray("words");
        for (const auto& w : WordsHex(a)) json.value(w);
        json.endArray();
        // macroName is present only for macro-class keys, so key objects do not all carry the same
        // fields.
        if (a.actionClass() == z472::kClassMacro) json.field("macroName", Utf16ToUtf8(key.name()));
        json.beginObject("actionImage").field("sameAsKey", r.actionImage(k) == a);
        SumJson(json, r.actionImageSum(k), ImageExpected(r, k));
        json.endObject();
        json.endObject();
    }
    json.endArray();

    json.beginArray("launchPrograms");
    for (int s = 0; s < ProfileRecord::kSlotCount; ++s) json.value(Utf16ToUtf8(r.launchProgram(s)));
    json.endArray();
    json.beginArray("sendStrings");
    for (int s = 0; s < ProfileRecord::kSlotCount; ++s) json.value(Utf16ToUtf8(r.sendString(s)));
    json.endArray();
    json.field("repeatDelay", static_cast<long long>(r.repeatDelay()))
        .field("repeatSpeed", static_cast<long long>(r.repeatSpeed()))
        .field("colourChoice", static_cast<long long>(r.colourChoice()));
    json.beginObject("recordChecksum");
    SumJson(json, r.storedChecksum(), z472::RecordChecksum(r));
    json.endObject();
    json.endObject();
}

void PrintProfileJson(std::string_view sourceKey, const std::string& source,
                      const ProfileRecord& r) {
    Json json;
    // An empty objectKey is passed for the single top-level object, and the finished text is
    // written to stdout in one call.
    WriteProfileJson(json, {}, sourceKey, source, r);
    std::fputs(json.str().c_str(), stdout);
}
}  // namespace z472ctl
