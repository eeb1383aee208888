// The launch key: what a launch-slot path turns into, and that the started program gets the
// path literally, with no shell in between.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf16.h"
#include "platform/program_launcher.h"
#include "platform_test_util.h"
#include "test_util.h"
// Xlib comes with it: after every Qt header.
#include "host_test_util.h"

namespace z472::test {
namespace {

namespace fs = std::filesystem;

// A folder and program name a shell would take apart in every possible way.
const std::string kNastyFolder =
    "dir with spaces; echo $(touch INJ1) `touch INJ2` && touch INJ3 | 'sq' \"dq\"\nsecond line";
const std::string kNastyProgram = "prog;$(touch INJ4)&&touch INJ5 'x";

void MakeFile(const std::string& path, const std::string& text, fs::perms perms) {
    WriteText(path, text);
    fs::permissions(path, perms);
}

void CopyProbe(const std::string& to) {
    fs::copy_file(Z472_LAUNCH_PROBE, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all);
}

// What the probe recorded: argc, argv[0..], working folder (NUL-separated).
std::vector<std::string> ProbeRecord(const std::string& path) {
    std::vector<std::string> fields;
    const std::string text = ReadText(path);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// No file made by a shell that interpreted the path, here or in the test's folder.
void ExpectNoInjection(const std::string& folder) {
    for (const char* name : {"INJ1", "INJ2", "INJ3", "INJ4", "INJ5"}) {
        EXPECT_FALSE(fs::exists(fs::path(folder) / name)) << name;
        EXPECT_FALSE(fs::exists(fs::current_path() / name)) << name;
        EXPECT_FALSE(fs::exists(fs::path(folder) / kNastyFolder / name)) << name;
    }
}

TEST(LaunchPlanTest, EachKindOfPathIsDecidedBeforeAnythingStarts) {
    TempDir dir;
    const std::string root = dir.file("");
    MakeFile(dir.file("program"), "#!/bin/sh\n", fs::perms::owner_all);
    MakeFile(dir.file("notes.txt"), "text", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("program"), dir.file("link to program"));

    using Kind = LaunchPlan::Kind;
    struct Case {
        std::string path;
        Kind kind;
        std::string program;     // for kExecute and kOpenWithDefaultHandler
        std::string workFolder;  // for kExecute
        std::string why;         // part of the reason for kRefuse
    };
    const std::string folder = fs::path(dir.file("x")).parent_path().string();
    const Case cases[] = {
        {dir.file("program"), Kind::kExecute, dir.file("program"), folder, ""},
        {dir.file("link to program"), Kind::kExecute, dir.file("link to program"), folder, ""},
        {dir.file("notes.txt"), Kind::kOpenWithDefaultHandler, "xdg-open", "", ""},
        // A folder is executable but not a program: the file manager opens it.
        {dir.file("folder"), Kind::kOpenWithDefaultHandler, "xdg-open", "", ""},
        {dir.file("missing"), Kind::kRefuse, "", "", "does not exist"},
        {"", Kind::kRefuse, "", "", "no program is set"},
        {"program", Kind::kRefuse, "", "", "not an absolute path"},
        {"C:\\Games\\game.exe", Kind::kRefuse, "", "", "Windows path"},
        {"\\\\server\\share\\tool.exe", Kind::kRefuse, "", "", "Windows path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const LaunchPlan plan = PlanLaunch(Utf8ToUtf16(c.path));
        EXPECT_EQ(plan.kind, c.kind);
        if (c.kind == Kind::kRefuse) {
            EXPECT_NE(plan.why.find(c.why), std::string::npos) << plan.why;
            continue;
        }
        EXPECT_EQ(plan.program, c.program);
        EXPECT_EQ(plan.workingFolder, c.workFolder);
        if (c.kind == Kind::kOpenWithDefaultHandler)
            EXPECT_EQ(plan.arguments, std::vector<std::string>{c.path});
        else
            EXPECT_TRUE(plan.arguments.empty());
    }
    // A NUL inside the path (a damaged profile) is refused rather than cut short.
    const std::u16string withNul = Utf8ToUtf16(dir.file("program")) + u'\0' + u"x";
    EXPECT_EQ(PlanLaunch(withNul).kind, Kind::kRefuse);
}

TEST(ProgramLauncherTest, AnExecutableStartsDirectlyWithThePathLiterally) {
    TempDir dir;
    const std::string folder = dir.file(kNastyFolder);
    fs::create_directory(folder);
    const std::string program = folder + "/" + kNastyProgram;
    CopyProbe(program);
    ScopedEnv out("Z472_PROBE_OUT", dir.file("probe.out").c_str());

    std::string why;
    ASSERT_TRUE(CreateProgramLauncher()->launch(Utf8ToUtf16(program), &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.file("probe.out")); }));
    const auto record = ProbeRecord(dir.file("probe.out"));
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "1");                             // no arguments
    EXPECT_EQ(record[1], program);                         // argv[0]: the path, byte for byte
    EXPECT_EQ(record[2], fs::canonical(folder).string());  // started in its own folder
    ExpectNoInjection(dir.file(""));
}

TEST(ProgramLauncherTest, OtherFilesGoToTheDefaultHandlerAsItsOnlyArgument) {
    TempDir dir;
    fs::create_directory(dir.file("bin"));
    CopyProbe(dir.file("bin/xdg-open"));  // a real program standing in for the desktop's
    ScopedEnv path("PATH", dir.file("bin").c_str());
    ScopedEnv out("Z472_PROBE_OUT", dir.file("probe.out").c_str());

    const std::string folder = dir.file(kNastyFolder);
    fs::create_directory(folder);
    const std::string document = folder + "/" + kNastyProgram + ".txt";
    MakeFile(document, "not a program", fs::perms::owner_read | fs::perms::owner_write);

    std::string why;
    ASSERT_TRUE(CreateProgramLauncher()->launch(Utf8ToUtf16(document), &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.file("probe.out")); }));
    const auto record = ProbeRecord(dir.file("probe.out"));
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0], "2");
    EXPECT_EQ(record[1], dir.file("bin/xdg-open"));
    EXPECT_EQ(record[2], document);
    ExpectNoInjection(dir.file(""));
}

TEST(ProgramLauncherTest, WhatCannotBeStartedIsReported) {
    TempDir dir;
    MakeFile(dir.file("notes.txt"), "text", fs::perms::owner_read | fs::perms::owner_write);
    // Marked executable, but no program the system can run (no #! line, no ELF header).
    MakeFile(dir.file("not really a program"), "touch INJ1\n", fs::perms::owner_all);
    fs::create_directory(dir.file("empty bin"));
    ScopedEnv path("PATH", dir.file("empty bin").c_str());
    const auto launcher = CreateProgramLauncher();

    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {dir.file("missing program"), "does not exist"},
        {"C:\\Program Files\\Game\\game.exe", "Windows path"},
        {dir.file("notes.txt"), "xdg-open is not installed"},
        {dir.file("not really a program"), "cannot start"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(launcher->launch(Utf8ToUtf16(c.path), &why)) << c.path;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
    }
    ExpectNoInjection(dir.file(""));
}

}  // namespace
}  // namespace z472::test
