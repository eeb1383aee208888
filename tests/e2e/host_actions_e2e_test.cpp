// The keyboard's host actions end to end: a key is given a send-string or launch action in
// the shown profile, "SAVE" writes it to the keyboard, and a press of that key on the
// (emulated) keyboard makes the program type the text into another program's focused
// window, or start a program, literally and without a shell.
#include <filesystem>
#include <string>
#include <vector>

#include "core/key_actions.h"
#include "core/key_templates.h"
#include "core/profile_record.h"
#include "core/utf16.h"
#include "e2e_form.h"
#include "emulator/keyboard_emulator.h"
#include "support/child_process.h"
#include "test_util.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

namespace fs = std::filesystem;

// Gives `key` of the shown profile the action of `templateName` ("AssignString",
// "AssignLaunch") with `text` in the key's slot, as the text editor's OK does.
void AssignText(device::TClassDevice4172& keyboard, const char* templateName, int key,
                std::u16string_view text) {
    ProfileRecord* profile = keyboard.Store().Profile(keyboard.ShownProfile);
    ASSERT_NE(profile, nullptr);
    const bool launch = std::string_view(templateName) == "AssignLaunch";
    const std::size_t offset =
        (launch ? ProfileRecord::kLaunchProgramsOffset : ProfileRecord::kSendStringsOffset) +
        static_cast<std::size_t>(key) * kTextSlotBytes;
    TextSlot slot(profile->bytes.data() + offset, kTextSlotBytes);
    MacroRecord record = profile->keyRecord(key);
    ASSERT_TRUE(
        AssignTextAction(text, key, ActionTemplateByName(templateName)->action, slot, record));
    profile->setKeyRecord(key, record);
}

// The typing client (tests/platform/x_typing_client.cpp): a window that takes the input
// focus and writes every character it receives to a file.
class TypingClient {
public:
    [[nodiscard]] bool start(XSession& x, std::string* why) {
        if (!process_.start({Z472_TYPING_CLIENT, folder_.file("received"), folder_.file("ready")},
                            {}, -1, folder_.file("client.log"), why))
            return false;
        if (!WaitUntil([&] { return !test::ReadText(folder_.file("ready")).empty(); })) {
            *why =
                "the typing client did not start: " + test::TailOfFile(folder_.file("client.log"));
            return false;
        }
        const unsigned long window = std::stoul(test::ReadText(folder_.file("ready")));
        if (!WaitUntil([&] { return x.focusWindow() == window; })) {
            *why = "the typing client did not get the input focus";
            return false;
        }
        return true;
    }
    std::string received() const { return test::ReadText(folder_.file("received")); }

private:
    test::ScratchFolder folder_;
    test::ChildProcess process_;
};

class HostActionsE2eTest : public FormTest {
protected:
    // The emulated keyboard's stored action of `key`, first word.
    int StoredFirstWord(shell::TForm1& form, int key) {
        return form.Emulator()->memory().action(key).word(0);
    }
};

TEST_F(HostActionsE2eTest, TheStringKeyTypesItsTextIntoTheFocusedWindowOfAnotherProgram) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    int done = 0;
    QObject::connect(form.get(), &shell::TForm1::hostActionDone, [&] { ++done; });

    constexpr int kKey = 1;
    const std::u16string text = u"\u00FC\u20AC\u4E2D";  // ü€中: none of them on the US layout
    AssignText(Keyboard(*form), "AssignString", kKey, text);
    form->ClickItem("Apply");  // "SAVE"
    ASSERT_EQ(StoredFirstWord(*form, kKey), 0x30C0 + kKey)
        << "the action did not reach the keyboard";

    XSession x;
    TypingClient client;
    std::string why;
    ASSERT_TRUE(client.start(x, &why)) << why;
    EXPECT_EQ(form->Emulator()->pressProgrammableKey(kKey), 1);
    EXPECT_TRUE(WaitUntil([&] { return client.received() == Utf16ToUtf8(text); }))
        << "received \"" << client.received() << "\"; " << form->LastHostActionResult();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(form->LastHostActionResult(), "typed 3 characters");
}

// A folder and program name a shell would take apart in every possible way.
const std::string kNastyFolder =
    "dir with spaces; echo $(touch INJ1) `touch INJ2` && touch INJ3 | 'sq' \"dq\"\nsecond line";
const std::string kNastyProgram = "prog;$(touch INJ4)&&touch INJ5 'x";

// What the probe recorded: argc, argv[0..], working folder (NUL-separated).
std::vector<std::string> ProbeRecord(const std::string& path) {
    std::vector<std::string> fields;
    const std::string text = test::ReadText(path);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return fields;
}

TEST_F(HostActionsE2eTest, TheLaunchKeyStartsTheProgramWithItsPathTakenLiterally) {
    const std::string folder = config_.file(kNastyFolder);
    fs::create_directory(folder);
    const std::string program = folder + "/" + kNastyProgram;
    fs::copy_file(Z472_LAUNCH_PROBE, program);
    fs::permissions(program, fs::perms::owner_all);
    const std::string probeOut = config_.file("probe.out");
    ScopedEnv out("Z472_PROBE_OUT", probeOut.c_str());  // the started program inherits it

    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    constexpr int kKey = 2;
    AssignText(Keyboard(*form), "AssignLaunch", kKey, Utf8ToUtf16(program));
    form->ClickItem("Apply");
    ASSERT_EQ(StoredFirstWord(*form, kKey), 0x3080 + kKey)
        << "the action did not reach the keyboard";

    EXPECT_EQ(form->Emulator()->pressProgrammableKey(kKey), 1);
    ASSERT_TRUE(WaitUntil([&] { return PathExists(probeOut); })) << form->LastHostActionResult();
    const std::vector<std::string> record = ProbeRecord(probeOut);
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "1");                             // no arguments
    EXPECT_EQ(record[1], program);                         // the path, byte for byte
    EXPECT_EQ(record[2], fs::canonical(folder).string());  // started in its own folder
    // No shell saw the path: nothing it would have run left a file anywhere.
    for (const char* name : {"INJ1", "INJ2", "INJ3", "INJ4", "INJ5"}) {
        EXPECT_FALSE(PathExists(config_.file(name))) << name;
        EXPECT_FALSE(PathExists(folder + "/" + name)) << name;
        EXPECT_FALSE(PathExists((fs::current_path() / name).string())) << name;
    }
    EXPECT_EQ(form->LastHostActionResult(), "launched " + program);
}

}  // namespace
}  // namespace z472::e2e
