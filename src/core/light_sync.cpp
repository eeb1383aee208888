/*
 * Builds, names, checks and stores the light-sync record. DefaultLightSyncData and
 * LightSyncChecksum give the default record and its sum, and LightSyncCopy::serialize and
 * ParseLightSyncFile turn a copy into the 50-byte file image and back. LightSyncState holds a
 * working and a confirmed copy: the constructor and LoadLightSyncData both end with the two equal,
 * and any load that gives up on the file resets the working copy to the defaults before deciding
 * whether to rewrite the file. LightSyncDeliveryFor decides, from one device's type mask, whether
 * that device is asked and whether the record reaches it.
 */
#include "core/light_sync.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/checksum.h"
#include "core/config_folder.h"
#include "core/file_io.h"

namespace z472 {

// The sum covers only the 48 record bytes, seeded with kSeedLightSync; the two stored sum bytes
// are not part of it.
std::uint16_t LightSyncChecksum(const LightSyncData& record) {
    return Sum16(kSeedLightSync, record.bytes);
}

LightSyncData DefaultLightSyncData() {
    // Indexed by user colour slot 0..8, in the order the loop below writes them.
    static constexpr std::uint32_t kUserColors[LightSyncData::kUserColorCount] = {
        LightSyncRgb(255, 0, 0),   LightSyncRgb(255, 127, 0),   LightSyncRgb(255, 255, 0),
        LightSyncRgb(0, 255, 0),   LightSyncRgb(0, 0, 255),     LightSyncRgb(0, 255, 255),
        LightSyncRgb(255, 0, 255), LightSyncRgb(255, 255, 255), LightSyncRgb(0, 0, 0),
    };
    LightSyncData d;
    // Effect 1 is "Breathe" in LightSyncEffectName's table.
    d.setEffect(1);
    d.setRgbMode(0);
    d.setBrightness(3);
    d.setSpeed(3);
    // With mask 0 no device type takes part, so LightSyncDeliveryFor gives Withdrawn for the
    // default record on every device it asks.
    d.setDeviceMask(0);
    d.setColor(LightSyncRgb(0, 0, 255));
    for (int i = 0; i < LightSyncData::kUserColorCount; ++i) d.setUserColor(i, kUserColors[i]);
    return d;
}

const char* LightSyncEffectName(std::uint8_t effect) {
    static constexpr const char* kNames[] = {"All light", "Breathe", "Colorful cycle",
                                             "Light trails"};
    // The effect is unsigned, so only the upper bound needs a check: 3 gives "Light trails", 4
    // gives nullptr.
    return effect < 4 ? kNames[effect] : nullptr;
}

const char* LightSyncDeviceTypeName(int bit) {
    static constexpr const char* kNames[LightSyncData::kDeviceTypeCount] = {
        "keyboard", "mouse", "mouse pad", "headset", "speaker", "chassis", "fan", "hub"};
    return bit >= 0 && bit < LightSyncData::kDeviceTypeCount ? kNames[bit] : nullptr;
}

std::array<std::uint8_t, LightSyncCopy::kFileSize> LightSyncCopy::serialize() const {
    // Zero-filled, then bytes 0..47 take the record and bytes 48..49 the sum.
    std::array<std::uint8_t, kFileSize> out{};
    std::copy(record.bytes.begin(), record.bytes.end(), out.begin());
    PutU16(&out[LightSyncData::kSize], sum);
    return out;
}

bool ParseLightSyncFile(ByteSpan bytes, LightSyncCopy& out, std::string* why) {
    if (bytes.size() != LightSyncCopy::kFileSize) {
        if (why)
            *why = std::to_string(bytes.size()) + " bytes, expected " +
                   std::to_string(LightSyncCopy::kFileSize);
        return false;
    }
    // The size check above guarantees that bytes 48 and 49 exist for the sum.
    const ByteSpan record = bytes.first(LightSyncData::kSize);
    if (!CheckStoredSum16(kSeedLightSync, record, &bytes[LightSyncData::kSize], "light-sync record",
                          why))
        return false;
    // `out` is written only after both checks pass, so a rejected file leaves it as it was.
    std::copy(record.begin(), record.end(), out.record.bytes.begin());
    out.sum = GetU16(&bytes[LightSyncData::kSize]);
    return true;
}

LightSyncDelivery LightSyncDeliveryFor(int capabilities, int typeIndex,
                                       const LightSyncData* record) {
    // Example: caps 0b011 (keyboard, mouse). With typeIndex 1 the device takes part, with 2 it
    // does not, and with -1 any nonzero mask takes part. A record whose mask is 0b100 then gives
    // Withdrawn, and a null record gives AsGiven.
    const auto caps = static_cast<std::uint32_t>(capabilities);
    // A type index beyond the 32 bits of the mask names a type no device has.
    const bool takesPart =
        typeIndex < 0 ? caps != 0 : typeIndex < 32 && ((caps >> typeIndex) & 1u) != 0;
    if (!takesPart) return LightSyncDelivery::NotTakingPart;
    if (record == nullptr || (record->deviceMask() & caps) != 0) return LightSyncDelivery::AsGiven;
    return LightSyncDelivery::Withdrawn;
}

LightSyncState::LightSyncState(std::string configFolder) : folder_(std::move(configFolder)) {
    ResetLightSyncData();
    confirmed_ = working_;
}

void LightSyncState::ResetLightSyncData() {
    working_.record = DefaultLightSyncData();
    // The sum is recomputed so the working copy always pairs the defaults with their matching sum.
    working_.sum = LightSyncChecksum(working_.record);
}

LightSyncLoadOutcome LightSyncState::LoadLightSyncData(std::string* why) {
    const std::string path = filePath();
    // One byte more than a valid file may have is enough to tell "too long".
    const FileContents file = ReadFileLimited(path, LightSyncCopy::kFileSize);
    LightSyncLoadOutcome outcome = LightSyncLoadOutcome::Loaded;
    std::string reason;
    // Parse failures are prefixed with the path; read failures pass file.error on unchanged.
    switch (file.status) {
        case ReadStatus::Ok:
            if (!ParseLightSyncFile(file.bytes, working_, &reason)) {
                reason = path + ": " + reason;
                outcome = LightSyncLoadOutcome::DefaultsDamaged;
            }
            break;
        case ReadStatus::TooLarge:
            reason = path + ": longer than " + std::to_string(LightSyncCopy::kFileSize) + " bytes";
            outcome = LightSyncLoadOutcome::DefaultsDamaged;
            break;
        case ReadStatus::Missing:
            reason = file.error;
            outcome = LightSyncLoadOutcome::DefaultsMissing;
            break;
        case ReadStatus::Error:
            reason = file.error;
            outcome = LightSyncLoadOutcome::DefaultsUnreadable;
            break;
    }
    if (outcome != LightSyncLoadOutcome::Loaded) {
        // The reset comes first so that the save below writes the defaults. A failed save only
        // adds to the reason and leaves the outcome unchanged.
        ResetLightSyncData();
        // A file we could not read at all may still be good (a permission problem, an
        // unreadable disk block): it is not overwritten. A damaged one is kept aside first.
        if (outcome == LightSyncLoadOutcome::DefaultsDamaged) KeepDamagedFile(path);
        if (outcome != LightSyncLoadOutcome::DefaultsUnreadable) {
            std::string saveWhy;
            if (!SaveLightSyncData(&saveWhy)) reason += "; defaults not written: " + saveWhy;
        }
        if (why) *why = reason;
    }
    // Runs for every outcome, so the confirmed copy also takes the defaults when the file was not
    // used.
    confirmed_ = working_;
    return outcome;
}

bool LightSyncState::SaveLightSyncData(std::string* why) {
    // Recomputed here so that edits made through working() are written with a matching sum.
    working_.sum = LightSyncChecksum(working_.record);
    if (!EnsureConfigFolder(folder_, why)) return false;
    const auto image = working_.serialize();
    return SaveFileAtomic(filePath(), image, why);
}

}  // namespace z472
