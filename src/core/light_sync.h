// Light sync: one lighting setting shared by every connected lighting device (effect, colour
// mode, brightness, speed, the device types that take part, a colour and nine user colours).
// The record is kept in "lightSyncData.bin" in the configuration folder: the 48-byte record
// followed by its 16-bit sum. The keyboard of this program ignores the record; other device
// models may take it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes.h"

namespace z472 {

struct LightSyncData {
    static constexpr std::size_t kSize = 48;
    static constexpr std::size_t kEffect = 0;   // 0 all light, 1 breathe, 2 colour cycle, 3 trails
    static constexpr std::size_t kRgbMode = 1;  // 1 RGB (Color unused), 0 single colour
    static constexpr std::size_t kBrightness = 2;   // step 0..3
    static constexpr std::size_t kSpeed = 3;        // step 0..3
    static constexpr std::size_t kDeviceMask = 4;   // u32, bit n = device type n takes part
    static constexpr std::size_t kColor = 8;        // u32, red bits 0..7, green 8..15, blue 16..23
    static constexpr std::size_t kUserColors = 12;  // 9 x u32 in the form of kColor
    static constexpr int kUserColorCount = 9;

    // Device types, one DeviceMask bit each.
    static constexpr int kDeviceTypeCount = 8;
    enum DeviceType {
        kKeyboard = 0,
        kMouse,
        kMousePad,
        kHeadset,
        kSpeaker,
        kChassis,
        kFan,
        kHub,
    };

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t effect() const { return bytes[kEffect]; }
    void setEffect(std::uint8_t v) { bytes[kEffect] = v; }
    std::uint8_t rgbMode() const { return bytes[kRgbMode]; }
    void setRgbMode(std::uint8_t v) { bytes[kRgbMode] = v; }
    std::uint8_t brightness() const { return bytes[kBrightness]; }
    void setBrightness(std::uint8_t v) { bytes[kBrightness] = v; }
    std::uint8_t speed() const { return bytes[kSpeed]; }
    void setSpeed(std::uint8_t v) { bytes[kSpeed] = v; }
    std::uint32_t deviceMask() const { return GetU32(&bytes[kDeviceMask]); }
    void setDeviceMask(std::uint32_t v) { PutU32(&bytes[kDeviceMask], v); }
    std::uint32_t color() const { return GetU32(&bytes[kColor]); }
    void setColor(std::uint32_t v) { PutU32(&bytes[kColor], v); }
    // index 0..8
    std::uint32_t userColor(int index) const { return GetU32(&bytes[UserColorOffset(index)]); }
    void setUserColor(int index, std::uint32_t v) { PutU32(&bytes[UserColorOffset(index)], v); }

    static constexpr std::size_t UserColorOffset(int index) {
        return kUserColors + 4 * static_cast<std::size_t>(index);
    }

    bool operator==(const LightSyncData&) const = default;
};
static_assert(sizeof(LightSyncData) == LightSyncData::kSize);
static_assert(LightSyncData::UserColorOffset(LightSyncData::kUserColorCount) ==
              LightSyncData::kSize);

// A colour of the record from its channels.
constexpr std::uint32_t LightSyncRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
           (static_cast<std::uint32_t>(blue) << 16);
}

// 0x5678 plus the 48 record bytes, modulo 65536.
std::uint16_t LightSyncChecksum(const LightSyncData& record);

// Breathe, single colour, full brightness and speed, no device type, blue, and the nine
// user colours red, orange, yellow, green, blue, cyan, magenta, white, black.
LightSyncData DefaultLightSyncData();

// English name of an effect ("All light", "Breathe", "Colorful cycle", "Light trails"), or
// nullptr for a value outside 0..3.
const char* LightSyncEffectName(std::uint8_t effect);
// "keyboard", "mouse", "mouse pad", "headset", "speaker", "chassis", "fan", "hub"; nullptr
// for a bit beyond 7.
const char* LightSyncDeviceTypeName(int bit);

// The record as the program keeps it in memory and on disk: the record followed by its sum.
struct LightSyncCopy {
    static constexpr std::size_t kFileSize = LightSyncData::kSize + 2;

    LightSyncData record;
    std::uint16_t sum = 0;

    // The 50-byte file image, the sum little-endian.
    std::array<std::uint8_t, kFileSize> serialize() const;
    bool operator==(const LightSyncCopy&) const = default;
};

// Reads a file image: valid when it is exactly 50 bytes and the stored sum is the record's
// sum. On failure `out` is unchanged and `why` (when given) says what is wrong: the size
// ("49 bytes, expected 50") or the sum ("checksum 0x1234, expected 0x5678").
[[nodiscard]] bool ParseLightSyncFile(ByteSpan bytes, LightSyncCopy& out, std::string* why);

// Whether a device takes part when a light-sync record is applied to the devices, and what
// it is sent. `capabilities` is the device's mask of device types; `typeIndex` < 0 asks every
// lighting device, else only devices of that type; `record` is the record being applied or
// nullptr (the devices go back to their own setting).
enum class LightSyncDelivery {
    NotTakingPart,  // the device is not asked
    AsGiven,        // the device gets the record (or none) with the caller's two arguments
    Withdrawn,      // the record is not for this device's types: it gets no record and 0, 0
};
LightSyncDelivery LightSyncDeliveryFor(int capabilities, int typeIndex,
                                       const LightSyncData* record);

enum class LightSyncLoadOutcome {
    Loaded,              // the file was valid
    DefaultsMissing,     // no file: the defaults were used and written
    DefaultsDamaged,     // wrong size or sum: kept aside as ".bad", defaults used and written
    DefaultsUnreadable,  // the file exists but cannot be read: defaults used, file left alone
};

// The working copy (what the devices have) and the confirmed copy (what the light-sync
// editor edits), each with its sum, and their file in the configuration folder.
class LightSyncState {
public:
    static constexpr const char* kFileName = "lightSyncData.bin";

    // `configFolder` ends with '/'. Both copies start as the defaults.
    explicit LightSyncState(std::string configFolder);

    // Working copy = the defaults with their sum.
    void ResetLightSyncData();

    // Loads the file into the working copy; a missing or damaged file gives the defaults,
    // which are then written. Finally the confirmed copy takes the working copy. `why` (when
    // given) receives the reason for any outcome but Loaded, and the reason the defaults
    // could not be written, if they could not.
    LightSyncLoadOutcome LoadLightSyncData(std::string* why = nullptr);

    // Recomputes the working sum and replaces the file atomically (creating the folder when
    // missing). On failure the old file stays as it was and `why` says what failed.
    bool SaveLightSyncData(std::string* why = nullptr);

    // Confirmed copy = working copy (the editor starts from what the devices have).
    void ConfirmFromWorking() { confirmed_ = working_; }
    // Working copy = confirmed copy (the editor closed with OK).
    void WorkingFromConfirmed() { working_ = confirmed_; }

    LightSyncCopy& working() { return working_; }
    const LightSyncCopy& working() const { return working_; }
    LightSyncCopy& confirmed() { return confirmed_; }
    const LightSyncCopy& confirmed() const { return confirmed_; }

    std::string filePath() const { return folder_ + kFileName; }

private:
    std::string folder_;
    LightSyncCopy working_;
    LightSyncCopy confirmed_;
};

}  // namespace z472
