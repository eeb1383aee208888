/*
 * Checks that ParseHidReportDescriptor splits a HID report descriptor into top-level collections
 * and records, per collection, each input, output and feature report's length in bytes, keyed by
 * report id, with the id byte counted. Descriptors come either as inline hex strings or as hex
 * fixture files read through Fixture and HexBytes. ParseOk requires success and returns the
 * result. The real fixtures are checked against per-collection tables and against the lengths
 * their README lists. Malformed input must fail, give a reason that contains a known phrase, and
 * leave the result with no collections.
 */
#include "core/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace z472 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lengths = std::map<std::uint8_t, std::uint16_t>;

// Directory prefix ending in a slash, so a fixture name can be appended directly.
const std::string kFixtures = std::string(Z472_SHARED_FIXTURES) + "/hid-descriptors/";

// Parses whitespace-separated hex words such as "a1 01 c0"; std::stoul throws on a non-hex word,
// and values above 0xFF are cut to their low byte by the cast.
Bytes HexBytes(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

Bytes Fixture(const std::string& name) {
    const std::string text = test::ReadText(kFixtures + name + ".hex");
    // An empty read means the fixture is missing or blank; the test then fails here under the
    // fixture's name instead of at a confusing parse result.
    EXPECT_FALSE(text.empty()) << name;
    return HexBytes(text);
}

HidReportDescriptorInfo ParseOk(const Bytes& bytes) {
    HidReportDescriptorInfo info;
    std::string why;
    // A failure is reported with the parser's reason, but the (possibly partial) info is still
    // returned so the caller's own checks also run.
    EXPECT_TRUE(ParseHidReportDescriptor(bytes, info, &why)) << why;
    return info;
}

// The descriptor of the keyboard's configuration interface: one vendor collection (page and
// usage 0xFF19) whose report 8 carries 63 data bytes each way.
const Bytes kKeyboard =
    HexBytes("06 19 ff 0a 19 ff a1 01 85 08 15 00 26 ff 00 75 08 95 3f 09 01 81 02 09 01 91 02 c0");

// Report 8 holds 63 one-byte fields (95 3f); adding the id byte gives the 64 expected for input
// and output.
TEST(HidReportDescriptor, KeyboardConfigurationInterface) {
    const auto info = ParseOk(kKeyboard);
    ASSERT_EQ(info.collections.size(), 1u);
    const auto& c = info.collections[0];
    EXPECT_EQ(c.usagePage, 0xFF19);
    EXPECT_EQ(c.usage, 0xFF19);
    EXPECT_TRUE(c.usesReportIds);
    EXPECT_EQ(c.input, (Lengths{{8, 64}}));
    EXPECT_EQ(c.output, (Lengths{{8, 64}}));
    EXPECT_TRUE(c.feature.empty());
    EXPECT_EQ(c.maxInputLength(), 64);
    EXPECT_EQ(c.maxOutputLength(), 64);
    EXPECT_EQ(c.maxFeatureLength(), 0);
}

// Every top-level collection of the captured descriptors, with the reports it holds.
struct CollectionCase {
    // Expected usage page and usage of the top-level collection, then its report lengths by report
    // id.
    std::uint16_t usagePage, usage;
    Lengths input, output, feature;
};

// Collections are compared by index, so they must come out in the order the descriptor opens them;
// every one of these devices numbers its reports.
TEST(HidReportDescriptor, RealDescriptorsSplitIntoTopLevelCollections) {
    const std::map<std::string, std::vector<CollectionCase>> cases = {
        {"egalax_touch_0eef_73f4",
         {{0x0D, 0x04, {{4, 6}}, {}, {{4, 2}}},
          {0x01, 0x01, {{1, 6}}, {}, {}},
          {0xFF00, 0x01, {{3, 64}}, {{3, 64}}, {}},
          {0x0D, 0x04, {{2, 6}}, {}, {}},
          {0x0D, 0x0E, {}, {}, {{5, 3}}}}},
        {"irtouch_6615_0070",
         {{0x01, 0x02, {{16, 6}}, {}, {}},
          {0x0D, 0x04, {{48, 14}}, {}, {{3, 2}}},
          {0x0D, 0x0E, {}, {}, {{2, 3}}},
          {0x0D, 0x02, {{32, 6}}, {}, {{1, 2}}}}},
        {"mi_wireless_mouse_dongle",
         {{0x01, 0x02, {{1, 4}, {2, 4}}, {}, {}}, {0x0C, 0x01, {{3, 2}}, {}, {}}}},
        {"nexio_touch_1870_0100",
         {{0x0D, 0x04, {{1, 14}}, {}, {{2, 2}}},
          {0x0D, 0x0E, {}, {}, {{3, 3}}},
          {0x01, 0x02, {{4, 6}}, {}, {}},
          {0x0D, 0x02, {{5, 7}}, {}, {}},
          {0xFF00, 0x01, {{6, 65}}, {{6, 65}}, {}}}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const auto info = ParseOk(Fixture(name));
        // ASSERT returns from the whole test, so a count mismatch also skips the fixtures after
        // this one.
        ASSERT_EQ(info.collections.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("collection " + std::to_string(i));
            const auto& got = info.collections[i];
            EXPECT_EQ(got.usagePage, expected[i].usagePage);
            EXPECT_EQ(got.usage, expected[i].usage);
            EXPECT_TRUE(got.usesReportIds);
            EXPECT_EQ(got.input, expected[i].input);
            EXPECT_EQ(got.output, expected[i].output);
            EXPECT_EQ(got.feature, expected[i].feature);
        }
    }
}

// The fixtures' README lists the lengths of every report of each descriptor; all of them
// must come out of the parser, and no report the README does not list.
TEST(HidReportDescriptor, RealDescriptorsMatchTheLengthsTheirReadmeLists) {
    const std::string readme = test::ReadText(kFixtures + "README.md");
    // Matches README lines such as "- name: input 1 = 6, 2 = 4, feature 4 = 2."; the group regex
    // then takes each kind with its "id = length" list.
    const std::regex line(R"(^- (\w+): (.*)\.$)");
    const std::regex group(R"((input|output|feature) ([0-9 =,]+))");
    const std::regex pair(R"((\d+) = (\d+))");
    int descriptors = 0;
    std::istringstream in(readme);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        const std::string name = m[1], lists = m[2];
        SCOPED_TRACE(name);
        ++descriptors;
        std::map<std::string, Lengths> expected;
        for (std::sregex_iterator g(lists.begin(), lists.end(), group), end; g != end; ++g) {
            const std::string values = (*g)[2];
            for (std::sregex_iterator p(values.begin(), values.end(), pair); p != end; ++p)
                expected[(*g)[1]][static_cast<std::uint8_t>(std::stoi((*p)[1]))] =
                    static_cast<std::uint16_t>(std::stoi((*p)[2]));
        }
        // Reports of all collections are merged, because the README lists lengths per descriptor
        // and not per collection.
        std::map<std::string, Lengths> got;
        for (const auto& c : ParseOk(Fixture(name)).collections) {
            for (const auto& [id, n] : c.input) got["input"][id] = n;
            for (const auto& [id, n] : c.output) got["output"][id] = n;
            for (const auto& [id, n] : c.feature) got["feature"][id] = n;
        }
        EXPECT_EQ(got, expected);
    }
    // Guards against the README format drifting: if no line matched, the loop would check nothing
    // and still pass.
    EXPECT_EQ(descriptors, 4);
}

TEST(HidReportDescriptor, MalformedDescriptorsAreRefusedWithAReason) {
    // An application collection with 8-bit input fields of the given report count (hex,
    // little-endian 2 bytes).
    const auto inputOfCount = [](const std::string& count) {
        // Page 0xFF00, usage 1, an application collection, 8-bit fields with a two-byte report
        // count, one input item. "00 10" is 0x1000 = 4096 data bytes plus the implicit id byte,
        // which is 4097.
        return HexBytes("06 00 ff 09 01 a1 01 75 08 96 " + count + " 81 02 c0");
    };
    // Each case's reason only has to appear somewhere in the parser's message.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"short item cut after its prefix", HexBytes("05"), "truncated item"},
        {"two-byte item with one byte", HexBytes("05 01 26 ff"), "truncated item"},
        {"four-byte item with three bytes", HexBytes("27 01 02 03"), "truncated item"},
        {"long item without its size", HexBytes("fe"), "truncated long item"},
        {"long item shorter than its size", HexBytes("fe 05 00 01 02"), "truncated long item"},
        {"end collection without collection", HexBytes("05 01 09 02 c0"),
         "end collection without collection"},
        {"one end collection too many", HexBytes("a1 01 c0 c0"),
         "end collection without collection"},
        {"pop without push", HexBytes("a4 b4 b4"), "pop without push"},
        {"report id 0", HexBytes("a1 01 85 00 c0"), "report id 0"},
        {"report id item without data", HexBytes("84"), "report id 0"},
        {"report id beyond a byte", HexBytes("86 01 01"), "above 255"},
        {"collection left open", HexBytes("a1 01 a1 00 c0"), "not closed"},
        {"report one byte too long", inputOfCount("00 10"), "longer than 4096 bytes"},
        {"size times count beyond 32 bits",
         HexBytes("a1 01 77 ff ff ff ff 97 ff ff ff ff 81 02 c0"), "longer than 4096 bytes"},
        {"items adding up beyond the limit", HexBytes("a1 01 75 08 96 00 08 91 02 91 02 c0"),
         "output report 0 longer"},
        {"implicit id mixed with numbered reports",
         HexBytes("a1 01 75 08 95 01 81 02 85 01 81 02 c0"), "mixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HidReportDescriptorInfo info = ParseOk(kKeyboard);  // must be emptied on failure
        std::string why;
        EXPECT_FALSE(ParseHidReportDescriptor(c.bytes, info, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Because info starts out holding the keyboard's collection, an empty list here proves the
        // parser cleared it rather than simply never filling it.
        EXPECT_TRUE(info.collections.empty());
    }
    // The largest report a descriptor may declare: 4095 data bytes plus the id byte.
    const auto info = ParseOk(inputOfCount("ff 0f"));
    ASSERT_EQ(info.collections.size(), 1u);
    // 0x0FFF = 4095 data bytes plus the implicit id byte reaches the limit exactly without passing
    // it.
    EXPECT_EQ(info.collections[0].maxInputLength(), kMaxHidReportBytes);
}

TEST(HidReportDescriptor, NestingAndStackAreBounded) {
    const auto repeated = [](std::uint8_t byte, std::size_t n) { return Bytes(n, byte); };
    // Deepest allowed nesting, then one level more (a0: a collection item without data, a
    // Physical collection; c0: end collection).
    Bytes deep = repeated(0xA0, kMaxHidCollectionDepth);
    // Appends as many end-collection bytes as open ones, so every collection is closed.
    deep.resize(deep.size() * 2, 0xC0);
    ParseOk(deep);
    const Bytes tooDeep = repeated(0xA0, kMaxHidCollectionDepth + 1);
    std::string why;
    HidReportDescriptorInfo info;
    // The open collections are never closed, yet the expected reason is the depth, so the depth
    // check fires before the end-of-data "not closed" check.
    EXPECT_FALSE(ParseHidReportDescriptor(tooDeep, info, &why));
    EXPECT_NE(why.find("nested deeper"), std::string::npos) << why;

    // Fills the global stack exactly; an unmatched push is not an error at the end of the data.
    ParseOk(repeated(0xA4, kMaxHidGlobalStack));  // a push left open is harmless
    EXPECT_FALSE(ParseHidReportDescriptor(repeated(0xA4, kMaxHidGlobalStack + 1), info, &why));
    EXPECT_NE(why.find("push beyond"), std::string::npos) << why;
    // Every push is one byte, so the push that overflows sits at offset kMaxHidGlobalStack; this
    // expected text therefore ties the test to a stack limit of 16.
    EXPECT_NE(why.find("item at byte 16"), std::string::npos) << why;
}

// Each case declares exactly one application collection, and the usage it reports is taken from
// the local items pending when the collection opens.
TEST(HidReportDescriptor, UsagesOfTopLevelCollections) {
    const struct {
        const char* name;
        const char* hex;
        std::uint16_t page, usage;
    } cases[] = {
        {"page then usage", "05 01 09 06 a1 01 c0", 0x01, 0x06},
        // A 4-byte usage carries its own page, whatever the global page says.
        {"extended usage", "05 01 0b 19 ff 19 ff a1 01 c0", 0xFF19, 0xFF19},
        // A page given after the usage still applies to it (as the kernel reads it).
        {"page after usage", "09 06 05 01 a1 01 c0", 0x01, 0x06},
        {"usage minimum stands in for a usage", "05 0c 19 01 29 05 a1 01 c0", 0x0C, 0x01},
        {"first of several usages", "05 01 09 02 09 01 a1 01 c0", 0x01, 0x02},
        {"no usage", "05 0d a1 01 c0", 0x0D, 0x00},
        // The usage was consumed by the input item before the collection.
        {"usage taken by an earlier main item", "05 01 09 02 81 02 a1 01 c0", 0x01, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = ParseOk(HexBytes(c.hex));
        ASSERT_EQ(info.collections.size(), 1u);
        EXPECT_EQ(info.collections[0].usagePage, c.page);
        EXPECT_EQ(info.collections[0].usage, c.usage);
    }
}

// Lengths are data bits rounded up to bytes, plus one id byte. For example, the first case has 3 +
// 5 + 16 = 24 bits, which is 3 bytes plus the id, giving 4.
TEST(HidReportDescriptor, WhichItemsCountTowardsWhichReport) {
    const struct {
        const char* name;
        const char* hex;
        // One expected map of input report lengths for each application collection, in order.
        std::vector<Lengths> inputs;  // per top-level collection
        // Expected usesReportIds for every collection of the case; the zero-bit case sets id 2 yet
        // expects false, since no report with data ever used it.
        bool usesIds;
    } cases[] = {
        {"no report ids: implicit id 0 still counts one byte",
         "05 01 09 02 a1 01 75 01 95 03 81 02 95 05 81 03 75 08 95 02 81 06 c0",
         {{{0, 4}}},
         false},
        {"bits round up to whole bytes", "a1 01 75 01 95 09 81 02 c0", {{{0, 3}}}, false},
        {"zero-bit items carry nothing, not even their id",
         "a1 01 85 02 75 08 95 00 81 02 c0",
         {{}},
         false},
        {"push and pop restore report size and id",
         "a1 01 85 01 75 08 95 01 a4 85 02 75 10 81 02 b4 81 02 c0",
         {{{1, 2}, {2, 3}}},
         true},
        {"long items are skipped", "a1 01 fe 02 00 81 02 75 08 95 01 81 02 c0", {{{0, 2}}}, false},
        {"items outside an application collection are not counted",
         "75 08 95 04 81 02 a1 00 81 02 c0 a1 01 95 01 81 02 c0",
         {{{0, 2}}},
         false},
        // The report id is global state: the second collection's items, with no id of their
        // own, still go to report 2, and each collection counts only its own items.
        {"a report id shared by two collections",
         "a1 01 85 02 75 08 95 03 81 02 c0 a1 01 95 01 81 02 c0",
         {{{2, 4}}, {{2, 2}}},
         true},
    };
    // In "long items are skipped", the bytes 81 02 are the long item's two data bytes, so only the
    // later one-byte input counts. In "outside an application collection", the four bytes before
    // any collection and the input inside the Physical collection add nothing, and no collection
    // is listed for the Physical one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = ParseOk(HexBytes(c.hex));
        ASSERT_EQ(info.collections.size(), c.inputs.size());
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            EXPECT_EQ(info.collections[i].input, c.inputs[i]);
            EXPECT_EQ(info.collections[i].usesReportIds, c.usesIds);
        }
    }
}

}  // namespace
}  // namespace z472
