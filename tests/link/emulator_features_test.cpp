// The emulated keyboard's identity and feature reports: descriptor caps as the device layer
// matches them, report sizes, layout info, and the key map with the factory custom layout
// lighting the gaming cluster.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/hid_report_descriptor.h"
#include "core/key_actions.h"
#include "core/profile_record.h"
#include "emulator/keyboard_layout.h"
#include "emulator_test_host.h"

namespace z472::emulator::test {
namespace {

TEST(EmulatorFeatures, TheDescriptorGivesTheCapsTheKeyboardIsMatchedOn) {
    HidReportDescriptorInfo info;
    std::string why;
    // The emulator's descriptor is parsed with the host's own parser.
    ASSERT_TRUE(ParseHidReportDescriptor(KeyboardReportDescriptor(), info, &why)) << why;
    ASSERT_EQ(info.collections.size(), 1u);
    const HidCollectionReports& c = info.collections[0];
    EXPECT_EQ(c.usagePage, 0xFF19);
    EXPECT_EQ(c.usage, 0xFF19);
    EXPECT_TRUE(c.usesReportIds);
    EXPECT_EQ(c.maxInputLength(), 64);
    EXPECT_EQ(c.maxOutputLength(), 64);
    // 822 is the largest declared feature length, that of report 19.
    EXPECT_EQ(c.maxFeatureLength(), 822);
    // The programming reports (5: packets, 6: unlock blocks) besides the keyboard's own.
    const std::map<std::uint8_t, std::uint16_t> features = {
        {5, 135},  {6, 8},   {16, 8},   {17, 257}, {18, 257},
        {19, 822}, {20, 25}, {21, 107}, {22, 2},   {32, 105}};
    // Each length counts the report id byte. For example, 257 is a 256-byte block plus its id.
    EXPECT_EQ(c.feature, features);
    // Input and output are both report 8 at 64 bytes, which matches the caps the device layer
    // shows.
    EXPECT_EQ(c.input, (std::map<std::uint8_t, std::uint16_t>{{8, 64}}));
    EXPECT_EQ(c.output, (std::map<std::uint8_t, std::uint16_t>{{8, 64}}));
}

TEST(EmulatorFeatures, TheBackendPresentsTheKeyboardAsTheDeviceLayerExpects) {
    EmulatorOptions options;
    // The version option is passed through to the attributes. A default-built emulator reports
    // 0x0005, as checked at the end of this test.
    options.version = 0x0042;
    EmulatorHost host(options);
    ASSERT_TRUE(host.device);
    const hid::HidCaps caps = host.device->caps();
    EXPECT_EQ(caps.usagePage, 0xFF19);
    EXPECT_EQ(caps.usage, 0xFF19);
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
    EXPECT_EQ(host.device->reportIds(hid::ReportType::Input), std::vector<std::uint8_t>{8});
    EXPECT_EQ(host.device->reportIds(hid::ReportType::Output), std::vector<std::uint8_t>{8});
    EXPECT_EQ(host.device->attributes().vendorId, 0x062A);
    EXPECT_EQ(host.device->attributes().productId, 0x8566);
    EXPECT_EQ(host.device->attributes().versionNumber, 0x0042);
    EXPECT_EQ(host.device->productName(), u"Z472-PLT Gaming Keyboard");
    EXPECT_EQ(KeyboardEmulator().attributes().versionNumber, 0x0005);
}

TEST(EmulatorFeatures, FeatureReportsHaveTheirSizesAndAreCutToWhatTheHostAsks) {
    EmulatorHost host;
    struct Case {
        std::uint8_t id;
        std::size_t size;
    };
    const Case cases[] = {{kFeatureLayoutInfo, 7}, {kFeatureKeyMap, 256},
                          {kFeatureAuxMap, 16},    {kFeatureLiveColours, 8 * 13 * 3 + 53},
                          {kFeatureSettings, 24},  {kFeatureMatrix, 106},
                          {kFeatureStatus, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.id));
        // Each reply comes back at the report's own length, not the requested one. Asking for 1
        // byte returns just the first byte of the same data.
        const auto full = host.getFeature(c.id, 821);  // more than any report has
        ASSERT_TRUE(full);
        EXPECT_EQ(full->size(), c.size);
        const auto cut = host.getFeature(c.id, 1);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->size(), 1u);
        EXPECT_EQ(cut->at(0), full->at(0));
    }
    // Neither write-only report 32 nor an unknown id can be read.
    EXPECT_FALSE(host.getFeature(kFeatureCustomMatrix, 104)) << "feature 32 is write-only";
    EXPECT_FALSE(host.getFeature(99, 10));
}

TEST(EmulatorFeatures, LayoutInfoAndAuxiliaryMap) {
    EmulatorHost host;
    const auto info = host.getFeature(kFeatureLayoutInfo, 7);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at(2), 8);   // key rows
    EXPECT_EQ(info->at(3), 13);  // key columns
    EXPECT_EQ(info->at(4), 1);   // auxiliary rows
    EXPECT_EQ(info->at(5), 16);  // auxiliary columns
    // The aux map size is aux rows times aux columns: 1 × 16 = 16.
    const auto aux = host.getFeature(kFeatureAuxMap, info->at(4) * info->at(5));
    ASSERT_TRUE(aux);
    EXPECT_EQ(aux->size(), 16u);
}

TEST(EmulatorFeatures, KeyMapIsAFullSizeBoardWithDistinctMatrixPositions) {
    EmulatorHost host;
    const auto map = host.getFeature(kFeatureKeyMap, 256);
    ASSERT_TRUE(map);
    std::set<int> codes;
    int present = 0;
    // Key-map bytes are indexed by key-name index. A value of 0 means the key is absent; any other
    // value is the matrix code plus 1.
    for (std::size_t k = 0; k < 256; ++k) {
        const int v = map->at(k);
        if (v == 0) continue;
        ASSERT_LT(k, kKeyboardKeyCount) << "only the 126 key names have entries";
        const int code = v - 1;
        // code >> 3 is the column, which must be below 13. code & 7 is the row, out of 8.
        EXPECT_LT(code >> 3, 13) << KeyboardKeyNames()[k];
        EXPECT_TRUE(codes.insert(code).second) << "matrix code used twice: " << code;
        ++present;
    }
    // There are 104 distinct codes, each in 0..103, because v ≥ 1 and the column is below 13. So
    // every one of the 8 × 13 matrix positions is used exactly once.
    EXPECT_EQ(present, 104);
    // The keys of a full-size board that the picture has but this board lacks.
    for (const char* absent : {"KEY_RWIN", "KEY_G1", "KEY_MUTE", "KEY_WIN_LOCK"})
        EXPECT_EQ(map->at(static_cast<std::size_t>(KeyIndexByName(absent))), 0) << absent;
    for (const char* here : {"KEY_ESC", "KEY_FN", "KEY_NENTER", "KEY_PAUSEBREAK", "KEY_APP"})
        EXPECT_NE(map->at(static_cast<std::size_t>(KeyIndexByName(here))), 0) << here;
    // The lock keys sit where the host's preview key flags point (key-map values 2, 5, 87).
    EXPECT_EQ(map->at(static_cast<std::size_t>(KeyIndexByName("KEY_SCROLLLOCK"))), 2);
    EXPECT_EQ(map->at(static_cast<std::size_t>(KeyIndexByName("KEY_NUMLOCK"))), 5);
    EXPECT_EQ(map->at(static_cast<std::size_t>(KeyIndexByName("KEY_CAPSLOCK"))), 87);
}

TEST(EmulatorFeatures, TheFactoryCustomLayoutLightsTheGamingCluster) {
    EmulatorHost host;
    const auto map = host.getFeature(kFeatureKeyMap, 256);
    const auto matrix = host.getFeature(kFeatureMatrix, 106);
    ASSERT_TRUE(map && matrix);
    std::set<std::string> lit;
    for (std::size_t k = 0; k < kKeyboardKeyCount; ++k) {
        const int v = map->at(k);
        if (v == 0) continue;
        const int code = v - 1;
        // The matrix block is stored row by row, at index row × 13 + column. For example, code 10
        // is row 2, column 1, so its index is 27. A colour of 1 counts as lit.
        if (matrix->at(static_cast<std::size_t>((code & 7) * 13 + (code >> 3))) == 1)
            lit.insert(std::string(KeyboardKeyNames()[k]));
    }
    const std::set<std::string> expected = {"KEY_W",   "KEY_A",      "KEY_S",     "KEY_D",
                                            "KEY_Q",   "KEY_E",      "KEY_R",     "KEY_F",
                                            "KEY_TAB", "KEY_LSHIFT", "KEY_LCTRL", "KEY_SPACE",
                                            "KEY_UP",  "KEY_DOWN",   "KEY_LEFT",  "KEY_RIGHT"};
    EXPECT_EQ(lit, expected);
}

}  // namespace
}  // namespace z472::emulator::test
