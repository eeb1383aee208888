/*
 * Checks the 11785-byte profile record byte for byte against offsets and sums worked out here,
 * independently of the code under test. The record holds a UTF-16LE name, a program path, four
 * 300-byte key records, launch programs and send strings, and four 256-byte action images that
 * each end in a block sum. A settings block and a colour matrix follow, each with its sum, then
 * the repeat values and a record checksum over every byte before it. Editing a key changes only
 * its key record, and RefreshDerivedParts must run before the images, block sums and record
 * checksum agree again. ParseProfileRecord accepts only the exact size with a matching record
 * checksum.
 */
#include "core/profile_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace z472 {
namespace {

using R = ProfileRecord;

// Sums computed here independently of the code under test: seed plus every byte, 16 bits.
std::uint16_t SumOf(std::uint16_t seed, const std::uint8_t* p, std::size_t n) {
    // The 32-bit accumulator is cut to its low 16 bits, so the sum wraps modulo 65536, as a stored
    // 16-bit sum does.
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<std::uint16_t>(s);
}

std::uint16_t StoredAt(const R& r, std::size_t offset) {
    // Sums are stored little-endian: the low byte at offset, the high byte at offset + 1.
    return static_cast<std::uint16_t>(r.bytes[offset] | (r.bytes[offset + 1] << 8));
}

void FixChecksum(std::vector<std::uint8_t>& bytes) {
    // Recomputes the record checksum over bytes 0..11782 and stores it at 11783..11784 whatever
    // the vector's length. A byte appended after it therefore leaves a record whose checksum is
    // right but whose size is wrong.
    const std::uint16_t sum = SumOf(0x8B90, bytes.data(), 11783);
    bytes[11783] = static_cast<std::uint8_t>(sum);
    bytes[11784] = static_cast<std::uint8_t>(sum >> 8);
}

std::vector<std::uint8_t> Bytes(const R& r) {
    return {r.bytes.begin(), r.bytes.end()};
}

TEST(DefaultProfile, IndexTwoByteForByte) {
    const R r = BuildDefaultProfile(2);
    // The record is its byte array with no padding, so sizeof also checks the record length.
    ASSERT_EQ(sizeof r, 11785u);

    // Name "PROFILE3" in UTF-16LE, zero after it.
    const char* name = "PROFILE3";
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(r.bytes[2 * i], static_cast<std::uint8_t>(name[i])) << i;
        EXPECT_EQ(r.bytes[2 * i + 1], 0) << i;
    }
    // Bytes 0..41 hold 21 UTF-16 units; after the eight letters, units 8..20 stay zero.
    for (std::size_t i = 16; i < 42; ++i) EXPECT_EQ(r.bytes[i], 0) << i;

    // Program field, macro headers, launch programs and send strings stay zero.
    for (std::size_t i = 42; i < 1084; ++i) ASSERT_EQ(r.bytes[i], 0) << i;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < 46; ++i) ASSERT_EQ(r.bytes[1084 + 300 * k + i], 0) << k;
    // 1084 + 4 × 300 = 2284; from there the launch programs and send strings run up to 10620,
    // where the action images start.
    for (std::size_t i = 2284; i < 10620; ++i) ASSERT_EQ(r.bytes[i], 0) << i;

    // Every key: the disabled-key action (class 7, label 77, mode 1, no words) in the key
    // record and in the action image, the image followed by its block sum.
    const std::uint8_t disabled[4] = {7, 77, 1, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t action = 1084 + 300 * k + 46;
        const std::size_t image = 10620 + 256 * k;
        EXPECT_EQ(std::memcmp(&r.bytes[action], disabled, 4), 0) << k;
        EXPECT_EQ(std::memcmp(&r.bytes[image], disabled, 4), 0) << k;
        // Bytes 4..253 of both the key action and its image are zero, so the image sum is only the
        // seed plus 7 + 77 + 1.
        for (std::size_t i = 4; i < 254; ++i) {
            ASSERT_EQ(r.bytes[action + i], 0) << k;
            ASSERT_EQ(r.bytes[image + i], 0) << k;
        }
        EXPECT_EQ(StoredAt(r, image + 254), 0x8032 + 7 + 77 + 1) << k;
    }

    // Settings block and its sum.
    const std::uint8_t settings[22] = {0x00, 0x00, 0x05, 0x00, 0x01, 0x08, 0x02, 0x00,
                                       0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x07, 0x01, 0x02, 0x01, 0x01};
    EXPECT_EQ(std::memcmp(&r.bytes[11644], settings, 22), 0);
    // The non-zero settings bytes add up to 5+1+8+2+3+7+1+2+1+1 = 31, so the stored sum is the
    // seed plus 31.
    EXPECT_EQ(StoredAt(r, 11666), 0x8032 + 31);

    // Colour matrix: colour 1 at the sixteen positions (row = code & 7, column = code >> 3,
    // byte row x 13 + column) of the factory layout, 0 elsewhere; sum after it.
    const std::vector<std::size_t> lit = {3,  27, 28, 29, 40, 41, 53, 54,
                                          55, 59, 66, 68, 69, 79, 82, 92};
    // Example: code 0x3C gives row 0x3C & 7 = 4 and column 0x3C >> 3 = 7, hence byte 4 × 13 + 7 =
    // 59, which is in the lit list.
    for (std::size_t i = 0; i < 104; ++i) {
        const bool on = std::find(lit.begin(), lit.end(), i) != lit.end();
        EXPECT_EQ(r.bytes[11668 + i], on ? 1 : 0) << "matrix byte " << i;
    }
    // Sixteen lit bytes of colour 1 add 16 to the seed.
    EXPECT_EQ(StoredAt(r, 11772), 0x8032 + 16);
    EXPECT_EQ(r.matrixColour(4, 7), 1);  // code 0x3C
    EXPECT_EQ(r.matrixColour(0, 0), 0);

    // Repeat delay 1, speed 31 (signed 32-bit), colour choice 0, record checksum.
    const std::uint8_t tail[9] = {1, 0, 0, 0, 31, 0, 0, 0, 0};
    // Delay and speed are 4-byte little-endian values at 11774 and 11778. The colour choice is
    // byte 11782, the last byte the record checksum covers.
    EXPECT_EQ(std::memcmp(&r.bytes[11774], tail, 9), 0);
    EXPECT_EQ(StoredAt(r, 11783), SumOf(0x8B90, r.bytes.data(), 11783));
}

TEST(DefaultProfile, ProfilesDifferOnlyInNameAndChecksum) {
    const R first = BuildDefaultProfile(0);
    const std::u16string names[5] = {u"PROFILE1", u"PROFILE2", u"PROFILE3", u"PROFILE4",
                                     u"PROFILE5"};
    for (int i = 0; i < 5; ++i) {
        const R r = BuildDefaultProfile(i);
        EXPECT_EQ(r.name(), names[i]);
        // From byte 42 up to the checksum all five records are identical; only the name and the
        // checksum over it differ.
        EXPECT_EQ(std::memcmp(&r.bytes[42], &first.bytes[42], 11783 - 42), 0) << i;
        EXPECT_TRUE(ParseProfileRecord(r.bytes, nullptr)) << i;
    }
}

TEST(DerivedParts, ActionImageFollowsKeyRecordOnlyAfterRefresh) {
    R r = BuildDefaultProfile(0);
    const R before = r;
    KeyAction copy;  // Ctrl+C: class 6, label 0x24, two words
    copy.setClass(kClassEditing);
    copy.setLabel(0x24);
    copy.setWordCount(2);
    copy.setWord(0, 0x0106);
    copy.setWord(1, 0x4106);
    // setKeyAction writes key 1's record only; brightness is settings byte 2, whose default is 5.
    r.setKeyAction(1, copy);
    r.setSetting(kSettingBrightness, 2);

    // Editing a key changes the key record only; the image, the sums and the record
    // checksum are stale until the derived parts are refreshed.
    EXPECT_EQ(r.keyAction(1), copy);
    EXPECT_EQ(r.actionImage(1), DisabledKeyAction());
    EXPECT_EQ(r.actionImageSum(1), before.actionImageSum(1));
    EXPECT_EQ(r.settingsSum(), before.settingsSum());
    // The parse fails because the stored record checksum no longer matches the edited bytes.
    EXPECT_FALSE(ParseProfileRecord(r.bytes, nullptr));

    RefreshDerivedParts(r);
    EXPECT_EQ(r.actionImage(1), copy);
    EXPECT_EQ(r.actionImageSum(1), SumOf(0x8032, copy.bytes.data(), 254));
    EXPECT_EQ(r.actionImage(0), DisabledKeyAction());
    // Brightness went from 5 to 2, so the settings sum drops by 3.
    EXPECT_EQ(r.settingsSum(), before.settingsSum() - 3);
    EXPECT_TRUE(CheckBlockSums(r).empty());
    EXPECT_TRUE(ParseProfileRecord(r.bytes, nullptr));
}

struct ValidationCase {
    const char* what;
    std::vector<std::uint8_t> (*make)();
    const char* reason;  // expected part of the reason, nullptr when valid
};

std::vector<std::uint8_t> Good() {
    return Bytes(BuildDefaultProfile(3));
}
std::vector<std::uint8_t> Flipped(std::size_t offset) {
    auto b = Good();
    b[offset] ^= 0x01;
    return b;
}

TEST(ParseProfileRecord, AcceptsOnlyExactSizeWithRightChecksum) {
    // The expected checksum is computed here and printed as 0x plus four hex digits, the form the
    // reason text is searched for; eight chars hold those six plus the NUL.
    const std::uint16_t good = SumOf(0x8B90, Good().data(), 11783);
    char goodHex[8];
    std::snprintf(goodHex, sizeof goodHex, "0x%04X", good);
    // Captureless lambdas convert to the plain function pointer the make field holds.
    const ValidationCase cases[] = {
        {"default record", Good, nullptr},
        {"one byte short",
         [] {
             auto b = Good();
             b.pop_back();
             return b;
         },
         "11784 bytes, expected 11785"},
        {"one byte more, checksum right over 0..11782",
         [] {
             auto b = Good();
             b.push_back(0);
             FixChecksum(b);
             return b;
         },
         "11786 bytes, expected 11785"},
        {"empty", [] { return std::vector<std::uint8_t>{}; }, "0 bytes"},
        {"name byte changed", [] { return Flipped(0); }, "record: checksum"},
        {"settings byte changed", [] { return Flipped(11644 + 2); }, "record: checksum"},
        {"last data byte changed", [] { return Flipped(11782); }, "record: checksum"},
        {"checksum low byte changed", [] { return Flipped(11783); }, "record: checksum"},
        {"checksum high byte changed", [] { return Flipped(11784); }, "record: checksum"},
        {"block sum wrong, record checksum right",
         [] {
             auto b = Good();
             // Inverting the settings block sum and then recomputing the record checksum shows
             // that the parse checks only size and record checksum; block sums are left to
             // CheckBlockSums.
             b[11666] ^= 0xFF;  // settings block sum
             FixChecksum(b);
             return b;
         },
         nullptr},
    };
    for (const auto& c : cases) {
        const auto bytes = c.make();
        std::string why;
        const auto record = ParseProfileRecord(bytes, &why);
        if (!c.reason) {
            ASSERT_TRUE(record) << c.what << ": " << why;
            // A valid parse hands back exactly the bytes it was given.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record->bytes.begin())) << c.what;
            continue;
        }
        EXPECT_FALSE(record) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // A checksum mismatch names the computed value as expected.
    std::string why;
    EXPECT_FALSE(ParseProfileRecord(Flipped(11783), &why));
    EXPECT_NE(why.find(std::string("expected ") + goodHex), std::string::npos) << why;
}

TEST(CheckBlockSums, NamesEachWrongBlock) {
    R r = BuildDefaultProfile(0);
    EXPECT_TRUE(CheckBlockSums(r).empty());
    // Breaks the stored settings sum itself, and separately a data byte inside image 3, so two
    // blocks fail; the settings problem is reported first.
    r.bytes[11644 + 22] ^= 1;           // settings sum
    r.bytes[10620 + 3 * 256 + 10] = 5;  // a byte inside action image 3
    const auto problems = CheckBlockSums(r);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("settings block"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("action image 3"), std::string::npos) << problems[1];
}

TEST(ProfileFields, TextsKeepTheirLastPositionZero) {
    R r;
    // 26 letters are cut to 20 units, and the 21st position (bytes 40 and 41) stays zero.
    r.setName(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(r.name(), u"ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(r.bytes[40], 0);
    EXPECT_EQ(r.bytes[41], 0);

    const std::u16string longPath(600, u'x');
    r.setProgram(longPath);
    // The program field holds 521 units with the last kept zero, so 600 characters become 520.
    EXPECT_EQ(r.program().size(), 520u);
    r.setLaunchProgram(3, u"/usr/bin/gimp");
    r.setSendString(0, u"h\u00e9llo");
    EXPECT_EQ(r.launchProgram(3), u"/usr/bin/gimp");
    EXPECT_EQ(r.sendString(0), u"h\u00e9llo");
    // Send string 0 starts at 6452 = 2284 + 4 × 1042; é (U+00E9) is its second unit, low byte
    // first.
    EXPECT_EQ(r.bytes[6452 + 2], 0xE9);  // UTF-16LE

    // Outside data with the last position filled still reads as at most 20 / 520 chars.
    std::memset(&r.bytes[0], 'A', 42);
    // Even with the final position overwritten, readers stop at 20 units for the name and 520 for
    // the 1042-byte fields.
    EXPECT_EQ(r.name().size(), 20u);
    std::memset(&r.bytes[2284], 'B', 1042);
    EXPECT_EQ(r.launchProgram(0).size(), 520u);

    // Slots and keys outside 0..3 are neither read nor written.
    const R copy = r;
    // All are out of range: slot 4, slot -1, key 4, row 8 and column 13 on the 8 × 13 matrix. The
    // record must still equal the copy afterwards.
    r.setLaunchProgram(4, u"x");
    r.setSendString(-1, u"x");
    r.setKeyAction(4, DisabledKeyAction());
    r.setMatrixColour(8, 0, 1);
    r.setMatrixColour(0, 13, 1);
    EXPECT_EQ(r, copy);
    EXPECT_TRUE(r.launchProgram(4).empty());
    EXPECT_EQ(r.matrixColour(-1, 0), 0);
}

TEST(ProfileFields, MatrixColourAboveEightIsStoredAsUnlit) {
    R r = BuildDefaultProfile(0);
    // (7, 12) is matrix byte 7 × 13 + 12 = 103, the last one; colour 8 is kept as given, while 9
    // reads back as unlit 0.
    r.setMatrixColour(7, 12, 8);
    EXPECT_EQ(r.matrixColour(7, 12), 8);
    EXPECT_EQ(r.bytes[11668 + 103], 8);
    r.setMatrixColour(7, 12, 9);
    EXPECT_EQ(r.matrixColour(7, 12), 0);
}

TEST(ProfileFields, KeyRecordKeepsHeaderAndAction) {
    R r = BuildDefaultProfile(0);
    MacroRecord m;
    m.setName(u"Combo");
    m.bytes[MacroRecord::kRepeatCount] = 3;
    KeyAction a;
    a.setClass(kClassMacro);
    a.setWordCount(1);
    a.setWord(0, 0x0004);
    m.setAction(a);
    // Key 2's 300-byte record starts at 1084 + 2 × 300 = 1684 and holds the macro header followed
    // by the action, so keyAction(2) sees the macro's action.
    r.setKeyRecord(2, m);
    EXPECT_EQ(r.keyRecord(2), m);
    EXPECT_EQ(r.keyAction(2), a);
    EXPECT_EQ(r.keyRecord(1).action(), DisabledKeyAction());
    EXPECT_EQ(std::memcmp(&r.bytes[1084 + 600], m.bytes.data(), 300), 0);
}

}  // namespace
}  // namespace z472
