// The profile record: everything the configurator keeps for one of the keyboard's five
// profiles, as the 11785-byte image that is held in memory and stored in DefaultN.Z472 and
// in exported profiles byte for byte. The settings block, the custom colour matrix and the
// four action images inside it are the exact blocks the keyboard stores in its memory, each
// followed by its own block sum; the record as a whole carries a checksum of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/key_action.h"
#include "core/macro_record.h"

namespace z472 {

inline constexpr int kProfileCount = 5;

// Bytes of the 22-byte settings block (the keyboard interprets them, the program edits them).
enum SettingsByte : std::size_t {
    kSettingGameMode = 0,        // 1 on, 0 off
    kSettingGameOptions = 1,     // kGameOpt* bits
    kSettingBrightness = 2,      // 0..5
    kSettingLightChanged = 4,    // set to 1 whenever brightness or speed is changed
    kSettingColour = 5,          // colour index of the standard effect, 0..8
    kSettingSpeed = 6,           // effect speed 0..5
    kSettingEffectGroup = 8,     // 0..5
    kSettingEffectVariants = 9,  // + group: variant 0..2 of each of the six groups
    kSettingCustomMode = 15,     // 1 custom colours, 0 standard effect
    kSettingCustomIndex = 16,    // custom layout index (only 0 is used)
    kSettingSideEffect = 18,     // side light effect 0..11
    kSettingSideSpeed = 19,      // side light speed 0..4
    kSettingRollover = 20,       // 0 = 16 keys, 1 = full (N-key) rollover
};
// Bytes 3, 7, 17 and 21 are kept as they are; the program does not interpret them.

inline constexpr int kEffectGroupCount = 6;

// G-mode option bits (settings byte 1).
inline constexpr std::uint8_t kGameOptNoShiftTab = 0x01;
inline constexpr std::uint8_t kGameOptNoAltTab = 0x02;
inline constexpr std::uint8_t kGameOptNoAltF4 = 0x04;
inline constexpr std::uint8_t kGameOptSwapWasd = 0x40;

// The 22 factory bytes of the settings block.
inline constexpr std::array<std::uint8_t, 22> kDefaultSettings = {
    0x00, 0x00, 0x05, 0x00, 0x01, 0x08, 0x02, 0x00, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01, 0x02, 0x01, 0x01};

// Matrix codes (row = code & 7, column = code >> 3) of the keys lit in colour 1 by the
// factory custom layout.
inline constexpr std::array<std::uint8_t, 16> kDefaultLitMatrixCodes = {
    0x0E, 0x0F, 0x14, 0x1C, 0x1D, 0x25, 0x26, 0x0C, 0x0D, 0x13, 0x1A, 0x3C, 0x0A, 0x0B, 0x12, 0x18};

struct ProfileRecord {
    static constexpr std::size_t kSize = 11785;

    static constexpr std::size_t kNameOffset = 0;
    static constexpr std::size_t kNameBytes = 42;
    static constexpr std::size_t kMaxNameChars = 20;

    // Program paths and texts: 521 UTF-16 units, the last always 0.
    static constexpr std::size_t kTextFieldBytes = 1042;
    static constexpr std::size_t kMaxTextChars = 520;

    static constexpr std::size_t kProgramOffset = 42;

    static constexpr int kKeyCount = 4;
    static constexpr std::size_t kKeyRecordsOffset = 1084;  // 4 x MacroRecord (300 bytes)

    static constexpr int kSlotCount = 4;
    static constexpr std::size_t kLaunchProgramsOffset = 2284;  // 4 x 1042
    static constexpr std::size_t kSendStringsOffset = 6452;     // 4 x 1042

    // Per key: the 254-byte action as the keyboard stores it + its 16-bit block sum.
    static constexpr std::size_t kActionImagesOffset = 10620;
    static constexpr std::size_t kActionImageBytes = 256;
    static constexpr std::size_t kActionImagesBytes = kKeyCount * kActionImageBytes;  // 1024

    // 22 setting bytes + 16-bit block sum.
    static constexpr std::size_t kSettingsOffset = 11644;
    static constexpr std::size_t kSettingsDataBytes = 22;
    static constexpr std::size_t kSettingsBlockBytes = 24;

    // 8 rows x 13 columns of colour indices + 16-bit block sum.
    static constexpr std::size_t kMatrixOffset = 11668;
    static constexpr int kMatrixRows = 8;
    static constexpr int kMatrixColumns = 13;
    static constexpr std::size_t kMatrixDataBytes = 104;
    static constexpr std::size_t kMatrixBlockBytes = 106;
    static constexpr std::uint8_t kMaxMatrixColour = 8;  // 0 unlit, 1..8 the basic colours

    static constexpr std::size_t kRepeatDelayOffset = 11774;   // signed 32-bit, 0..3
    static constexpr std::size_t kRepeatSpeedOffset = 11778;   // signed 32-bit, 0..31
    static constexpr std::size_t kColourChoiceOffset = 11782;  // 0..8
    static constexpr std::size_t kChecksumOffset = 11783;      // sum of bytes 0..11782

    std::array<std::uint8_t, kSize> bytes{};

    // Texts. Readers stop at the field's last character position, which is always 0.
    std::u16string name() const;
    void setName(std::u16string_view text);  // at most 20 characters are kept
    std::u16string program() const;
    void setProgram(std::u16string_view path);  // at most 520 characters are kept
    std::u16string launchProgram(int slot) const;
    void setLaunchProgram(int slot, std::u16string_view path);
    std::u16string sendString(int slot) const;
    void setSendString(int slot, std::u16string_view text);

    // The raw 1042-byte program field (what the program watch compares).
    ByteSpan programField() const { return {&bytes[kProgramOffset], kTextFieldBytes}; }

    // Key records (macro header + the key's action). Keys outside 0..3 read as an empty
    // record and are not written.
    MacroRecord keyRecord(int key) const;
    void setKeyRecord(int key, const MacroRecord& record);
    KeyAction keyAction(int key) const;
    void setKeyAction(int key, const KeyAction& action);

    // Action images: what the keyboard holds at 0x180 + 256 x key.
    KeyAction actionImage(int key) const;
    std::uint16_t actionImageSum(int key) const;

    // Settings block (22 bytes + sum).
    std::uint8_t setting(std::size_t index) const;
    void setSetting(std::size_t index, std::uint8_t value);
    std::uint16_t settingsSum() const {
        return GetU16(&bytes[kSettingsOffset + kSettingsDataBytes]);
    }

    // Custom colour matrix. A colour above 8 is stored as 0 (unlit); positions outside the
    // matrix read as 0 and are not written.
    std::uint8_t matrixColour(int row, int column) const;
    void setMatrixColour(int row, int column, std::uint8_t colour);
    std::uint16_t matrixSum() const { return GetU16(&bytes[kMatrixOffset + kMatrixDataBytes]); }

    std::int32_t repeatDelay() const { return GetI32(&bytes[kRepeatDelayOffset]); }
    void setRepeatDelay(std::int32_t v) { PutI32(&bytes[kRepeatDelayOffset], v); }
    std::int32_t repeatSpeed() const { return GetI32(&bytes[kRepeatSpeedOffset]); }
    void setRepeatSpeed(std::int32_t v) { PutI32(&bytes[kRepeatSpeedOffset], v); }
    std::uint8_t colourChoice() const { return bytes[kColourChoiceOffset]; }
    void setColourChoice(std::uint8_t v) { bytes[kColourChoiceOffset] = v; }

    std::uint16_t storedChecksum() const { return GetU16(&bytes[kChecksumOffset]); }

    // The three blocks copied to and from the keyboard's memory, with their sums.
    ByteSpan settingsBlock() const { return {&bytes[kSettingsOffset], kSettingsBlockBytes}; }
    MutableByteSpan settingsBlock() { return {&bytes[kSettingsOffset], kSettingsBlockBytes}; }
    ByteSpan matrixBlock() const { return {&bytes[kMatrixOffset], kMatrixBlockBytes}; }
    MutableByteSpan matrixBlock() { return {&bytes[kMatrixOffset], kMatrixBlockBytes}; }
    ByteSpan actionImages() const { return {&bytes[kActionImagesOffset], kActionImagesBytes}; }
    MutableByteSpan actionImages() { return {&bytes[kActionImagesOffset], kActionImagesBytes}; }

    bool operator==(const ProfileRecord&) const = default;
};
static_assert(sizeof(ProfileRecord) == ProfileRecord::kSize);
static_assert(ProfileRecord::kKeyRecordsOffset ==
              ProfileRecord::kProgramOffset + ProfileRecord::kTextFieldBytes);
static_assert(ProfileRecord::kLaunchProgramsOffset ==
              ProfileRecord::kKeyRecordsOffset + 4 * MacroRecord::kSize);
static_assert(ProfileRecord::kSendStringsOffset ==
              ProfileRecord::kLaunchProgramsOffset + 4 * ProfileRecord::kTextFieldBytes);
static_assert(ProfileRecord::kActionImagesOffset ==
              ProfileRecord::kSendStringsOffset + 4 * ProfileRecord::kTextFieldBytes);
static_assert(ProfileRecord::kSettingsOffset ==
              ProfileRecord::kActionImagesOffset + ProfileRecord::kActionImagesBytes);
static_assert(ProfileRecord::kMatrixOffset ==
              ProfileRecord::kSettingsOffset + ProfileRecord::kSettingsBlockBytes);
static_assert(ProfileRecord::kRepeatDelayOffset ==
              ProfileRecord::kMatrixOffset + ProfileRecord::kMatrixBlockBytes);
static_assert(ProfileRecord::kMatrixDataBytes ==
              ProfileRecord::kMatrixRows * ProfileRecord::kMatrixColumns);
static_assert(ProfileRecord::kChecksumOffset + 2 == ProfileRecord::kSize);

// The sum of a keyboard memory block (settings over 22 bytes, matrix over 104, each action
// over 254): 0x8032 plus every byte, 16 bits.
std::uint16_t BlockSum(ByteSpan bytes);

// The record checksum: 0x8B90 plus bytes 0..11782, 16 bits.
std::uint16_t RecordChecksum(const ProfileRecord& record);
void UpdateRecordChecksum(ProfileRecord& record);

// The factory profile for index 0..4 (named PROFILE1..PROFILE5), with every sum up to date.
ProfileRecord BuildDefaultProfile(int index);

// Brings the parts derived from the editable fields up to date, as before every write to the
// keyboard: settings and matrix block sums, each action image copied from its key record
// with its sum, and the record checksum.
void RefreshDerivedParts(ProfileRecord& record);

// Accepts exactly 11785 bytes whose record checksum is right; that is all the program
// checks. Otherwise nullopt and `why` gets the reason ("11784 bytes, expected 11785",
// "record: checksum 0x1234, expected 0x1235").
std::optional<ProfileRecord> ParseProfileRecord(ByteSpan bytes, std::string* why);

// The block sums that do not match their blocks ("settings block: checksum 0x..., expected
// 0x...", "action image 2: ..."). A record with a right record checksum may still have
// such mismatches; the next write to the keyboard recomputes them.
std::vector<std::string> CheckBlockSums(const ProfileRecord& record);

}  // namespace z472
