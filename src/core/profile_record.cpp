/*
 * Reads and writes the fields of one fixed-size profile record held as a byte array, at offsets
 * computed from a slot or key. Out-of-range keys, slots, setting indices and matrix positions read
 * as empty or zero and are ignored on write. The record also carries derived parts: a 16-bit sum
 * after the settings block, after the colour matrix and after each key's action image, plus a
 * record checksum. RefreshDerivedParts recomputes them all from the editable fields, as
 * BuildDefaultProfile does after filling them. ParseProfileRecord checks only the record checksum;
 * CheckBlockSums checks the block sums.
 */
#include "core/profile_record.h"

#include <cstring>

#include "core/checksum.h"
#include "core/utf16.h"

namespace z472 {
namespace {

// The default settings are copied over the whole settings data area, so their length must match it
// exactly.
static_assert(kDefaultSettings.size() == ProfileRecord::kSettingsDataBytes);

bool ValidKey(int key) {
    return key >= 0 && key < ProfileRecord::kKeyCount;
}
bool ValidSlot(int slot) {
    return slot >= 0 && slot < ProfileRecord::kSlotCount;
}

// Index of a matrix position inside the 104 colour bytes, or -1 outside the matrix.
int MatrixIndex(int row, int column) {
    // Row-major: row 2, column 3 is byte 2 * kMatrixColumns + 3.
    if (row < 0 || row >= ProfileRecord::kMatrixRows || column < 0 ||
        column >= ProfileRecord::kMatrixColumns)
        return -1;
    return row * ProfileRecord::kMatrixColumns + column;
}

std::size_t KeyRecordOffset(int key) {
    return ProfileRecord::kKeyRecordsOffset + static_cast<std::size_t>(key) * MacroRecord::kSize;
}
std::size_t ActionImageOffset(int key) {
    return ProfileRecord::kActionImagesOffset +
           static_cast<std::size_t>(key) * ProfileRecord::kActionImageBytes;
}
std::size_t LaunchOffset(int slot) {
    return ProfileRecord::kLaunchProgramsOffset +
           static_cast<std::size_t>(slot) * ProfileRecord::kTextFieldBytes;
}
std::size_t StringOffset(int slot) {
    return ProfileRecord::kSendStringsOffset +
           static_cast<std::size_t>(slot) * ProfileRecord::kTextFieldBytes;
}

// Text fields end with one character position that always holds 0, so a reader never takes
// more than the field's characters even when outside data filled that position.
std::u16string ReadText(const std::uint8_t* p, std::size_t maxChars) {
    // The field spans 2 bytes per character, maxChars characters at most.
    return ReadUtf16Field(p, 2 * maxChars);
}

void StoreBlockSum(std::uint8_t* block, std::size_t dataBytes) {
    // The sum goes into the two bytes right after the data it covers, where CheckBlockSums looks
    // for it.
    PutU16(block + dataBytes, BlockSum({block, dataBytes}));
}

}  // namespace

std::u16string ProfileRecord::name() const {
    return ReadText(&bytes[kNameOffset], kMaxNameChars);
}

void ProfileRecord::setName(std::u16string_view text) {
    WriteUtf16Field(&bytes[kNameOffset], kNameBytes, text, kMaxNameChars);
}

std::u16string ProfileRecord::program() const {
    return ReadText(&bytes[kProgramOffset], kMaxTextChars);
}

void ProfileRecord::setProgram(std::u16string_view path) {
    WriteUtf16Field(&bytes[kProgramOffset], kTextFieldBytes, path, kMaxTextChars);
}

std::u16string ProfileRecord::launchProgram(int slot) const {
    if (!ValidSlot(slot)) return {};
    return ReadText(&bytes[LaunchOffset(slot)], kMaxTextChars);
}

void ProfileRecord::setLaunchProgram(int slot, std::u16string_view path) {
    if (!ValidSlot(slot)) return;
    WriteUtf16Field(&bytes[LaunchOffset(slot)], kTextFieldBytes, path, kMaxTextChars);
}

std::u16string ProfileRecord::sendString(int slot) const {
    if (!ValidSlot(slot)) return {};
    return ReadText(&bytes[StringOffset(slot)], kMaxTextChars);
}

void ProfileRecord::setSendString(int slot, std::u16string_view text) {
    if (!ValidSlot(slot)) return;
    WriteUtf16Field(&bytes[StringOffset(slot)], kTextFieldBytes, text, kMaxTextChars);
}

MacroRecord ProfileRecord::keyRecord(int key) const {
    MacroRecord record;
    // An invalid key returns a default-constructed MacroRecord instead of failing; keyAction then
    // takes that record's action.
    if (ValidKey(key))
        std::memcpy(record.bytes.data(), &bytes[KeyRecordOffset(key)], MacroRecord::kSize);
    return record;
}

void ProfileRecord::setKeyRecord(int key, const MacroRecord& record) {
    if (!ValidKey(key)) return;
    std::memcpy(&bytes[KeyRecordOffset(key)], record.bytes.data(), MacroRecord::kSize);
}

KeyAction ProfileRecord::keyAction(int key) const {
    return keyRecord(key).action();
}

void ProfileRecord::setKeyAction(int key, const KeyAction& action) {
    if (!ValidKey(key)) return;
    // Only the action part inside the key's macro record is overwritten. The action image keeps
    // its old copy until RefreshDerivedParts copies this action into it.
    std::memcpy(&bytes[KeyRecordOffset(key) + MacroRecord::kActionOffset], action.bytes.data(),
                KeyAction::kSize);
}

KeyAction ProfileRecord::actionImage(int key) const {
    KeyAction action;
    if (ValidKey(key))
        std::memcpy(action.bytes.data(), &bytes[ActionImageOffset(key)], KeyAction::kSize);
    return action;
}

std::uint16_t ProfileRecord::actionImageSum(int key) const {
    if (!ValidKey(key)) return 0;
    // The image's stored sum follows its kSize bytes, where StoreBlockSum writes it.
    return GetU16(&bytes[ActionImageOffset(key) + KeyAction::kSize]);
}

std::uint8_t ProfileRecord::setting(std::size_t index) const {
    return index < kSettingsDataBytes ? bytes[kSettingsOffset + index] : 0;
}

void ProfileRecord::setSetting(std::size_t index, std::uint8_t value) {
    if (index < kSettingsDataBytes) bytes[kSettingsOffset + index] = value;
}

std::uint8_t ProfileRecord::matrixColour(int row, int column) const {
    const int i = MatrixIndex(row, column);
    return i < 0 ? 0 : bytes[kMatrixOffset + static_cast<std::size_t>(i)];
}

void ProfileRecord::setMatrixColour(int row, int column, std::uint8_t colour) {
    const int i = MatrixIndex(row, column);
    if (i < 0) return;
    // A colour above kMaxMatrixColour is stored as 0, not clamped to the maximum.
    bytes[kMatrixOffset + static_cast<std::size_t>(i)] = colour <= kMaxMatrixColour ? colour : 0;
}

std::uint16_t BlockSum(ByteSpan bytes) {
    return Sum16(kSeedKeyboardBlock, bytes);
}

std::uint16_t RecordChecksum(const ProfileRecord& record) {
    // The checksum covers every byte before its own position, so any change there needs it
    // recomputed.
    return Sum16(kSeedProfileRecord, {record.bytes.data(), ProfileRecord::kChecksumOffset});
}

void UpdateRecordChecksum(ProfileRecord& record) {
    PutU16(&record.bytes[ProfileRecord::kChecksumOffset], RecordChecksum(record));
}

ProfileRecord BuildDefaultProfile(int index) {
    ProfileRecord r;  // all zero: texts empty, macro headers empty

    std::memcpy(&r.bytes[ProfileRecord::kSettingsOffset], kDefaultSettings.data(),
                kDefaultSettings.size());

    // Each code packs the row in its low three bits and the column above them, so code 26 lights
    // row 2, column 3 with colour 1.
    for (std::uint8_t code : kDefaultLitMatrixCodes) r.setMatrixColour(code & 7, code >> 3, 1);

    const KeyAction disabled = DisabledKeyAction();
    // Every key starts with the disabled action; the action images receive it later through
    // RefreshDerivedParts.
    for (int key = 0; key < ProfileRecord::kKeyCount; ++key) r.setKeyAction(key, disabled);

    // `index` counts from zero, so profile 0 is named "PROFILE1".
    r.setName(u"PROFILE" + Utf8ToUtf16(std::to_string(index + 1)));
    r.setRepeatDelay(1);
    r.setRepeatSpeed(31);
    r.setColourChoice(0);

    // Block sums, action images and the record checksum.
    RefreshDerivedParts(r);
    return r;
}

void RefreshDerivedParts(ProfileRecord& r) {
    // Order matters here. The action images are copied from the key records before their sums are
    // taken, and the record checksum is taken last so that it sums the refreshed bytes lying
    // before it.
    StoreBlockSum(&r.bytes[ProfileRecord::kSettingsOffset], ProfileRecord::kSettingsDataBytes);
    StoreBlockSum(&r.bytes[ProfileRecord::kMatrixOffset], ProfileRecord::kMatrixDataBytes);
    for (int key = 0; key < ProfileRecord::kKeyCount; ++key) {
        std::uint8_t* image = &r.bytes[ActionImageOffset(key)];
        std::memcpy(image, &r.bytes[KeyRecordOffset(key) + MacroRecord::kActionOffset],
                    KeyAction::kSize);
        StoreBlockSum(image, KeyAction::kSize);
    }
    UpdateRecordChecksum(r);
}

std::optional<ProfileRecord> ParseProfileRecord(ByteSpan bytes, std::string* why) {
    if (bytes.size() != ProfileRecord::kSize) {
        if (why)
            *why = std::to_string(bytes.size()) + " bytes, expected " +
                   std::to_string(ProfileRecord::kSize);
        return std::nullopt;
    }
    // Only the record checksum is checked here; the block sums are left to CheckBlockSums, so a
    // record can parse while a block sum is stale.
    if (!CheckStoredSum16(kSeedProfileRecord, bytes.first(ProfileRecord::kChecksumOffset),
                          &bytes[ProfileRecord::kChecksumOffset], "record", why))
        return std::nullopt;
    ProfileRecord record;
    std::memcpy(record.bytes.data(), bytes.data(), ProfileRecord::kSize);
    return record;
}

std::vector<std::string> CheckBlockSums(const ProfileRecord& r) {
    std::vector<std::string> problems;
    std::string why;
    // `why` is reused across checks, and each failure copies its current message into `problems`.
    // An empty result means every block sum matched.
    auto check = [&](std::size_t offset, std::size_t dataBytes, const std::string& what) {
        if (!CheckStoredSum16(kSeedKeyboardBlock, {&r.bytes[offset], dataBytes},
                              &r.bytes[offset + dataBytes], what.c_str(), &why))
            problems.push_back(why);
    };
    check(ProfileRecord::kSettingsOffset, ProfileRecord::kSettingsDataBytes, "settings block");
    check(ProfileRecord::kMatrixOffset, ProfileRecord::kMatrixDataBytes, "colour matrix");
    for (int key = 0; key < ProfileRecord::kKeyCount; ++key)
        check(ActionImageOffset(key), KeyAction::kSize, "action image " + std::to_string(key));
    return problems;
}

}  // namespace z472
