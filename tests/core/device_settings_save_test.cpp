// config_Z472.ini holds the active profile and the page shown; a crash or a full disk
// during a save must leave the old pair or the new pair, never the new profile with the old
// page. The file is therefore replaced once per save, with both keys in it.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/ini_file.h"
#include "core/profile_store.h"
#include "test_util.h"

namespace z472 {
namespace {

// How often `name` in `folder` was replaced (a file renamed onto it) while `action` ran.
template <typename Action>
int ReplacementsOf(const std::string& folder, const std::string& name, Action action) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    action();
    int replaced = 0;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            if (ev->len > 0 && name == ev->name) ++replaced;
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    ::close(fd);
    return replaced;
}

TEST(DeviceSettingsSave, BothKeysGoIntoTheFileInOneReplacement) {
    test::TempDir dir;
    test::WriteText(dir.file("config_Z472.ini"),
                    "[Setting]\r\nActiveProfile=1\r\nActivePage=0\r\nOther=kept\r\n");
    ProfileStore store(dir.folder());
    store.SetActivePage(2);
    std::string why;
    const int replaced = ReplacementsOf(dir.folder(), "config_Z472.ini", [&] {
        EXPECT_TRUE(store.SetActiveProfile(3, &why)) << why;
    });
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(test::ReadText(dir.file("config_Z472.ini")),
              "[Setting]\r\nActiveProfile=3\r\nActivePage=2\r\nOther=kept\r\n");
}

TEST(DeviceSettingsSave, AMissingFileIsCreatedAndAnUnreadableOneLeftAlone) {
    test::TempDir dir;
    ProfileStore store(dir.folder());
    store.SetActivePage(1);
    std::string why;
    ASSERT_TRUE(store.SetActiveProfile(4, &why)) << why;
    const auto ini = IniFile::Load(dir.file("config_Z472.ini"));
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->value("Setting", "ActiveProfile"), "4");
    EXPECT_EQ(ini->value("Setting", "ActivePage"), "1");

    // A file too large to be this one is not overwritten: the save fails and says so.
    const std::string big(IniFile::kMaxFileBytes + 1, 'x');
    test::WriteText(dir.file("config_Z472.ini"), big);
    why.clear();
    EXPECT_FALSE(store.SetActiveProfile(2, &why));
    EXPECT_NE(why.find("config_Z472.ini"), std::string::npos) << why;
    EXPECT_EQ(test::ReadText(dir.file("config_Z472.ini")).size(), big.size());
}

}  // namespace
}  // namespace z472
