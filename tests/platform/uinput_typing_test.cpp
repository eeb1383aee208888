// Typing through a kernel virtual keyboard (uinput): which keys type a text in a given
// layout, the events of one character, when the backend is chosen and what it says when it
// cannot be. The device itself needs /dev/uinput, which these machines lack: making it and
// typing into a desktop were not run here (docs/wayland.md).
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/desktop_options.h"
#include "core/desktop_session.h"
#include "platform/uinput_key_plan.h"
#include "platform/uinput_text_typer.h"
#include "platform_test_util.h"
#include "support/child_process.h"
#include "support/xvfb_server.h"
// Last: it brings X11's headers and their macros.
#include "host_test_util.h"

namespace z472 {
// Failures show the keys by their codes.
void PrintTo(const UinputStroke& stroke, std::ostream* out) {
    *out << "{";
    for (std::uint16_t m : stroke.modifiers) *out << m << "+";
    *out << stroke.key << "}";
}
}  // namespace z472

namespace z472::test {
namespace {

using Strokes = std::vector<UinputStroke>;

UinputStroke Key(std::uint16_t key, std::vector<std::uint16_t> modifiers = {}) {
    return {std::move(modifiers), key};
}

TEST(UinputKeyPlan, EachCharacterIsTheKeyThatGivesItInTheLayout) {
    struct Case {
        const char* layout;
        std::u16string text;
        Strokes strokes;
        int leftOut;
    };
    const std::uint16_t shift = KEY_LEFTSHIFT, altGr = KEY_RIGHTALT;
    const Case cases[] = {
        {"us", u"aA@1", {Key(KEY_A), Key(KEY_A, {shift}), Key(KEY_2, {shift}), Key(KEY_1)}, 0},
        // Line ends and tabs as the X11 typing reads them: "\r\n" is one Return.
        {"us", u"a\r\nb\tc\n", {Key(KEY_A), Key(KEY_ENTER), Key(KEY_B), Key(KEY_TAB), Key(KEY_C),
                                Key(KEY_ENTER)}, 0},
        // No key of a US layout gives these; the rest of the text is typed.
        {"us", u"\u00FC\u20AC\U0001F600x", {Key(KEY_X)}, 3},
        // German: z and y swapped, AltGr for @ and the euro, the umlauts on their own keys.
        {"de", u"zy@\u20AC", {Key(KEY_Y), Key(KEY_Z), Key(KEY_Q, {altGr}), Key(KEY_E, {altGr})}, 0},
        {"de", u"\u00FC\u00DC\u00DF", {Key(KEY_LEFTBRACE), Key(KEY_LEFTBRACE, {shift}),
                                       Key(KEY_MINUS)}, 0},
        // Russian: Cyrillic letters by their own keysyms, not the Unicode ones of the text.
        {"ru", u"\u0444\u0424", {Key(KEY_A), Key(KEY_A, {shift})}, 0},
        // A character on AltGr + Shift holds both, AltGr first.
        {"de", u"\\{\u00BF", {Key(KEY_MINUS, {altGr}), Key(KEY_7, {altGr}),
                              Key(KEY_MINUS, {altGr, shift})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.text.size()));
        std::string why;
        const auto plan = UinputKeyPlan::FromNames(c.layout, "", &why);
        ASSERT_NE(plan, nullptr) << why;
        const UinputTextPlan typed = plan->PlanText(c.text);
        EXPECT_EQ(typed.strokes, c.strokes);
        EXPECT_EQ(typed.leftOut, c.leftOut);
    }
}

TEST(UinputKeyPlan, AnUnknownLayoutIsRefusedWithItsName) {
    std::string why;
    EXPECT_EQ(UinputKeyPlan::FromNames("no-such-layout", "", &why), nullptr);
    EXPECT_NE(why.find("no-such-layout"), std::string::npos) << why;
    EXPECT_EQ(UinputKeyPlan::FromDisplay(":4242", &why), nullptr);
    EXPECT_FALSE(why.empty());
}

// The layout is read from the X server as it is when the text is typed.
TEST(UinputKeyPlan, TheXServersLayoutIsTheOneInUse) {
    if (!ProgramInPath("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed (x11-xkb-utils)";
    XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    for (const char* layout : {"de", "us"}) {
        const ProgramRun run =
            RunProgram(QStringLiteral("setxkbmap"),
                       {QStringLiteral("-display"), QString::fromStdString(server.display()),
                        QString::fromLatin1(layout)});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
        const auto plan = UinputKeyPlan::FromDisplay(server.display(), &why);
        ASSERT_NE(plan, nullptr) << why;
        EXPECT_EQ(plan->PlanText(u"z").strokes,
                  Strokes{Key(std::string(layout) == "de" ? KEY_Y : KEY_Z)})
            << layout;
    }
}

TEST(UinputKeyPlan, ModifiersAreHeldAroundTheKeyAndReleasedInReverse) {
    const std::vector<UinputEvent> events =
        EventsForStroke(Key(KEY_7, {KEY_RIGHTALT, KEY_LEFTSHIFT}));
    const UinputEvent syn{EV_SYN, SYN_REPORT, 0};
    const std::vector<UinputEvent> expected = {
        {EV_KEY, KEY_RIGHTALT, 1}, syn, {EV_KEY, KEY_LEFTSHIFT, 1}, syn,
        {EV_KEY, KEY_7, 1},        syn, {EV_KEY, KEY_7, 0},         syn,
        {EV_KEY, KEY_LEFTSHIFT, 0}, syn, {EV_KEY, KEY_RIGHTALT, 0}, syn,
    };
    EXPECT_EQ(events, expected);
}

// What reaches the device: every key change as a struct input_event with its SYN_REPORT, a
// text asked for while one is typed after it. A pipe stands in for the kernel's device.
TEST(UinputTyping, TextsReachTheDeviceAsKeyEventsInOrder) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    UinputTextTyper::Options options;
    options.keyDelayMs = 0;
    options.layout = [](std::string* why) { return UinputKeyPlan::FromNames("us", "", why); };
    auto typer = UinputTextTyper::OnMadeDevice(options, ends[1]);
    int finished = 0;
    QObject::connect(typer.get(), &UinputTextTyper::finished, [&] { ++finished; });
    std::string why;
    ASSERT_TRUE(typer->typeText(u"a\U0001F600", &why)) << why;  // the emoji is left out
    ASSERT_TRUE(typer->typeText(u"B", &why)) << why;
    EXPECT_TRUE(typer->busy());
    ASSERT_TRUE(WaitUntil([&] { return finished > 0 && !typer->busy(); }));

    std::vector<UinputEvent> expected = EventsForStroke(Key(KEY_A));
    for (const UinputEvent& e : EventsForStroke(Key(KEY_B, {KEY_LEFTSHIFT}))) expected.push_back(e);
    std::vector<UinputEvent> got;
    input_event raw{};
    while (read(ends[0], &raw, sizeof raw) == static_cast<ssize_t>(sizeof raw))
        got.push_back({raw.type, raw.code, raw.value});
    EXPECT_EQ(got, expected);
    typer.reset();
    close(ends[0]);
}

TEST(UinputTyping, ChosenOnlyInAWaylandSessionAndOnlyWhenTurnedOn) {
    DesktopSession wayland;
    wayland.kind = SessionKind::Wayland;
    DesktopSession x11;
    x11.kind = SessionKind::X11;
    ScratchFolder scratch;
    const std::string regular = scratch.file("not-uinput");
    std::ofstream(regular) << "x";
    struct Case {
        const char* what;
        const DesktopSession* session;
        bool enabled;
        std::string device;
        const char* reason;
    };
    const Case cases[] = {
        {"X11 session", &x11, true, "/dev/uinput", "not needed in an X11 session"},
        {"turned off", &wayland, false, "/dev/uinput", "z472ctl uinput-typing on"},
        {"no device", &wayland, true, scratch.file("missing"), "sudo modprobe uinput"},
        {"another file", &wayland, true, regular, "is not a uinput device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        BackendChoice choice;
        EXPECT_EQ(UinputTextTyperFactory(c.enabled, c.device).open(*c.session, &why, &choice),
                  nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // Refused access names what to do.
    EXPECT_NE(UinputTextTyper::OpenFailure("/dev/uinput", EACCES).find("z472ctl uinput-typing status"),
              std::string::npos);
}

TEST(UinputTyping, TheOptInIsKeptWithTheOtherLinesOfItsFile) {
    ScratchFolder scratch;
    const std::string folder = scratch.path() + "/";
    EXPECT_FALSE(UinputTypingEnabled(folder));
    std::string why;
    ASSERT_TRUE(SetUinputTyping(folder, true, &why)) << why;
    EXPECT_TRUE(UinputTypingEnabled(folder));
    {
        std::ofstream add(folder + kDesktopOptionsFileName, std::ios::app);
        add << "[Other]\r\nKey=value\r\n";
    }
    ASSERT_TRUE(SetUinputTyping(folder, false, &why)) << why;
    EXPECT_FALSE(UinputTypingEnabled(folder));
    std::ifstream in(folder + kDesktopOptionsFileName);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Uinput=0"), std::string::npos) << text;
    EXPECT_NE(text.find("[Other]\r\nKey=value"), std::string::npos) << text;

    // A file that cannot be read is not replaced by one with the key alone.
    const std::string blocked = scratch.path() + "/blocked/";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((blocked + kDesktopOptionsFileName).c_str(), 0700), 0);
    EXPECT_FALSE(SetUinputTyping(blocked, true, &why));
    EXPECT_FALSE(UinputTypingEnabled(blocked));
}

}  // namespace
}  // namespace z472::test
