// Profile files (DefaultN.Z472 and imported profiles): validation from bytes, every
// accessor over what it accepts, and the invariants the loader relies on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/profile_record.h"

using z472::ProfileRecord;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Runs every reader over the record; none may read outside its field.
std::size_t ReadEverything(const ProfileRecord& r) {
    std::size_t n = r.name().size() + r.program().size();
    Check(r.name().size() <= ProfileRecord::kMaxNameChars);
    Check(r.program().size() <= ProfileRecord::kMaxTextChars);
    for (int s = 0; s < ProfileRecord::kSlotCount; ++s) {
        Check(r.launchProgram(s).size() <= ProfileRecord::kMaxTextChars);
        Check(r.sendString(s).size() <= ProfileRecord::kMaxTextChars);
        n += r.launchProgram(s).size() + r.sendString(s).size();
    }
    for (int k = 0; k < ProfileRecord::kKeyCount; ++k) {
        const z472::MacroRecord key = r.keyRecord(k);
        const z472::KeyAction a = key.action();
        n += key.name().size() + a.actionClass() + a.label() + a.mode();
        for (std::size_t i = 0; i < a.wordsInUse(); ++i) n += a.word(i);
        const z472::KeyAction image = r.actionImage(k);
        for (std::size_t i = 0; i < image.wordsInUse(); ++i) n += image.word(i);
        n += r.actionImageSum(k);
    }
    for (std::size_t i = 0; i < ProfileRecord::kSettingsDataBytes; ++i) n += r.setting(i);
    for (int row = 0; row < ProfileRecord::kMatrixRows; ++row)
        for (int col = 0; col < ProfileRecord::kMatrixColumns; ++col) n += r.matrixColour(row, col);
    n += static_cast<std::size_t>(r.repeatDelay()) + static_cast<std::size_t>(r.repeatSpeed());
    n += r.colourChoice() + r.settingsSum() + r.matrixSum();
    return n;
}

// What must hold for every record the loader accepts (`data` is the accepted file).
void CheckAccepted(const ProfileRecord& record, const std::uint8_t* data) {
    // An accepted record is the file byte for byte.
    Check(std::memcmp(record.bytes.data(), data, ProfileRecord::kSize) == 0);
    Check(z472::RecordChecksum(record) == record.storedChecksum());
    volatile std::size_t sink = ReadEverything(record);
    (void)sink;
    (void)z472::CheckBlockSums(record);

    // Before a write to the keyboard: with the derived parts put right the record validates,
    // every block sum matches and the images are the key actions.
    ProfileRecord refreshed = record;
    z472::RefreshDerivedParts(refreshed);
    Check(z472::ParseProfileRecord(refreshed.bytes, nullptr).has_value());
    Check(z472::CheckBlockSums(refreshed).empty());
    for (int k = 0; k < ProfileRecord::kKeyCount; ++k)
        Check(refreshed.actionImage(k) == refreshed.keyAction(k));
    // Refreshing changes nothing but the images and the sums.
    Check(std::memcmp(refreshed.bytes.data(), data, ProfileRecord::kActionImagesOffset) == 0);
    for (std::size_t i = 0; i < ProfileRecord::kSettingsDataBytes; ++i)
        Check(refreshed.setting(i) == record.setting(i));
    Check(std::memcmp(&refreshed.bytes[ProfileRecord::kMatrixOffset],
                      &record.bytes[ProfileRecord::kMatrixOffset],
                      ProfileRecord::kMatrixDataBytes) == 0);
    Check(std::memcmp(&refreshed.bytes[ProfileRecord::kRepeatDelayOffset],
                      &record.bytes[ProfileRecord::kRepeatDelayOffset],
                      ProfileRecord::kChecksumOffset - ProfileRecord::kRepeatDelayOffset) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    const auto record = z472::ParseProfileRecord(z472::ByteSpan(data, size), &why);
    if (record) {
        Check(size == ProfileRecord::kSize);
        CheckAccepted(*record, data);
        return 0;
    }
    Check(!why.empty());
    if (size != ProfileRecord::kSize) return 0;
    // The only other reason is the record checksum: the same bytes with the checksum put
    // right are accepted (and then hold everything an accepted file holds), so the fuzzer
    // explores accepted records without having to guess checksums.
    ProfileRecord fixed;
    std::memcpy(fixed.bytes.data(), data, size);
    Check(z472::RecordChecksum(fixed) != fixed.storedChecksum());
    z472::UpdateRecordChecksum(fixed);
    const auto accepted = z472::ParseProfileRecord(fixed.bytes, nullptr);
    Check(accepted.has_value());
    CheckAccepted(*accepted, fixed.bytes.data());
    return 0;
}
