// The built configurator as separate processes on the private desktop: a second start
// brings the running one to the front and ends, "Destroy" ends the running one (with
// "DestroyDelete" also its user files), and neither switch touches anything when nothing
// runs.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_desktop.h"
#include "e2e_program.h"
#include "test_util.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

constexpr char kTitle[] = "Brimvale Z472-PLT";
// Bounds on failures only: a passing wait ends as soon as its condition holds. A start
// that "ends at once" must end well inside the 10 s a close request may wait.
constexpr int kStartMs = 30000;
constexpr int kEndsAtOnceMs = 8000;

class InstanceE2eTest : public ::testing::Test {
protected:
    void SetUp() override { Z472_REQUIRE_DESKTOP(); }

    std::unique_ptr<Configurator> Run(const std::vector<std::string>& arguments,
                                      const std::string& logName,
                                      std::optional<EnvVars> env = std::nullopt) {
        auto run = std::make_unique<Configurator>(
            env ? *env : EnvVars{{"XDG_RUNTIME_DIR", runtime_.file("")}}, logs_.file(logName));
        std::string why;
        EXPECT_TRUE(run->start(arguments, &why)) << why;
        return run;
    }

    // The running configurator with the emulated keyboard, its window open and in front as
    // the window manager sees it (the program itself may still be waiting for it to come to
    // the front: a close and a show request that come then must not be lost).
    std::unique_ptr<Configurator> RunFirst(unsigned long* windowOut = nullptr) {
        auto first = Run({"--emulate", "--config-dir", config_.folder()}, "first.log");
        unsigned long window = 0;
        const bool shown = WaitUntil(
            [&] {
                window = x_.findClientWindow(first->pid(), kTitle);
                return window != 0 && x_.isViewable(window) && x_.activeWindow() == window;
            },
            kStartMs);
        EXPECT_TRUE(shown) << "the window of the first start did not open" << first->log();
        if (windowOut) *windowOut = window;
        return first;
    }

    std::vector<std::string> UserFiles() const { return FolderEntries(UserFolder()); }
    // With --emulate the program keeps its files in the configuration folder's emulated/.
    std::string UserFolder() const { return config_.folder() + "emulated"; }
    std::string UserFile(const std::string& name) const { return UserFolder() + "/" + name; }

    // User files a start reads but does not write, so that every kind is there to delete.
    void PutUserFiles() {
        ASSERT_TRUE(std::filesystem::create_directories(UserFolder()));
        test::WriteText(UserFile("config_main.ini"), "[Setting]\r\nLanguage=0\r\n");
        test::WriteText(UserFile("config_Z472.ini"),
                        "[Setting]\r\nActiveProfile=1\r\nActivePage=2\r\n");
        test::WriteText(UserFile("customDefineColor.txt"), "0000FF\r\n00FF00\r\n");
    }

    test::TempDir config_;
    test::TempDir runtime_;
    test::TempDir logs_;
    XSession x_;
};

TEST_F(InstanceE2eTest, ASecondStartBringsTheFirstToTheFrontAndEnds) {
    unsigned long window = 0;
    auto first = RunFirst(&window);
    ASSERT_NE(window, 0u);

    // Hidden to the tray as the window manager's close does, or as a client without EWMH
    // support asks; each time a second start brings it back.
    struct Hide {
        const char* how;
        std::function<void()> send;
    };
    const Hide hides[] = {
        {"_NET_CLOSE_WINDOW", [&] { x_.requestClose(window); }},
        {"WM_DELETE_WINDOW", [&] { x_.sendDeleteWindow(window); }},
    };
    for (const Hide& hide : hides) {
        SCOPED_TRACE(hide.how);
        hide.send();
        ASSERT_TRUE(WaitUntil([&] { return !x_.isViewable(window); }, kStartMs)) << first->log();
        ASSERT_TRUE(first->running()) << "closing the window ended the program" << first->log();

        auto second = Run({"--emulate", "--config-dir", config_.folder()}, "second.log");
        const std::optional<int> status = second->waitForExit(kEndsAtOnceMs);
        ASSERT_TRUE(status.has_value()) << "the second start did not end" << second->log();
        EXPECT_EQ(*status, 0) << second->log();
        EXPECT_TRUE(WaitUntil([&] { return x_.isViewable(window); }, kStartMs))
            << "the first window did not come back" << first->log();
        EXPECT_TRUE(WaitUntil([&] { return x_.activeWindow() == window; }, kStartMs));
        EXPECT_TRUE(first->running());
    }
}

TEST_F(InstanceE2eTest, DestroyEndsTheRunningCopyAndKeepsItsFiles) {
    PutUserFiles();
    auto first = RunFirst();
    const std::vector<std::string> files = UserFiles();

    auto destroy = Run({"Destroy", "--config-dir", config_.folder()}, "destroy.log");
    const std::optional<int> status = destroy->waitForExit(kEndsAtOnceMs + 10000);
    ASSERT_TRUE(status.has_value()) << destroy->log();
    EXPECT_EQ(*status, 0) << destroy->log();
    // It ended on its own (not terminated after the wait), cleanly.
    const std::optional<int> firstStatus = first->waitForExit(kEndsAtOnceMs);
    ASSERT_TRUE(firstStatus.has_value()) << first->log();
    EXPECT_EQ(*firstStatus, 0) << first->log();
    EXPECT_EQ(UserFiles(), files);
    EXPECT_EQ(test::ReadText(UserFile("customDefineColor.txt")), "0000FF\r\n00FF00\r\n");
}

TEST_F(InstanceE2eTest, DestroyWithDestroyDeleteAlsoDeletesTheUserFiles) {
    struct Case {
        const char* what;
        const char* ownFile;  // a file of the user's own in the folder, or none
    };
    const Case cases[] = {
        {"the emptied folder goes", nullptr},
        {"a folder with other files stays", "notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutUserFiles();
        if (c.ownFile) test::WriteText(UserFile(c.ownFile), "mine");
        auto first = RunFirst();
        // What the running copy keeps there: every kind of user file.
        for (const char* name :
             {"config_main.ini", "config_Z472.ini", "customDefineColor.txt", "lightSyncData.bin",
              "macro.zep", "Default1.Z472", "Default5.Z472"})
            EXPECT_TRUE(PathExists(UserFile(name))) << name;

        auto destroy =
            Run({"Destroy", "DestroyDelete", "--config-dir", config_.folder()}, "destroy.log");
        const std::optional<int> status = destroy->waitForExit(kEndsAtOnceMs + 10000);
        ASSERT_TRUE(status.has_value()) << destroy->log();
        EXPECT_EQ(*status, 0) << destroy->log();
        const std::optional<int> firstStatus = first->waitForExit(kEndsAtOnceMs);
        ASSERT_TRUE(firstStatus.has_value()) << first->log();
        EXPECT_EQ(*firstStatus, 0) << first->log();
        if (c.ownFile) {
            EXPECT_EQ(UserFiles(), std::vector<std::string>{c.ownFile});
            std::filesystem::remove_all(UserFolder());
        } else {
            EXPECT_FALSE(PathExists(UserFolder())) << ::testing::PrintToString(UserFiles());
        }
        // The configuration folder above it is not the program's to remove.
        EXPECT_TRUE(PathExists(config_.folder()));
    }
}

TEST_F(InstanceE2eTest, DestroyDeleteWithoutDestroyDeletesNothing) {
    PutUserFiles();
    auto first = RunFirst();
    const std::vector<std::string> files = UserFiles();

    // Without "Destroy" it is a second start: it asks the first to show and ends.
    auto second = Run({"DestroyDelete", "--config-dir", config_.folder()}, "second.log");
    const std::optional<int> status = second->waitForExit(kEndsAtOnceMs);
    ASSERT_TRUE(status.has_value()) << second->log();
    EXPECT_EQ(*status, 0) << second->log();
    EXPECT_TRUE(first->running());
    EXPECT_EQ(UserFiles(), files);

    // Nor does the first delete anything when it is ended later.
    auto destroy = Run({"Destroy", "--config-dir", config_.folder()}, "destroy.log");
    ASSERT_TRUE(destroy->waitForExit(kEndsAtOnceMs + 10000).has_value()) << destroy->log();
    ASSERT_TRUE(first->waitForExit(kEndsAtOnceMs).has_value()) << first->log();
    EXPECT_EQ(UserFiles(), files);
    EXPECT_EQ(test::ReadText(UserFile("customDefineColor.txt")), "0000FF\r\n00FF00\r\n");
}

TEST_F(InstanceE2eTest, DestroyWithNothingRunningEndsAtOnceAndTouchesNothing) {
    const std::string config = config_.file("not yet there");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"Destroy", "--config-dir", config},
          std::vector<std::string>{"Destroy", "DestroyDelete", "--emulate", "--config-dir",
                                   config}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        auto destroy = Run(arguments, "destroy.log");
        const std::optional<int> status = destroy->waitForExit(kEndsAtOnceMs);
        ASSERT_TRUE(status.has_value()) << destroy->log();
        EXPECT_EQ(*status, 0) << destroy->log();
        EXPECT_FALSE(PathExists(config));
        EXPECT_EQ(FolderEntries(runtime_.file("")), std::vector<std::string>{});
    }
}

// A session without XDG_RUNTIME_DIR (some su/sudo shells, cron), and without
// XDG_CONFIG_HOME: the running copy is found whether or not it was started with --emulate,
// a "Destroy" that finds none says where it looked, and the configuration folder is the
// user's alone however it was first created.
TEST_F(InstanceE2eTest, WithoutARuntimeFolderDestroyFindsTheEmulatedCopyAndFoldersArePrivate) {
    test::TempDir home;
    test::TempDir tmp;
    const std::string homePath = home.file("");
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv noConfigHome("XDG_CONFIG_HOME", nullptr);
    ScopedEnv noConfigDir("Z472_CONFIG_DIR", nullptr);
    const EnvVars env = {{"HOME", homePath}, {"TMPDIR", tmp.file("")}};
    const std::string place =
        tmp.folder() + "brimvale-z472-" + std::to_string(::geteuid()) + "/instance.socket";

    auto idle = Run({"Destroy"}, "idle.log", env);
    std::optional<int> status = idle->waitForExit(kEndsAtOnceMs);
    ASSERT_TRUE(status.has_value()) << idle->log();
    EXPECT_EQ(*status, 0) << idle->log();
    const std::string said = test::TailOfFile(logs_.file("idle.log"));
    EXPECT_NE(said.find(place), std::string::npos) << said;
    EXPECT_EQ(said.find("Invalid name"), std::string::npos) << said;

    auto first = Run({"--emulate"}, "first.log", env);
    const bool shown = WaitUntil(
        [&] {
            const unsigned long window = x_.findClientWindow(first->pid(), kTitle);
            return window != 0 && x_.isViewable(window);
        },
        kStartMs);
    ASSERT_TRUE(shown) << "the emulated copy did not open its window" << first->log();
    const std::string configFolder = homePath + "/.config/brimvale-z472";
    for (const std::string& folder : {configFolder, configFolder + "/emulated"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }

    auto destroy = Run({"Destroy"}, "destroy.log", env);
    status = destroy->waitForExit(kStartMs);
    ASSERT_TRUE(status.has_value()) << destroy->log();
    EXPECT_EQ(*status, 0) << destroy->log();
    EXPECT_TRUE(first->waitForExit(kStartMs).has_value())
        << "the emulated copy still runs" << destroy->log() << first->log();
}

}  // namespace
}  // namespace z472::e2e
