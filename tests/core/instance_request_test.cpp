// What a start does about a running instance: the switches, the plan, the request bytes, and
// the lock file's process id and the kernel's lock table that vouch for it.
#include "core/instance_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/instance_lock.h"

namespace z472 {
namespace {

// Each argument must match a switch name exactly: case, a trailing space or a leading dash makes
// it unknown. Unknown and empty arguments are skipped, not rejected, and a repeated name such as
// the second "Beta" just sets its flag again.
TEST(StartSwitchesTest, ExactNamesOnly) {
    const StartSwitches none = ParseStartSwitches({"destroy", "Destroy ", "-Destroy", "HIDE", ""});
    EXPECT_FALSE(none.destroy || none.destroyDelete || none.hide || none.demo || none.beta);
    const StartSwitches all =
        ParseStartSwitches({"x", "Beta", "Demo", "Hide", "DestroyDelete", "Destroy", "Beta"});
    EXPECT_TRUE(all.destroy && all.destroyDelete && all.hide && all.demo && all.beta);
}

// The plan depends only on Destroy, on DestroyDelete together with Destroy, and on whether another
// instance runs. Hide, Demo and Beta do not change it.
TEST(PlanStartTest, WhatAStartDoes) {
    struct Case {
        std::vector<std::string> arguments;
        bool anotherRuns;
        StartPlan plan;
    };
    const Case cases[] = {
        {{}, false, StartPlan::RunProgram},
        {{}, true, StartPlan::SendShow},
        {{"Hide", "Demo", "Beta"}, false, StartPlan::RunProgram},
        {{"Hide", "Demo", "Beta"}, true, StartPlan::SendShow},
        {{"Destroy"}, true, StartPlan::SendClose},
        {{"Destroy"}, false, StartPlan::EndQuietly},
        {{"Destroy", "DestroyDelete"}, true, StartPlan::SendCloseAndDelete},
        {{"DestroyDelete", "Destroy"}, false, StartPlan::EndQuietly},
        // "DestroyDelete" alone is nothing: the program starts, or shows the running one.
        {{"DestroyDelete"}, false, StartPlan::RunProgram},
        {{"DestroyDelete"}, true, StartPlan::SendShow},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& a : c.arguments) name += a + " ";
        // Names each row by its arguments and situation, so a failing row can be found in the
        // table.
        SCOPED_TRACE(name + (c.anotherRuns ? "(another runs)" : "(alone)"));
        EXPECT_EQ(PlanStart(ParseStartSwitches(c.arguments), c.anotherRuns), c.plan);
    }
    // Only the three Send plans produce a request for the running instance. Running the program or
    // ending quietly sends nothing.
    EXPECT_EQ(RequestOfPlan(StartPlan::SendShow), InstanceRequest::Show);
    EXPECT_EQ(RequestOfPlan(StartPlan::SendClose), InstanceRequest::Close);
    EXPECT_EQ(RequestOfPlan(StartPlan::SendCloseAndDelete), InstanceRequest::CloseAndDelete);
    EXPECT_EQ(RequestOfPlan(StartPlan::RunProgram), std::nullopt);
    EXPECT_EQ(RequestOfPlan(StartPlan::EndQuietly), std::nullopt);
}

// Pins the exact eight-byte form of a Show request, then checks that every request survives a
// round trip through its bytes.
TEST(InstanceRequestTest, RecordsAndTheirChecks) {
    // message, code, marker, little-endian.
    const auto show = InstanceRequestRecord(InstanceRequest::Show).bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(show.begin(), show.end()),
              (std::vector<std::uint8_t>{0x71, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37, 0x32}));
    for (const InstanceRequest r :
         {InstanceRequest::Show, InstanceRequest::Close, InstanceRequest::CloseAndDelete})
        EXPECT_EQ(InstanceRequestRecord::Parse(InstanceRequestRecord(r).bytes()), r);

    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<InstanceRequest> request;
    };
    // Only a record of exactly eight bytes whose message byte, code and marker form a known
    // pairing is accepted. Code 2 is valid with message 0x6F but not with 0x71, and other message
    // bytes yield no request.
    const Case cases[] = {
        {{0x6F, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37, 0x32}, InstanceRequest::Close},
        {{0x6F, 0x04, 0x02, 0x4B, 0x7A, 0x34, 0x37, 0x32}, InstanceRequest::CloseAndDelete},
        {{0x71, 0x04, 0x02, 0x4B, 0x7A, 0x34, 0x37, 0x32}, std::nullopt},  // show + delete code
        {{0x6F, 0x04, 0x03, 0x4B, 0x7A, 0x34, 0x37, 0x32}, std::nullopt},  // unknown code
        {{0x70, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37, 0x32}, std::nullopt},  // profile switch
        {{0x72, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37, 0x32}, std::nullopt},  // host action
        {{0x71, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37, 0x33}, std::nullopt},  // marker
        {{0x71, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37}, std::nullopt},        // short
        {{0x71, 0x04, 0x01, 0x4B, 0x7A, 0x34, 0x37, 0x32, 0x00}, std::nullopt},  // long
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(InstanceRequestRecord::Parse(c.bytes), c.request);
    }
}

// The raw bytes a lock file would hold for this text.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(InstanceLockTest, TheProcessIdText) {
    EXPECT_EQ(InstanceLockText(1234), "1234\n");
    struct Case {
        std::string text;
        std::optional<int> pid;
    };
    // Accepted are plain decimal digits from 1 to 4194304 with at most one trailing newline. Zero,
    // a leading zero, signs, spaces, a second newline, non-digits, empty text, values above
    // 4194304, and a number too long for any integer type all give no process id.
    const Case cases[] = {
        {"1234\n", 1234},  {"1234", 1234}, {"1\n", 1},      {"4194304\n", 4194304},
        {"4194305\n", {}}, {"0\n", {}},    {"01234\n", {}}, {"-5\n", {}},
        {"+5\n", {}},      {" 5\n", {}},   {"5 \n", {}},    {"5\n\n", {}},
        {"12a4\n", {}},    {"", {}},       {"\n", {}},      {"99999999999999999999\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInstanceLockPid(Bytes(c.text)), c.pid);
    }
}

// Only the 1234 and 1800 rows count for inode 777. Rejected are the POSIX and OFDLCK rows, the
// "->" waiting row, the READ row, the non-numeric pid, the location without separate device and
// inode parts, the truncated last line and the garbage line. The 1800 row differs from 1234's only
// in its device.
TEST(InstanceLockTest, TheLockTableNamesTheHolder) {
    const std::string table =
        "1: POSIX  ADVISORY  WRITE 300 00:1a:777 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 1234 00:1a:777 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 1500 00:1a:777 0 EOF\n"
        "3: FLOCK  ADVISORY  READ 1600 00:1a:777 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 1700 103:02:7770 0 EOF\n"
        "5: OFDLCK ADVISORY  WRITE -1 00:1a:777 0 EOF\n"
        "6: FLOCK  ADVISORY  WRITE 1800 00:1b:777 0 EOF\n"
        "garbage\n"
        "7: FLOCK ADVISORY WRITE x 00:1a:777 0 EOF\n"
        "8: FLOCK ADVISORY WRITE 1900 777 0 EOF\n"
        "9: FLOCK  ADVISORY  WRITE 2000 00:1a:";
    // Only exclusive flocks held (not waited for) on that inode; the device is not compared
    // (some file systems report another device number to stat than the lock table shows).
    EXPECT_EQ(FlockWritersOfInode(table, 777), (std::vector<int>{1234, 1800}));
    // The inode is compared as a whole number, so 7770 matches only its own row and 777 does not
    // pick it up.
    EXPECT_EQ(FlockWritersOfInode(table, 7770), (std::vector<int>{1700}));
    EXPECT_TRUE(FlockWritersOfInode(table, 778).empty());
    // An empty table gives no holders.
    EXPECT_TRUE(FlockWritersOfInode("", 777).empty());
}

}  // namespace
}  // namespace z472
