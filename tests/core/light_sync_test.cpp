/*
 * Tests the light sync record and its 50-byte file: a 48-byte record followed by a little-endian
 * 16-bit sum, which parsing checks. LightSyncState keeps a working copy and a confirmed copy and
 * loads or saves them in a folder. When the file is missing or damaged, loading falls back to
 * defaults, rewrites the file and sets a damaged original aside as .bad. Saving recomputes the sum
 * and creates a private folder. The file also checks which devices receive a record under a
 * device-type selection, and the names of effects and device types.
 */
#include "core/light_sync.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace z472 {
namespace {

using test::ReadAll;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// A 50-byte file whose fields differ from the defaults and whose sum, 0x5C11, is valid. Several
// tests copy it and damage the copy.
const std::string kCustomFile = std::string(Z472_TEST_DATA) + "/lightsync/custom.bin";

Bytes DefaultFileImage() {
    // The sum is serialized as 0 and overwritten below, so the expected image does not depend on
    // LightSyncChecksum.
    const auto image = LightSyncCopy{DefaultLightSyncData(), 0}.serialize();
    Bytes bytes(image.begin(), image.end());
    // Sum written out by hand: 0x5678 + 1 + 3 + 3 (effect, brightness, speed) + 255 (blue)
    // + 3442 (the nine user colours) = 0x64F0.
    bytes[48] = 0xF0;
    // The low byte goes at 48 and the high byte at 49, because the sum is stored little-endian
    // after the 48 record bytes.
    bytes[49] = 0x64;
    return bytes;
}

TEST(LightSyncData, DefaultRecordByteImageAndSum) {
    const LightSyncData d = DefaultLightSyncData();
    // clang-format off
    const Bytes expected = {
        1, 0, 3, 3,        // effect Breathe, single colour, brightness 3, speed 3
        0, 0, 0, 0,        // no device type
        0, 0, 255, 0,      // colour blue
        255, 0, 0, 0,      // the nine user colours: red,
        255, 127, 0, 0,    // orange,
        255, 255, 0, 0,    // yellow,
        0, 255, 0, 0,      // green,
        0, 0, 255, 0,      // blue,
        0, 255, 255, 0,    // cyan,
        255, 0, 255, 0,    // magenta,
        255, 255, 255, 0,  // white,
        0, 0, 0, 0,        // black
    };
    // clang-format on
    EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.end()), expected);
    EXPECT_EQ(LightSyncChecksum(d), 0x64F0);
    EXPECT_EQ(d.color(), LightSyncRgb(0, 0, 255));
    // userColor counts the nine colours from 0, so index 1 is orange, stored at bytes 16..18.
    EXPECT_EQ(d.userColor(1), LightSyncRgb(255, 127, 0));
}

TEST(LightSyncData, ParseChecksSizeAndSumAndNamesBothValues) {
    const Bytes good = ReadAll(kCustomFile);
    ASSERT_EQ(good.size(), 50u);
    LightSyncCopy copy;
    std::string why;
    ASSERT_TRUE(ParseLightSyncFile(good, copy, &why)) << why;
    EXPECT_EQ(copy.record.effect(), 3);
    EXPECT_EQ(copy.record.rgbMode(), 1);
    EXPECT_EQ(copy.record.brightness(), 2);
    EXPECT_EQ(copy.record.speed(), 0);
    EXPECT_EQ(copy.record.deviceMask(), 0x89u);
    EXPECT_EQ(copy.record.color(), LightSyncRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(copy.record.userColor(8), LightSyncRgb(81, 82, 83));
    EXPECT_EQ(copy.sum, 0x5C11);
    // Serializing the parsed copy must give back the exact input bytes, so no field may be dropped
    // or normalized.
    const auto again = copy.serialize();
    EXPECT_EQ(Bytes(again.begin(), again.end()), good);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    Bytes changed = good;
    // Byte 20 is the first byte of user colour 2. Setting its 0x40 bit raises the computed sum
    // from 0x5C11 to 0x5C51, and the message names the stored sum first and the computed one
    // second.
    changed[20] ^= 0x40;
    const std::vector<Case> cases = {
        {"49 bytes", Bytes(good.begin(), good.end() - 1), "49 bytes, expected 50"},
        {"51 bytes",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }(),
         "51 bytes, expected 50"},
        {"empty", {}, "0 bytes, expected 50"},
        {"one byte changed", changed, "checksum 0x5C11, expected 0x5C51"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sum of 7 marks the output, so the test can see that a failed parse leaves it fully
        // untouched rather than half filled.
        LightSyncCopy untouched;
        untouched.sum = 7;
        const LightSyncCopy before = untouched;
        EXPECT_FALSE(ParseLightSyncFile(c.bytes, untouched, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(untouched, before);
    }
}

TEST(LightSyncState, LoadReplacesMissingOrDamagedFilesWithDefaults) {
    const Bytes custom = ReadAll(kCustomFile);
    Bytes changed = custom;
    changed[5] ^= 1;
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> prepare;
        LightSyncLoadOutcome outcome;
        bool keptAside;  // the original moved to .bad
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, LightSyncLoadOutcome::DefaultsMissing, false},
        {"49 bytes",
         [&](const std::string& p) { test::WriteAll(p, Bytes(custom.begin(), custom.end() - 1)); },
         LightSyncLoadOutcome::DefaultsDamaged, true},
        {"51 bytes",
         [&](const std::string& p) {
             Bytes b = custom;
             b.push_back(0);
             test::WriteAll(p, b);
         },
         LightSyncLoadOutcome::DefaultsDamaged, true},
        {"much too long", [](const std::string& p) { test::WriteAll(p, Bytes(100000, 1)); },
         LightSyncLoadOutcome::DefaultsDamaged, true},
        {"one byte changed", [&](const std::string& p) { test::WriteAll(p, changed); },
         LightSyncLoadOutcome::DefaultsDamaged, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LightSyncState state(dir.folder());
        const std::string path = state.filePath();
        c.prepare(path);
        // The file is read before loading so the .bad copy can be compared with what was there. In
        // the missing case this value is not used.
        const Bytes original = ReadAll(path);
        // Something else in memory, to see the load replace it.
        state.working().record.setEffect(2);
        state.confirmed().record.setEffect(0);

        std::string why;
        // In every case here the load explains itself in why and leaves the defaults, with sum
        // 0x64F0, in both copies and on disk.
        EXPECT_EQ(state.LoadLightSyncData(&why), c.outcome);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(state.working().record, DefaultLightSyncData());
        EXPECT_EQ(state.working().sum, 0x64F0);
        EXPECT_EQ(state.confirmed(), state.working());
        EXPECT_EQ(ReadAll(path), DefaultFileImage());
        // Only damaged files are set aside; a missing file has nothing to keep.
        EXPECT_EQ(std::filesystem::exists(path + ".bad"), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(ReadAll(path + ".bad"), original);
        }
    }
}

TEST(LightSyncState, LoadTakesAValidFileAsItIs) {
    TempDir dir;
    LightSyncState state(dir.folder());
    const Bytes custom = ReadAll(kCustomFile);
    test::WriteAll(state.filePath(), custom);
    std::string why;
    EXPECT_EQ(state.LoadLightSyncData(&why), LightSyncLoadOutcome::Loaded);
    // A clean load leaves why empty and writes nothing: the file keeps its bytes and no .bad
    // appears.
    EXPECT_TRUE(why.empty()) << why;
    const auto image = state.working().serialize();
    EXPECT_EQ(Bytes(image.begin(), image.end()), custom);
    EXPECT_EQ(state.confirmed(), state.working());
    EXPECT_EQ(ReadAll(state.filePath()), custom);
    EXPECT_FALSE(std::filesystem::exists(state.filePath() + ".bad"));
}

TEST(LightSyncState, UnreadableFileGivesDefaultsWithoutTouchingIt) {
    TempDir dir;
    LightSyncState state(dir.folder());
    // Something that exists but cannot be read as a file.
    std::filesystem::create_directory(state.filePath());
    std::string why;
    // An unreadable path is reported separately from damage. Memory gets the defaults, but the
    // directory is neither moved aside nor overwritten.
    EXPECT_EQ(state.LoadLightSyncData(&why), LightSyncLoadOutcome::DefaultsUnreadable);
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_EQ(state.working().record, DefaultLightSyncData());
    EXPECT_TRUE(std::filesystem::is_directory(state.filePath()));
    EXPECT_FALSE(std::filesystem::exists(state.filePath() + ".bad"));
}

TEST(LightSyncState, LoadReportsDefaultsThatCannotBeWritten) {
    TempDir dir;
    test::WriteText(dir.file("plain"), "x");
    // The folder lies below a regular file, so neither the folder nor the defaults file can be
    // created. The load still reports DefaultsMissing, adds the write failure to why and keeps the
    // defaults in memory.
    LightSyncState state(dir.file("plain") + "/config/");  // below a regular file
    std::string why;
    EXPECT_EQ(state.LoadLightSyncData(&why), LightSyncLoadOutcome::DefaultsMissing);
    EXPECT_NE(why.find("defaults not written"), std::string::npos) << why;
    EXPECT_EQ(state.working().record, DefaultLightSyncData());
}

TEST(LightSyncState, SaveCreatesThePrivateFolderAndRecomputesTheSum) {
    TempDir dir;
    const std::string folder = dir.folder() + "new/config/";
    LightSyncState state(folder);
    // The editor carries the old sum along with a changed record.
    state.ConfirmFromWorking();
    state.confirmed().record.setEffect(3);
    state.confirmed().record.setUserColor(4, LightSyncRgb(1, 2, 3));
    state.WorkingFromConfirmed();
    std::string why;
    ASSERT_TRUE(state.SaveLightSyncData(&why)) << why;

    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the last folder level is checked for mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const Bytes saved = ReadAll(state.filePath());
    LightSyncCopy back;
    ASSERT_TRUE(ParseLightSyncFile(saved, back, &why)) << why;
    EXPECT_EQ(back.record, state.working().record);
    EXPECT_EQ(state.working().sum, LightSyncChecksum(state.working().record));

    // A second state over the same folder reads the same record.
    LightSyncState reread(folder);
    // A fresh state over the same folder loads the file as Loaded, which also shows that the
    // written sum is valid.
    EXPECT_EQ(reread.LoadLightSyncData(), LightSyncLoadOutcome::Loaded);
    EXPECT_EQ(reread.working(), state.working());
}

TEST(LightSyncState, FailedSaveKeepsWhatIsThereAndTheRecord) {
    TempDir dir;
    LightSyncState state(dir.folder());
    // A folder in the file's place cannot be replaced by a file.
    std::filesystem::create_directories(state.filePath() + "/inside");
    state.working().record.setSpeed(1);
    const LightSyncData changed = state.working().record;
    std::string why;
    // The save fails because a non-empty directory stands at the path. The message names the file,
    // and neither the directory nor the in-memory record changes.
    EXPECT_FALSE(state.SaveLightSyncData(&why));
    EXPECT_NE(why.find("lightSyncData.bin"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::is_directory(state.filePath() + "/inside"));
    EXPECT_EQ(state.working().record, changed);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(LightSyncDelivery, WhoTakesPartAndWhatTheyGet) {
    LightSyncData keyboardOnly;
    keyboardOnly.setDeviceMask(1u << LightSyncData::kKeyboard);
    LightSyncData mouseAndFan;
    mouseAndFan.setDeviceMask((1u << LightSyncData::kMouse) | (1u << LightSyncData::kFan));
    using D = LightSyncDelivery;
    struct Case {
        int caps;
        int typeIndex;
        const LightSyncData* record;
        D expected;
    };
    // caps is the device's bitmask of types, and typeIndex selects one type, or -1 for every type.
    // The device takes part only if caps is non-zero and, for a single type, has that bit set; an
    // index of 32 or more never matches. A taking part device gets the record as given when there
    // is no record or when the record's mask shares a bit with caps, and otherwise it is
    // withdrawn. For example, caps 0x03 with type 1 and a keyboard-only mask shares bit 0, so the
    // result is AsGiven.
    const Case cases[] = {
        // every type (-1): any lighting device takes part
        {0x01, -1, &keyboardOnly, D::AsGiven},
        {0x00, -1, &keyboardOnly, D::NotTakingPart},
        {0x01, -1, nullptr, D::AsGiven},
        // a mask that shares no bit with the device's types: the device gets no record
        {0x01, -1, &mouseAndFan, D::Withdrawn},
        {0x42, -1, &mouseAndFan, D::AsGiven},
        // one type: only devices of that type
        {0x01, 0, &keyboardOnly, D::AsGiven},
        {0x01, 1, &keyboardOnly, D::NotTakingPart},
        {0x03, 1, &keyboardOnly, D::AsGiven},
        {0x01, 0, &mouseAndFan, D::Withdrawn},
        {0x01, 0, nullptr, D::AsGiven},
        // type indexes at and beyond the mask's width
        {static_cast<int>(0x80000000u), 31, nullptr, D::AsGiven},
        {-1, 32, nullptr, D::NotTakingPart},
        {-1, 1000, &keyboardOnly, D::NotTakingPart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caps " << c.caps << " type " << c.typeIndex);
        EXPECT_EQ(LightSyncDeliveryFor(c.caps, c.typeIndex, c.record), c.expected);
    }
}

TEST(LightSyncData, NamesOfEffectsAndDeviceTypes) {
    // Effect names exist for 0 to 3 and type names for the known type indexes. Any index outside
    // these gives nullptr.
    EXPECT_STREQ(LightSyncEffectName(0), "All light");
    EXPECT_STREQ(LightSyncEffectName(3), "Light trails");
    EXPECT_EQ(LightSyncEffectName(4), nullptr);
    EXPECT_STREQ(LightSyncDeviceTypeName(LightSyncData::kMousePad), "mouse pad");
    EXPECT_STREQ(LightSyncDeviceTypeName(LightSyncData::kHub), "hub");
    EXPECT_EQ(LightSyncDeviceTypeName(8), nullptr);
    EXPECT_EQ(LightSyncDeviceTypeName(-1), nullptr);
}

}  // namespace
}  // namespace z472
