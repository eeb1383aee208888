// Firmware files: the name rule, the Intel HEX parser, the image header and the checks that
// run before anything is flashed.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/firmware_header.h"
#include "core/firmware_image.h"
#include "core/firmware_name.h"
#include "core/intel_hex.h"
#include "test_util.h"

namespace z472 {
namespace {

// Z472_TEST_DATA is supplied by the build and points at the folder of fixture files.
const std::string kFixtureDir = std::string(Z472_TEST_DATA) + "/firmware/";
// The name's last two fields, 0012 and FC4D, are what kFixtureVersion and kFixtureSum repeat, so
// the fixture passes the name checks.
const std::string kFixtureHexName = "QV-4172-TR3391B-240101-TEST.00-0012-FC4D.hex";
constexpr int kFixtureVersion = 0x0012;
constexpr std::uint16_t kFixtureSum = 0xFC4D;

// Returns the fixture text as stored, so its CRLF line ends reach the loader tests.
std::string FixtureHex() {
    return test::ReadText(kFixtureDir + kFixtureHexName);
}
std::vector<std::uint8_t> FixtureBin() {
    return test::ReadAll(kFixtureDir + "test-image.bin");
}

// ---------------------------------------------------------------------------------------------
// Name rule

struct NameCase {
    const char* name;
    bool ok;
    // -1 in version or sum means the field was not read; a rejected name leaves both at -1.
    int version;
    int sum;
    bool sameAsGlibc;  // glibc's sscanf gives the same result
};

// Each row gives a path, whether the name rule accepts it, and the version and sum it yields; the
// last column says whether the sscanf cross-check below must agree.
const NameCase kNameCases[] = {
    // The maker's names, in every case of the extension and behind folders.
    {"QV-4172-TR3391B-200821-1.00-0005-288A.hex", true, 0x0005, 0x288A, true},
    {"QV-4172-TR3391B-200821-1.00-0005-288A.HEX", true, 0x0005, 0x288A, true},
    {"QV-4172-TR3391B-200821-1.00-0005-288A.Hex", true, 0x0005, 0x288A, true},
    {"/home/u/fw/QV-4172-TR3391B-200821-1.00-0099-ffff.hex", true, 0x0099, 0xFFFF, true},
    // "anything" may hold dashes, it ends at the first dot.
    {"QV-4172-TR3391B-200821-beta-2.xy-0012-0001.hex", true, 0x0012, 0x0001, true},
    // What %04x accepts besides four digits: fewer digits, white space, a 0x prefix.
    {"QV-4172-TR3391B-200821-1.00-5-A.hex", true, 0x0005, 0x000A, true},
    {"QV-4172-TR3391B-200821-1.00- 5-  288A.hex", true, 0x0005, 0x288A, true},
    {"QV-4172-TR3391B-200821-1.00-0x5-0X2a.hex", true, 0x0005, 0x002A, true},
    {"QV-4172-TR3391B-200821-1.00-0x-1.hex", true, 0, 1, true},
    // More than four digits: the version takes four, the sum is not read.
    {"QV-4172-TR3391B-200821-1.00-00051-288A.hex", true, 0x0005, -1, true},
    {"QV-4172-TR3391B-200821-1.00-0x12345-1.hex", true, 0x0012, -1, true},
    // The name ends after the version, or the sum is not hexadecimal: version only.
    {"QV-4172-TR3391B-200821-1.00-0012.hex", true, 0x0012, -1, true},
    {"QV-4172-TR3391B-200821-1.00-0012-.hex", true, 0x0012, -1, true},
    {"QV-4172-TR3391B-200821-1.00-0012-xyz.hex", true, 0x0012, -1, true},
    {"QV-4172-TR3391B-200821-1.00-00G5-288A.hex", true, 0x0000, -1, true},
    // Rejected.
    {"QV-4172-TR3391B-200821-1.00-0005-288A.bin", false, -1, -1, true},
    {"QV-4172-TR3391B-200821-1.00-0005-288Ahex", false, -1, -1, true},
    {".hex", false, -1, -1, true},
    {"hex", false, -1, -1, true},
    {"qv-4172-tr3391b-200821-1.00-0005-288A.hex", false, -1, -1, true},
    {"QV-4172-TR3391C-200821-1.00-0005-288A.hex", false, -1, -1, true},
    {"QV-4172-TR3391B--1.00-0005-288A.hex", false, -1, -1, true},       // empty date
    {"QV-4172-TR3391B-200821-.00-0005-288A.hex", false, -1, -1, true},  // empty "anything"
    {"QV-4172-TR3391B-200821-1.-0005-288A.hex", false, -1, -1, true},   // empty two characters
    {"QV-4172-TR3391B-200821-100-0005-288A.hex", false, -1, -1, true},  // no dot before them
    {"QV-4172-TR3391B-200821-1.00-G005-288A.hex", false, -1, -1, true},
    {"QV-4172-TR3391B-200821-1.00-0005-288A.hex/", false, -1, -1, true},  // a folder
    {"QV-4172-TR3391B-200821-1.00-.hex", false, -1, -1, true},
    // Signs: sscanf would read "-5" as the version -5; a version is never signed.
    {"QV-4172-TR3391B-200821-1.00--5-288A.hex", false, -1, -1, false},
    {"QV-4172-TR3391B-200821-1.00-+5-288A.hex", false, -1, -1, false},
    {"QV-4172-TR3391B-200821-1.00-0005--1.hex", true, 0x0005, -1, false},
};

TEST(FirmwareName, ReadsVersionAndSumAsTheNamePatternDoes) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        // Start values other than -1 show that the parser writes both outputs on every call,
        // including failures, which set them to -1.
        int version = 123, sum = 456;
        std::string why;
        EXPECT_EQ(ParseFirmwareFileName(c.name, version, sum, &why), c.ok);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(sum, c.sum);
        // A reason is produced exactly when the name is rejected.
        EXPECT_EQ(why.empty(), c.ok) << why;

        // The Windows program ran the same pattern through sscanf on the name without its
        // folders and extension letters; glibc's sscanf agrees except where a sign appears.
        const std::string_view file = FileNamePart(c.name);
        // Rows marked as differing from glibc are skipped, as are names too short to lose three
        // characters.
        if (!c.sameAsGlibc || file.size() < 3) continue;
        // Cuts off the three extension letters but keeps the dot, so the pattern's final '.' has
        // something to match: ...-0005-288A.hex becomes ...-0005-288A.
        const std::string cut(file.substr(0, file.size() - 3));
        int gVersion = -1, gSum = -1;
        // The pattern skips the date up to '-', the free text up to '.', the two characters up to
        // '-', then reads up to four hex digits each for version and sum; n counts assigned
        // fields, so a name with only a version gives n = 1.
        const int n = std::sscanf(cut.c_str(), "QV-4172-TR3391B-%*[^-]-%*[^.].%*[^-]-%04x-%04x.",
                                  &gVersion, &gSum);
        const bool extensionOk = HasHexExtension(file);
        // The parser succeeds exactly when the extension is right and sscanf assigned at least the
        // version.
        EXPECT_EQ(extensionOk && n >= 1, c.ok);
        if (extensionOk) {
            EXPECT_EQ(gVersion, c.version);
            EXPECT_EQ(gSum, c.sum);
        }
    }
}

TEST(FirmwareName, NameWithNulIsRejected) {
    int version = 0, sum = 0;
    // The explicit length of 42 keeps the NUL and everything after it inside the string; the
    // parser refuses it, sets version to -1 and mentions NUL in the reason.
    const std::string name("QV-4172-TR3391B-200821-1.00-0005\0-288A.hex", 42);
    std::string why;
    EXPECT_FALSE(ParseFirmwareFileName(name, version, sum, &why));
    EXPECT_EQ(version, -1);
    EXPECT_NE(why.find("NUL"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Intel HEX

// One valid record line.
std::string Rec(unsigned address, unsigned type, const std::vector<std::uint8_t>& data) {
    // The count byte, the address high and low bytes and the record type come first, then the
    // data. The checksum added below is the two's complement of their sum, so all bytes of a
    // record add to zero modulo 256.
    std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    // For kEof the bytes 00 00 00 01 add to 1, and -1 & 0xFF is 0xFF, the final byte of
    // ":00000001FF".
    bytes.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
    std::string line = ":";
    char buf[3];
    for (auto b : bytes) {
        // Two upper-case digits per byte; the three-byte buffer holds them and the terminating
        // NUL.
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
    }
    return line;
}

// Bytes given in full, checksum added: for records whose count byte lies.
std::string RawRec(std::vector<std::uint8_t> bytes) {
    // Unlike Rec, the count byte comes from the caller, so it can disagree with the number of data
    // bytes while the checksum still matches.
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
    std::string line = ":";
    char buf[3];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
    }
    return line;
}

const std::string kEof = ":00000001FF";

// The fixture hex file and the fixture binary describe the same 1000 bytes at 0x8000; every other
// address must hold 0xFF, the erased value.
TEST(IntelHex, ObjcopyFileLoadsTheBinaryByteForByte) {
    const std::vector<std::uint8_t> bin = FixtureBin();
    ASSERT_EQ(bin.size(), 1000u);
    const std::string crlf = FixtureHex();
    ASSERT_NE(crlf.find("\r\n"), std::string::npos) << "objcopy writes CRLF";
    // Strips every carriage return to make an LF-only copy, so both line-end styles are loaded and
    // compared.
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;

    for (const std::string& text : {crlf, lf}) {
        FlashImage image;
        std::uint16_t sum = 0;
        HexLoadInfo info;
        std::string why;
        ASSERT_TRUE(ParseHexText(text, image, sum, &info, &why)) << why;
        for (std::size_t a = 0; a < FlashImage::kSize; ++a) {
            const bool inBin = a >= 0x8000 && a < 0x8000 + bin.size();
            ASSERT_EQ(image.bytes[a], inBin ? bin[a - 0x8000] : 0xFF) << "address " << a;
        }
        EXPECT_EQ(sum, kFixtureSum);
        EXPECT_EQ(info.dataBytes, 1000u);
        EXPECT_EQ(info.lowAddress, 0x8000u);
        // endAddress is one past the last loaded byte, 0x8000 + 1000, while lowAddress is the
        // first.
        EXPECT_EQ(info.endAddress, 0x8000u + 1000);
        EXPECT_EQ(info.lines, 65u);
    }
}

struct BadHexCase {
    const char* what;
    std::vector<std::string> lines;
    const char* reason;  // exact
};

// A record needs at least five bytes (count, two address bytes, type, checksum), so ":" and
// ":00000000" are too short. With 255 data bytes a record is 1 + 2 × 260 = 521 characters, so a
// 601-character line cannot be one. 0xFFF8 plus 16 bytes reaches 0x10008, past the image, and an
// extended linear address of 0x0001 places data at 0x10000 and above.
TEST(IntelHex, RejectsBadLinesWithLineAndReason) {
    // The bytes 04 80 00 00 01 02 03 04 add to 0x8E, so the checksum is 0x72 and the line is 19
    // characters long, which puts an appended space at column 20.
    const std::string good = Rec(0x8000, 0, {1, 2, 3, 4});
    // Columns count from 1 with the colon as column 1: in ":0480000001020G0471" the G is the 15th
    // character, and the control-character case replaces index 5, reported as column 6.
    // ":0100000041BF" sums to 0x42, whose complement is 0xBE, not 0xBF.
    const std::vector<BadHexCase> cases = {
        {"no colon", {good, good.substr(1), kEof}, "line 2: does not start with ':'"},
        {"empty line", {good, "", kEof}, "line 2: does not start with ':'"},
        {"leading space", {" " + good}, "line 1: does not start with ':'"},
        {"odd digit count",
         {good.substr(0, good.size() - 1)},
         "line 1: odd number of hexadecimal digits"},
        {"bad character",
         {":0480000001020G0471"},
         "line 1: 'G' at column 15 is not a hexadecimal digit"},
        {"trailing space", {good + " "}, "line 1: ' ' at column 20 is not a hexadecimal digit"},
        {"control character",
         {good.substr(0, 5) + '\x01' + good.substr(6)},
         "line 1: byte 0x01 at column 6 is not a hexadecimal digit"},
        {"wrong checksum", {good, ":0100000041BF"}, "line 2: checksum 0xBF expected 0xBE"},
        {"colon only",
         {":"},
         "line 1: record of 0 bytes, shorter than count, address, type and checksum"},
        {"four bytes",
         {":00000000"},
         "line 1: record of 4 bytes, shorter than count, address, type and checksum"},
        {"count too large",
         {RawRec({0x05, 0x80, 0x00, 0x00, 1, 2, 3, 4})},
         "line 1: count byte announces 5 data bytes, the record has 4"},
        {"count too small",
         {RawRec({0x03, 0x80, 0x00, 0x00, 1, 2, 3, 4})},
         "line 1: count byte announces 3 data bytes, the record has 4"},
        {"past 0xFFFF",
         {Rec(0xFFF8, 0, std::vector<std::uint8_t>(16, 0xAA))},
         "line 1: 16 data bytes at 0xFFF8 run past the 64 KiB image"},
        {"linear base",
         {Rec(0, 4, {0x00, 0x01}), good},
         "line 1: extended linear address 0x0001 moves data outside the 64 KiB image"},
        {"segment base",
         {good, Rec(0, 2, {0x08, 0x00}), good},
         "line 2: extended segment address 0x0800 moves data outside the 64 KiB image"},
        {"short extended record",
         {Rec(0, 4, {0x00})},
         "line 1: extended address record with 1 data bytes instead of 2"},
        {"nothing", {}, "no data records"},
        {"end of file only", {kEof}, "no data records"},
        {"empty data records", {Rec(0x8000, 0, {}), kEof}, "no data records"},
        {"longer than any record",
         {":" + std::string(600, '0')},
         "line 1: 601 characters, longer than any record"},
    };
    // Each case starts with one byte set to 0x12 and the sum at 0x5555. Afterwards the sum is
    // untouched, while every byte, including the one at 0x8000, is 0xFF, so a failed parse erases
    // the image rather than leaving it as it was.
    for (const BadHexCase& c : cases) {
        SCOPED_TRACE(c.what);
        FlashImage image;
        image.bytes[0x8000] = 0x12;
        std::uint16_t sum = 0x5555;
        std::string why;
        EXPECT_FALSE(ParseHex(image, c.lines, sum, nullptr, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(sum, 0x5555) << "no sum on failure";
        // A failed parse leaves nothing half-loaded behind.
        for (std::size_t a = 0; a < FlashImage::kSize; ++a) ASSERT_EQ(image.bytes[a], 0xFF);
    }
}

TEST(IntelHex, AcceptedRecordsAndWhereTheirDataGoes) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::pair<unsigned, std::uint8_t>> expect;  // address, byte
        std::size_t dataBytes;
    };
    // Types 3 and 5 and the unknown type 6 are passed over, so 0x10 stays erased, and a record
    // after the end-of-file record is still loaded. Where records overlap the later byte wins, yet
    // dataBytes is 3, not 4, so a rewritten address is not counted twice. 0xFFF0 plus 16 ends
    // exactly at 0x10000, and 255 is the largest count one byte can announce.
    const std::vector<Case> cases = {
        {"lower-case digits", {":0280000041aa93"}, {{0x8000, 0x41}, {0x8001, 0xAA}}, 2},
        {"zero extended addresses do not move data",
         {Rec(0, 4, {0, 0}), Rec(0, 2, {0, 0}), Rec(0x1234, 0, {7})},
         {{0x1234, 7}},
         1},
        {"start address and unknown record types are skipped",
         {Rec(0, 3, {0, 0, 0x80, 0}), Rec(0, 5, {0, 0, 0x80, 0}), Rec(0x10, 6, {9, 9}),
          Rec(0x20, 0, {1})},
         {{0x10, 0xFF}, {0x20, 1}},
         1},
        {"data after the end-of-file record still loads",
         {Rec(0, 0, {1}), kEof, Rec(1, 0, {2})},
         {{0, 1}, {1, 2}},
         2},
        {"a later record overwrites an earlier one",
         {Rec(0x100, 0, {1, 2, 3}), Rec(0x101, 0, {9})},
         {{0x100, 1}, {0x101, 9}, {0x102, 3}},
         3},
        {"the last byte of the image",
         {Rec(0xFFF0, 0, std::vector<std::uint8_t>(16, 0x5A))},
         {{0xFFEF, 0xFF}, {0xFFF0, 0x5A}, {0xFFFF, 0x5A}},
         16},
        {"255 data bytes in one record",
         {Rec(0, 0, std::vector<std::uint8_t>(255, 0))},
         {{0, 0}, {254, 0}, {255, 0xFF}},
         255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlashImage image;
        std::uint16_t sum = 0;
        HexLoadInfo info;
        std::string why;
        ASSERT_TRUE(ParseHex(image, c.lines, sum, &info, &why)) << why;
        for (const auto& [address, byte] : c.expect) EXPECT_EQ(image.bytes[address], byte);
        EXPECT_EQ(info.dataBytes, c.dataBytes);
        // The sum handed back is ImageSum of the loaded image, the value later compared with the
        // one in the file name.
        EXPECT_EQ(sum, ImageSum(image));
    }
}

// SplitHexLines drops every carriage return wherever it stands, so ":0\r1\r" yields ":01". It
// splits at '\n' and adds no empty line after a final newline, though an empty line between two
// newlines is kept.
TEST(IntelHex, LineSplittingDropsCarriageReturnsAndKeepsAnUnterminatedLastLine) {
    EXPECT_EQ(SplitHexLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitHexLines(":01\r\n:02\n:03"), (std::vector<std::string>{":01", ":02", ":03"}));
    EXPECT_EQ(SplitHexLines(":01\n"), (std::vector<std::string>{":01"}));
    EXPECT_EQ(SplitHexLines(":01\n\n"), (std::vector<std::string>{":01", ""}));
    EXPECT_EQ(SplitHexLines(":0\r1\r"), (std::vector<std::string>{":01"}));

    // Line numbers in reasons count the file's lines.
    FlashImage image;
    std::uint16_t sum = 0;
    std::string why;
    EXPECT_FALSE(ParseHexText(Rec(0, 0, {1}) + "\r\n" + kEof + "\r\n:0100000041BF\r\n", image, sum,
                              nullptr, &why));
    EXPECT_EQ(why, "line 3: checksum 0xBF expected 0xBE");
}

// ---------------------------------------------------------------------------------------------
// Image header

// A synthetic firmware image (test data, not firmware): header at 0x8000 naming the keyboard
// and `version`, a byte pattern up to `end`, and the header sum over it.
FlashImage MakeTestImage(std::uint16_t version, std::uint16_t end = 0x8400) {
    // Bytes from kFirmwareStart up to end inclusive get the pattern a*7+3. The end address, magic,
    // image name, its NUL, the byte 2, the version text and its NUL are then written over the
    // start. The sum is written last, over the finished contents up to end.
    FlashImage image;
    for (std::uint32_t a = kFirmwareStart; a <= end; ++a)
        image.bytes[a] = static_cast<std::uint8_t>(a * 7 + 3);
    PutU16(&image.bytes[kHeaderEndAddress], end);
    std::copy(kHeaderMagic.begin(), kHeaderMagic.end(), image.bytes.begin() + kHeaderMagicAddress);
    std::uint32_t p = kHeaderNameAddress;
    for (char c : kFirmwareImageName) image.bytes[p++] = static_cast<std::uint8_t>(c);
    image.bytes[p++] = 0;
    image.bytes[p++] = 2;
    for (char c : HeaderVersionText(version)) image.bytes[p++] = static_cast<std::uint8_t>(c);
    image.bytes[p++] = 0;
    PutU32(&image.bytes[kHeaderSumAddress], HeaderSum(image, end));
    return image;
}

// Recomputes the header sum after a case edits covered bytes, so the check can only object to the
// field under test, as in the end-address cases.
void ResealHeader(FlashImage& image) {
    PutU32(&image.bytes[kHeaderSumAddress], HeaderSum(image, HeaderEndAddress(image)));
}

// The address just past the image name, where its NUL must be; the byte 2 follows, and the version
// text starts two bytes after the name.
constexpr std::uint32_t kTestNameEnd = kHeaderNameAddress + kFirmwareImageName.size();
constexpr std::uint32_t kTestVersionAddress = kTestNameEnd + 2;

TEST(FirmwareHeader, VersionTextIsOneCharacterPerNibble) {
    EXPECT_EQ(HeaderVersionText(0x0005), "00.05");
    EXPECT_EQ(HeaderVersionText(0x0099), "00.99");
    EXPECT_EQ(HeaderVersionText(0x1234), "12.34");
    EXPECT_EQ(HeaderVersionText(0x001A), "00.1:");  // the character after '9', not 'A'
    EXPECT_EQ(HeaderVersionText(0xFFFF), "??.??");
}

// Each case edits a valid version-0x12 image and expects either success or a reason starting with
// the given text. A version outside 0..0xFFFF gets its own reason, and the end address must lie in
// 0x8001..0xF3FF with both limits accepted. The sum covers bytes up to and including the end
// address 0x8400, so changing 0x8400 fails while 0x8401 does not.
TEST(FirmwareHeader, ChecksEveryField) {
    struct Case {
        const char* what;
        std::function<void(FlashImage&)> change;
        int version;
        const char* reason;  // empty: the header passes; else the start of the reason
    };
    const std::vector<Case> cases = {
        {"valid", [](FlashImage&) {}, 0x12, ""},
        {"version from the name differs", [](FlashImage&) {}, 0x13,
         "header: version text is \"00.12\", expected \"00.13\""},
        {"no version in the name", [](FlashImage&) {}, -1,
         "header: version -1 is not a 16-bit number"},
        {"version above 16 bits", [](FlashImage&) {}, 0x10012,
         "header: version 65554 is not a 16-bit number"},
        {"magic", [](FlashImage& i) { i.bytes[0x802A] = 0x02; }, 0x12,
         "header: magic at 0x8026 is 80 08 08 80 02, expected 80 08 08 80 01"},
        {"image name", [](FlashImage& i) { i.bytes[kTestNameEnd - 1] = 'C'; }, 0x12,
         "header: image name is \"QV-4172-TR3391C\", expected \"QV-4172-TR3391B\""},
        {"image name without its NUL", [](FlashImage& i) { i.bytes[kTestNameEnd] = 'X'; }, 0x12,
         "header: image name is \"QV-4172-TR3391BX\\x02"},
        {"byte after the name", [](FlashImage& i) { i.bytes[kTestNameEnd + 1] = 3; }, 0x12,
         "header: byte 0x03 after the image name, expected 0x02"},
        {"byte after the version text",
         [](FlashImage& i) { i.bytes[kTestVersionAddress + kVersionTextSize] = ' '; }, 0x12,
         "header: byte 0x20 after the version text, expected 0x00"},
        {"end 0x8000", [](FlashImage& i) { PutU16(&i.bytes[kHeaderEndAddress], 0x8000); }, 0x12,
         "header: end address 0x8000 outside 0x8001..0xF3FF"},
        {"end 0xF400",
         [](FlashImage& i) {
             PutU16(&i.bytes[kHeaderEndAddress], 0xF400);
             ResealHeader(i);
         },
         0x12, "header: end address 0xF400 outside 0x8001..0xF3FF"},
        {"end 0xF3FF",
         [](FlashImage& i) {
             PutU16(&i.bytes[kHeaderEndAddress], 0xF3FF);
             ResealHeader(i);
         },
         0x12, ""},
        {"end 0x8001",
         [](FlashImage& i) {
             PutU16(&i.bytes[kHeaderEndAddress], 0x8001);
             ResealHeader(i);
         },
         0x12, ""},
        {"a byte under the sum changed", [](FlashImage& i) { i.bytes[0x8400] ^= 1; }, 0x12,
         "header: sum 0x"},
        {"a byte after the end does not count", [](FlashImage& i) { i.bytes[0x8401] = 0; }, 0x12,
         ""},
        {"the sum field itself does not count",
         [](FlashImage& i) { PutU32(&i.bytes[0x8000], GetU32(&i.bytes[0x8000]) + 1); }, 0x12,
         "header: sum 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh image, so edits never carry over between cases.
        FlashImage image = MakeTestImage(0x12);
        c.change(image);
        std::string why;
        const bool ok = CheckImageHeader(image, kFirmwareImageName, c.version, &why);
        EXPECT_EQ(ok, std::string(c.reason).empty());
        // rfind(reason, 0) == 0 tests that why starts with the expected text; an empty expected
        // text always matches, so valid cases rest on ok alone.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    }
}

TEST(FirmwareHeader, HexDigitVersionMatchesOnlyTheFirmwareBuildsText) {
    const FlashImage image = MakeTestImage(0x001A);  // header text "00.1:"
    EXPECT_TRUE(CheckImageHeader(image, kFirmwareImageName, 0x001A));
    // 0x0010 would need the text "00.10", which differs from "00.1:" in its last character.
    EXPECT_FALSE(CheckImageHeader(image, kFirmwareImageName, 0x0010));
}

TEST(FirmwareHeader, TheFixtureBinaryPassesTheHeaderCheck) {
    const std::vector<std::uint8_t> bin = FixtureBin();
    FlashImage image;
    // Placing the fixture binary at kFirmwareStart gives the image the hex file loads to, so the
    // header end address is 0x8000 + 999 and the whole-image sum equals the one in the fixture
    // name.
    std::copy(bin.begin(), bin.end(), image.bytes.begin() + kFirmwareStart);
    std::string why;
    EXPECT_TRUE(CheckImageHeader(image, kFirmwareImageName, kFixtureVersion, &why)) << why;
    EXPECT_EQ(HeaderEndAddress(image), 0x8000 + bin.size() - 1);
    EXPECT_EQ(ImageSum(image), kFixtureSum);
}

// ---------------------------------------------------------------------------------------------
// Loading and the checks before flashing

TEST(LoadFlashImage, ReportsTrueOnFailureAsTheKeyboardProgramDid) {
    test::TempDir dir;
    const std::string hexPath = dir.file("fw.Hex");
    test::WriteText(hexPath, FixtureHex());

    FlashImage image;
    std::uint16_t sum = 0;
    std::string why;
    // LoadFlashImage returns false on success, so this false means the fixture loaded, and sum
    // then holds the fixture's image sum.
    EXPECT_FALSE(LoadFlashImage(hexPath, nullptr, 0, image, sum, nullptr, &why)) << why;
    EXPECT_EQ(sum, kFixtureSum);

    struct Case {
        std::string path;
        const char* reason;  // a part of the reason
    };
    const std::string big = dir.file("big.hex");
    // One byte over kMaxHexFileBytes, which the reason reports as 1 MiB.
    test::WriteText(big, std::string(kMaxHexFileBytes + 1, '0'));
    const std::string bad = dir.file("bad.HEX");
    test::WriteText(bad, Rec(0, 0, {1}) + "\n:0100000041BF\n");
    // fw.bin and fwhex hold valid hex text, so only their names make them fail.
    test::WriteText(dir.file("fw.bin"), FixtureHex());
    test::WriteText(dir.file("fwhex"), FixtureHex());
    for (const Case& c :
         {Case{dir.file("fw.bin"), "name does not end in .hex"},
          Case{dir.file("fwhex"), "name does not end in .hex"},
          Case{dir.file("missing.hex"), "no such file"},
          Case{dir.folder() + "sub.hex", "not a regular file"}, Case{big, "larger than 1 MiB"},
          Case{bad, "line 2: checksum 0xBF expected 0xBE"}}) {
        SCOPED_TRACE(c.path);
        // The folder is created only when its case comes up, so that path is a directory when
        // LoadFlashImage opens it.
        if (c.path.ends_with("sub.hex")) std::filesystem::create_directory(c.path);
        // Setting byte 0 before each attempt shows that a failed load leaves the image erased to
        // 0xFF.
        image.bytes[0] = 0;
        why.clear();
        EXPECT_TRUE(LoadFlashImage(c.path, nullptr, 0, image, sum, nullptr, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(image.bytes[0], 0xFF) << "left erased";
    }
}

// Built-in bytes are copied from address 0 for lengths 1 to 0xFFFF; endAddress equals the length,
// the byte at length − 1 holds data, and address 0xFFFF stays erased. ASSERT_FALSE expects success
// here.
TEST(LoadFlashImage, EmbeddedImageGoesToAddressZero) {
    std::vector<std::uint8_t> data(0xFFFF, 0x11);
    for (std::size_t length : {std::size_t{1}, std::size_t{59776}, std::size_t{0xFFFF}}) {
        FlashImage image;
        std::uint16_t sum = 0;
        HexLoadInfo info;
        ASSERT_FALSE(LoadFlashImage("x.hex", data.data(), length, image, sum, &info));
        EXPECT_EQ(image.bytes[length - 1], 0x11);
        EXPECT_EQ(image.bytes[0xFFFF], 0xFF);
        EXPECT_EQ(info.endAddress, length);
        EXPECT_EQ(sum, ImageSum(image));
    }
    FlashImage image;
    std::uint16_t sum = 0;
    std::string why;
    std::vector<std::uint8_t> full(0x10000, 0x11);
    // A length of 0 or 0x10000 is refused (true means failure), the latter with the range 1..65535
    // named in the reason.
    EXPECT_TRUE(LoadFlashImage("x.hex", full.data(), 0, image, sum, nullptr, &why));
    EXPECT_TRUE(LoadFlashImage("x.hex", full.data(), 0x10000, image, sum, nullptr, &why));
    EXPECT_EQ(why, "built-in image of 65536 bytes, expected 1..65535");
    // Built-in bytes are still refused when the given name does not end in .hex.
    EXPECT_TRUE(LoadFlashImage("x.bin", full.data(), 100, image, sum, nullptr, &why));
}

// Z472_HAS_BUILTIN_FIRMWARE is a build definition: with it the built-in image must pass the full
// CheckFirmware under its own file name, and without it BuiltInFirmwareImage must be empty.
TEST(LoadFlashImage, BuiltInFirmwareOnlyWhenOneWasHandedToTheBuild) {
#ifdef Z472_HAS_BUILTIN_FIRMWARE
    ASSERT_TRUE(BuiltInFirmwareImage().has_value());
    FlashImage image;
    FirmwareCheck found;
    std::string why;
    const BuiltInFirmware fw = *BuiltInFirmwareImage();
    EXPECT_TRUE(CheckFirmware(std::string(fw.fileName), fw.image.data(), fw.image.size(),
                              kFirmwareImageName, image, found, &why))
        << why;
#else
    EXPECT_FALSE(BuiltInFirmwareImage().has_value());
#endif
}

// Shifts the image sum to `target` by changing bytes below 0x8000, outside the firmware.
void TuneImageSum(std::vector<std::uint8_t>& data, std::uint16_t target) {
    FlashImage image;
    std::copy(data.begin(), data.end(), image.bytes.begin());
    // The shortfall is taken modulo 65536, so a target below the current sum is reached by
    // wrapping around; e.g. current 0x2880 and target 0x288A give 10, all added to data[0].
    unsigned missing = static_cast<std::uint16_t>(target - ImageSum(image));
    // Bytes are raised from address 0 upward, each at most to 0xFF, until the shortfall is used
    // up; the caller must leave enough room, which zeroed bytes below 0x8000 provide.
    for (std::size_t a = 0; missing > 0; ++a) {
        const unsigned room = 0xFFu - data[a];
        const unsigned add = missing < room ? missing : room;
        data[a] = static_cast<std::uint8_t>(data[a] + add);
        missing -= add;
    }
}

TEST(CheckFirmware, BuiltInStyleImageNeedsTheSumAndVersionOfItsName) {
    // A 59776-byte image loaded at address 0, as the keyboard program's built-in one.
    const std::string name = "QV-4172-TR3391B-200821-1.00-0005-288A.hex";
    // 59776 is 0xE980, so the data runs from 0 to 0xE97F, exactly the header end address given
    // here.
    const FlashImage firmware = MakeTestImage(0x0005, 0xE97F);
    std::vector<std::uint8_t> data(firmware.bytes.begin(), firmware.bytes.begin() + 59776);
    // Zeroing everything below 0x8000 keeps the header intact and gives TuneImageSum room to raise
    // bytes.
    std::fill(data.begin(), data.begin() + 0x8000, 0);
    data[0x7000] = 0x80;  // room to move the sum by one either way below
    TuneImageSum(data, 0x288A);

    FlashImage image;
    FirmwareCheck found;
    std::string why;
    EXPECT_TRUE(
        CheckFirmware(name, data.data(), data.size(), kFirmwareImageName, image, found, &why))
        << why;
    // found reports what the name supplied once every check passed: version 5 and sum 0x288A.
    EXPECT_EQ(found.version, 5);
    EXPECT_EQ(found.imageSum, 0x288A);

    std::vector<std::uint8_t> offByOne = data;
    // One more at 0x7000 moves the image sum to 0x288B while the header, which starts at 0x8000,
    // is untouched.
    offByOne[0x7000] += 1;
    EXPECT_FALSE(CheckFirmware(name, offByOne.data(), offByOne.size(), kFirmwareImageName, image,
                               found, &why));
    EXPECT_EQ(why, "image sum 0x288B does not match 0x288A in the name");

    // Header version 00.06 with the sum still right: the header check catches it.
    std::vector<std::uint8_t> otherVersion = data;
    // kTestVersionAddress + 4 is the last character of "00.05", so the text becomes "00.06", one
    // higher in byte value; taking one from 0x7000 brings the image sum back to 0x288A, so only
    // the header check can object.
    otherVersion[kTestVersionAddress + 4] = '6';
    otherVersion[0x7000] -= 1;
    EXPECT_FALSE(CheckFirmware(name, otherVersion.data(), otherVersion.size(), kFirmwareImageName,
                               image, found, &why));
    EXPECT_EQ(why.rfind("header: version text is \"00.06\", expected \"00.05\"", 0), 0u) << why;
}

// Each case breaks one thing and expects its reason. A name with a version but no sum passes the
// name parser yet is refused here because CheckFirmware needs the sum, and a damaged record fails
// at the hex parse even under a correct name.
TEST(CheckFirmware, FixtureFileAndItsFirstFailure) {
    test::TempDir dir;
    const std::string hex = FixtureHex();
    struct Case {
        std::string name;
        std::string text;
        const char* reason;  // empty: valid
    };
    std::string badSum = hex;
    badSum[badSum.find(":108040")] = ';';
    const std::vector<Case> cases = {
        {kFixtureHexName, hex, ""},
        {"QV-4172-TR3391B-240101-TEST.00-0012-FC4D.HEX", hex, ""},
        {"firmware.hex", hex, "name does not follow QV-4172-TR3391B-DATE-TEXT.XX-VVVV-SSSS.hex"},
        {"QV-4172-TR3391B-240101-TEST.00-0012-FC4E.hex", hex,
         "image sum 0xFC4D does not match 0xFC4E in the name"},
        {"QV-4172-TR3391B-240101-TEST.00-0012.hex", hex,
         "image sum 0xFC4D, but the name states no image sum"},
        {"QV-4172-TR3391B-240101-TEST.00-0013-FC4D.hex", hex,
         "header: version text is \"00.12\", expected \"00.13\" for the version in the name"},
        {kFixtureHexName, badSum, "line 5: does not start with ':'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        test::WriteText(path, c.text);
        FlashImage image;
        FirmwareCheck found;
        std::string why;
        // nullptr with length 0 makes CheckFirmware read the named file instead of built-in bytes.
        const bool ok = CheckFirmware(path, nullptr, 0, kFirmwareImageName, image, found, &why);
        EXPECT_EQ(ok, std::string(c.reason).empty());
        if (!ok) {
            // ends_with, because the reason may carry text in front of the expected part.
            EXPECT_TRUE(why.ends_with(c.reason)) << why;
        }
        // Removing the file keeps at most one fixture copy in the folder at a time, and lets the
        // later case reuse kFixtureHexName with other contents.
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace z472
