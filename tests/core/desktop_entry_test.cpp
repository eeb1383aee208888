// Desktop entries and the match from a Wayland app_id to the executable of its program.
#include "core/desktop_entry.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "test_util.h"

namespace z472 {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntry, ExecProgramFollowsTheQuotingAndFieldCodeRules) {
    struct Case {
        const char* exec;
        std::optional<std::string> program;
    };
    const Case cases[] = {
        {"viewer %U", "viewer"},
        {"  viewer\t--new-window %f ", "viewer"},
        {R"("/opt/My App/bin/app" --open %u)", "/opt/My App/bin/app"},
        // Inside quotes \" \` \$ \\ stand for the character.
        {R"("/opt/a \"b\" \$c\\d/prog" %F)", R"(/opt/a "b" $c\d/prog)"},
        {R"(/opt/x"y z"/prog)", "/opt/xy z/prog"},
        {"/opt/100%%/prog", "/opt/100%/prog"},
        {"env GDK_BACKEND=x11 LANG=C game -f", "game"},
        {"/usr/bin/env A=1 /opt/game/run", "/opt/game/run"},
        // env's options change the meaning of what follows: not guessed at.
        {"env -u DISPLAY game", std::nullopt},
        {"env A=1", std::nullopt},
        {R"("/opt/unterminated %U)", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
        {R"("")", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ExecProgram(c.exec), c.program) << c.exec;
}

TEST(DesktopEntry, OnlyTheFirstDesktopEntryGroupAndItsFirstPlainKeysCount) {
    const auto entry = ParseDesktopEntry(
        "# comment\r\n"
        "[Other Group]\nExec=wrong\n"
        "[Desktop Entry]\r\n"
        "Exec[de]=localised\n"
        "Type = Application\n"
        "Exec = \"/opt/My\\sApp/app\" \\\\\"x\\\\\" %U\n"
        "Exec=second\n"
        "StartupWMClass=Viewer\\tWindow\n"
        "Hidden=true\n"
        "not a key line\n"
        "[Desktop Action new]\nExec=action\nStartupWMClass=action\n"
        "[Desktop Entry]\nExec=repeated group\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->exec, R"("/opt/My App/app" \"x\" %U)");
    EXPECT_EQ(ExecProgram(entry->exec), "/opt/My App/app");
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->startupWmClass, "Viewer\tWindow");
    EXPECT_TRUE(entry->hidden);

    EXPECT_FALSE(ParseDesktopEntry("Exec=foo\n[Desktop Action x]\nExec=bar\n"));
    EXPECT_FALSE(ParseDesktopEntry(""));
    const auto empty = ParseDesktopEntry("[Desktop Entry]");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->exec, "");
    EXPECT_FALSE(empty->hidden);
}

TEST(DesktopEntry, SearchFoldersComeFromTheBaseDirectoryVariables) {
    const auto search = [](std::map<std::string, std::string> env) {
        return DesktopEntrySearchFromEnvironment([env](std::string_view name) {
            auto it = env.find(std::string(name));
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
    };
    const auto defaults = search({{"HOME", "/home/u"}, {"PATH", "/usr/bin::bin:/bin"}});
    EXPECT_EQ(
        defaults.applicationFolders,
        (std::vector<std::string>{"/home/u/.local/share/applications",
                                  "/usr/local/share/applications", "/usr/share/applications"}));
    // Empty and relative folders are left out.
    EXPECT_EQ(defaults.path, (std::vector<std::string>{"/usr/bin", "/bin"}));
    const auto set = search(
        {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/a:relative::/b/"}});
    EXPECT_EQ(
        set.applicationFolders,
        (std::vector<std::string>{"/data/applications", "/a/applications", "/b//applications"}));
    EXPECT_EQ(search({{"XDG_DATA_HOME", "relative"}}).applicationFolders.size(), 2u);
}

class AppIdMatch : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(dir_.folder());
        for (const char* folder : {"home/applications/kde", "share/applications", "bin",
                                   "opt/games", "opt/My App", "real"})
            fs::create_directories(root_ / folder);
        search_.applicationFolders = {(root_ / "home/applications").string(),
                                      (root_ / "share/applications").string()};
        search_.path = {(root_ / "bin").string()};
        for (const char* program :
             {"bin/viewer", "bin/plainprog", "bin/shadow-a", "bin/shadow-b", "opt/games/gamebin",
              "opt/My App/painter", "real/linked-real", "bin/nautilus-bin", "bin/mine"})
            Executable(program);
        test::WriteText(path("bin/notexec"), "#!/bin/sh\n");
        fs::create_symlink(root_ / "real/linked-real", root_ / "bin/linked");

        Entry("share/applications/org.example.Viewer.desktop",
              "Type=Application\nExec=viewer %F\n");
        Entry(
            "share/applications/painter.desktop",
            "StartupWMClass=PainterWindow\nExec=\"" + path("opt/My App/painter") + "\" --new %u\n");
        Entry("home/applications/kde/tool.desktop", "Exec=env QT_SCALE=2 plainprog\n");
        Entry("share/applications/mygame.desktop", "Exec=" + path("opt/games/gamebin") + "\n");
        Entry("share/applications/org.gnome.Nautilus.desktop", "Exec=nautilus-bin\n");
        // The data home's entry hides the shared one of the same id.
        Entry("home/applications/shadow.desktop", "Exec=shadow-a\n");
        Entry("share/applications/shadow.desktop", "Exec=shadow-b\n");
        Entry("home/applications/gone.desktop", "Hidden=true\nExec=viewer\n");
        Entry("share/applications/gone.desktop", "Exec=viewer\n");
        Entry("share/applications/weblink.desktop", "Type=Link\nExec=viewer\n");
        Entry("share/applications/broken.desktop", "Exec=no-such-program\n");
        Entry("share/applications/noexec.desktop", "Exec=notexec\n");
        Entry("share/applications/quote.desktop", "Exec=\"viewer\n");
        Entry("share/applications/me.desktop", "Exec=mine\n");
        search_.ownExecutable = path("bin/mine");
    }

    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    void Executable(const std::string& relative) {
        test::WriteText(path(relative), "#!/bin/sh\n");
        ::chmod(path(relative).c_str(), 0755);
    }
    void Entry(const std::string& relative, const std::string& body) {
        test::WriteText(path(relative), "[Desktop Entry]\n" + body);
    }

    test::TempDir dir_;
    fs::path root_;
    DesktopEntrySearch search_;
};

TEST_F(AppIdMatch, AnAppIdIsTurnedIntoTheExecutableOfItsProgram) {
    struct Case {
        const char* appId;
        std::string program;  // relative to the test folder; "" for no match
    };
    const Case cases[] = {
        {"org.example.Viewer", "bin/viewer"},     // the entry's id, its Exec through PATH
        {"ORG.EXAMPLE.VIEWER", "bin/viewer"},     // ids compare without regard to case
        {"painterwindow", "opt/My App/painter"},  // StartupWMClass; a quoted Exec path
        {"kde-tool", "bin/plainprog"},            // an entry in a subfolder; env passed over
        {"plainprog", "bin/plainprog"},           // no entry: the executable of that name
        {"linked", "real/linked-real"},           // links resolved, as /proc/PID/exe names it
        {"gamebin", "opt/games/gamebin"},         // an entry's Exec program named so
        {"nautilus", "bin/nautilus-bin"},         // the last part of a reverse-DNS id
        {"shadow", "bin/shadow-a"},               // the more important folder wins
        {"gone", ""},                             // hidden: counts as deleted
        {"weblink", ""},                          // not an application
        {"broken", ""},                           // its program is not there
        {"noexec", ""},                           // nor executable
        {"notexec", ""},
        {"quote", ""},  // an unterminated quote
        {"me", ""},     // this program's own window
        {"nothing-matches", ""},
        {"", ""},
        {"../bin/plainprog", ""},  // an app_id is a name, never a path
    };
    for (const Case& c : cases) {
        const std::string expected = c.program.empty() ? "" : fs::canonical(path(c.program));
        EXPECT_EQ(ProgramForAppId(c.appId, search_), expected) << c.appId;
    }
    EXPECT_EQ(ProgramForAppId(std::string(300, 'a'), search_), "");
}

}  // namespace
}  // namespace z472
