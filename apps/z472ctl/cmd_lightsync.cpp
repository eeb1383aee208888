// z472ctl lightsync: writes, checks and shows the light-sync file (lightSyncData.bin).
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/bytes.h"
#include "core/file_io.h"
#include "core/light_sync.h"

namespace z472ctl {
namespace {

using z472::LightSyncCopy;
using z472::LightSyncData;


// A null name from LightSyncEffectName becomes "unknown", so callers never format a null pointer.
std::string EffectName(std::uint8_t effect) {
    const char* name = z472::LightSyncEffectName(effect);
    return name ? name : "unknown";
}

// Only modes 0 and 1 have names here; any other byte is reported as "unknown".
std::string ModeName(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return "single colour";
        case 1:
            return "RGB";
        default:
            return "unknown";
    }
}

// Walks all 32 bits from low to high, so names come out in bit order. A set bit without a name is
// listed as "bit N"; for example, mask 0x5 gives the names for bits 0 and 2, and mask 0 gives an
// empty list.
std::vector<std::string> DeviceNames(std::uint32_t mask) {
    std::vector<std::string> names;
    for (int bit = 0; bit < 32; ++bit) {
        if (((mask >> bit) & 1u) == 0) continue;
        const char* name = z472::LightSyncDeviceTypeName(bit);
        names.push_back(name ? name : "bit " + std::to_string(bit));
    }
    return names;
}

// Red is in the low byte, then green, then blue; for example, 0x00336699 reads as red 153, green
// 102, blue 51. A nonzero top byte is appended as hex, not dropped silently.
std::string ColourText(std::uint32_t colour) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "red %u, green %u, blue %u", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    std::string text = buf;
    if ((colour >> 24) != 0) text += " (unused high byte 0x" + Hex(colour >> 24, 2) + ")";
    return text;
}

// An empty key is passed for elements of the userColors array, as in PrintJson. The raw value is
// kept alongside the split channels so the unused high byte stays visible in JSON.
void ColourJson(Json& json, std::string_view key, std::uint32_t colour) {
    json.beginObject(key)
        .field("red", static_cast<long long>(colour & 0xFF))
        .field("green", static_cast<long long>((colour >> 8) & 0xFF))
        .field("blue", static_cast<long long>((colour >> 16) & 0xFF))
        .field("value", static_cast<long long>(colour))
        .endObject();
}

// expected is computed from the data bytes while stored is read from the file. Both are shown when
// they differ, so a file with a wrong sum can still be inspected.
void PrintText(const LightSyncData& d, std::uint16_t stored, std::uint16_t expected) {
    std::printf("effect: %u (%s)\n", d.effect(), EffectName(d.effect()).c_str());
    std::printf("colour mode: %u (%s)\n", d.rgbMode(), ModeName(d.rgbMode()).c_str());
    std::printf("brightness: %u\n", d.brightness());
    std::printf("speed: %u\n", d.speed());
    // Joins the device names with ", ", and an empty mask prints as "none".
    std::string devices;
    for (const auto& name : DeviceNames(d.deviceMask()))
        devices += (devices.empty() ? "" : ", ") + name;
    std::printf("devices: 0x%08X (%s)\n", d.deviceMask(),
                devices.empty() ? "none" : devices.c_str());
    std::printf("colour: %s\n", ColourText(d.color()).c_str());
    std::printf("user colours:\n");
    for (int i = 0; i < LightSyncData::kUserColorCount; ++i)
        std::printf("  %d: %s\n", i + 1, ColourText(d.userColor(i)).c_str());
    if (stored == expected)
        std::printf("checksum: 0x%04X (valid)\n", stored);
    else
        std::printf("checksum: 0x%04X (expected 0x%04X)\n", stored, expected);
}

// Emits the same fields as PrintText, plus the file path and a checksumValid flag, so consumers
// need not compare the two sums themselves.
void PrintJson(const std::string& path, const LightSyncData& d, std::uint16_t stored,
               std::uint16_t expected) {
    Json json;
    json.beginObject()
        .field("file", path)
        .field("effect", static_cast<long long>(d.effect()))
        .field("effectName", EffectName(d.effect()))
        .field("rgbMode", static_cast<long long>(d.rgbMode()))
        .field("modeName", ModeName(d.rgbMode()))
        .field("brightness", static_cast<long long>(d.brightness()))
        .field("speed", static_cast<long long>(d.speed()))
        .field("deviceMask", static_cast<long long>(d.deviceMask()));
    json.beginArray("devices");
    for (const auto& name : DeviceNames(d.deviceMask())) json.value(name);
    json.endArray();
    ColourJson(json, "color", d.color());
    json.beginArray("userColors");
    for (int i = 0; i < LightSyncData::kUserColorCount; ++i) ColourJson(json, {}, d.userColor(i));
    json.endArray();
    json.field("checksum", static_cast<long long>(stored))
        .field("expectedChecksum", static_cast<long long>(expected))
        .field("checksumValid", stored == expected)
        .endObject();
    std::fputs(json.str().c_str(), stdout);
}

// Serializes the default data together with the checksum computed from that data, so the written
// file passes Check. SaveFileAtomic reports any failure text.
int Default(const std::string& path) {
    const LightSyncData d = z472::DefaultLightSyncData();
    const auto image = LightSyncCopy{d, z472::LightSyncChecksum(d)}.serialize();
    std::string why;
    if (!z472::SaveFileAtomic(path, image, &why)) return Fail(why);
    return kExitOk;
}

// Reading is bounded to kFileSize. Size and sum are judged only by ParseLightSyncFile, whose
// reason is prefixed with the path.
int Check(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadBoundedFile(path, LightSyncCopy::kFileSize, bytes, &why)) return Fail(why);
    LightSyncCopy copy;
    if (!z472::ParseLightSyncFile(bytes, copy, &why)) return Fail(path + ": " + why);
    std::printf("%s: valid\n", path.c_str());
    return kExitOk;
}

int Show(const std::string& path, bool json) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadBoundedFile(path, LightSyncCopy::kFileSize, bytes, &why)) return Fail(why);
    LightSyncCopy copy;
    const bool valid = z472::ParseLightSyncFile(bytes, copy, &why);
    // A wrong size leaves nothing to show; a wrong sum still shows what the file holds.
    if (!valid && bytes.size() != LightSyncCopy::kFileSize) return Fail(path + ": " + why);
    LightSyncData d;
    // Reached only when the parse succeeded or the size equals kFileSize. The data comes from the
    // first kSize bytes, and the stored sum is the 16-bit value that follows them.
    std::copy(bytes.begin(), bytes.begin() + LightSyncData::kSize, d.bytes.begin());
    const std::uint16_t stored = z472::GetU16(&bytes[LightSyncData::kSize]);
    const std::uint16_t expected = z472::LightSyncChecksum(d);
    if (json)
        PrintJson(path, d, stored, expected);
    else
        PrintText(d, stored, expected);
    // A file with a wrong sum is printed in full first and then exits through Fail, so both the
    // output and a failure status appear.
    return valid ? kExitOk : Fail(path + ": " + why);
}

}  // namespace

// The verb is checked before the argument count. All three verbs take exactly one FILE, and show
// alone uses --json.
int RunLightSyncCommand(const Args& args) {
    const bool known = args.verb == "default" || args.verb == "check" || args.verb == "show";
    if (!known) return Usage("lightsync: unknown verb " + args.verb);
    if (args.words.size() != 1) return Usage("usage: z472ctl lightsync " + args.verb + " FILE");
    const std::string& path = args.words[0];
    if (args.verb == "default") return Default(path);
    if (args.verb == "check") return Check(path);
    return Show(path, args.json);
}

}  // namespace z472ctl
