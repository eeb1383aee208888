// An installed program finds its shared files from its own folder (a moved prefix works),
// and falls back to the configured prefix's folder when that relative folder is missing.
#include "core/installed_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_util.h"

namespace z472 {
namespace {

TEST(InstalledDataFolder, RelativeToTheExecutableElseTheConfiguredFolder) {
    test::TempDir dir;
    const std::string bin = dir.folder() + "moved/bin/";
    std::filesystem::create_directories(bin);
    // Nothing beside the program: the configured folder, with a trailing slash.
    EXPECT_EQ(InstalledDataFolder(bin, "../share/brimvale-z472", "/usr/share/brimvale-z472"),
              "/usr/share/brimvale-z472/");
    // The moved prefix's own folder, written without the "bin/..".
    std::filesystem::create_directories(dir.folder() + "moved/share/brimvale-z472");
    EXPECT_EQ(InstalledDataFolder(bin, "../share/brimvale-z472", "/usr/share/brimvale-z472/"),
              dir.folder() + "moved/share/brimvale-z472/");
    // An executable folder given without its slash, and an unknown one.
    EXPECT_EQ(InstalledDataFolder(bin.substr(0, bin.size() - 1), "../share/brimvale-z472", "/x"),
              dir.folder() + "moved/share/brimvale-z472/");
    EXPECT_EQ(InstalledDataFolder("", "../share/brimvale-z472", "/x"), "/x/");
}

TEST(InstalledDataFolder, TheExecutableFolderIsThisTestsOwn) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "core_tests"));
}

}  // namespace
}  // namespace z472
