/*
 * Checks how a map of environment variables becomes a DesktopSession (kind, compositor,
 * descriptive text, Wayland socket path). It also checks how DesktopBackends records one backend
 * per capability and prints them, and how the two compositor event readers cut a byte stream into
 * whole messages. Describe wraps a map in the lookup callback that DescribeDesktopSession takes,
 * so each case supplies its whole environment and the process's own variables play no part. Both
 * readers are used in the same order: Append bytes, then call Next until it yields nothing. That
 * happens when no whole message is buffered yet or when the stream was given up.
 */
#include "core/desktop_session.h"

#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/compositor_ipc.h"
#include "core/desktop_backends.h"

namespace z472 {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The lookup returns nullopt only for an absent name; a name set to the empty string comes back as
// "", and the "empty values count as unset" case shows the describer treats that like an absent
// name.
DesktopSession Describe(const Env& env) {
    return DescribeDesktopSession([&](std::string_view name) -> std::optional<std::string> {
        // std::less<> makes the map's comparator transparent, so find takes the string_view
        // directly without building a std::string key.
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

// The table fixes the precedence the describer keeps: WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland
// makes a Wayland session even when DISPLAY is also set, and DISPLAY alone gives X11. A
// compositor's own socket variable (SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE) outranks the desktop
// name. In an X11 session the desktop name only reaches the text, so KDE variables there still
// give Compositor::None.
TEST(DesktopSession, SessionAndCompositorFromTheEnvironment) {
    struct Case {
        const char* what;
        Env env;
        SessionKind kind;
        Compositor compositor;
        const char* text;
    };
    // The text says "with XWayland" exactly when a Wayland case also has a non-empty DISPLAY, e.g.
    // "Plasma by XDG_CURRENT_DESKTOP" with DISPLAY=:1. DESKTOP_SESSION serves as the name when
    // XDG_CURRENT_DESKTOP is empty, and an unrecognised name such as Wayfire is kept in the text
    // with Compositor::Other.
    const Case cases[] = {
        {"nothing set", {}, SessionKind::None, Compositor::None, "no graphical session"},
        {"plain X11", {{"DISPLAY", ":0"}}, SessionKind::X11, Compositor::None, "X11 session"},
        {"X11 desktop named",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "XFCE"}},
         SessionKind::X11,
         Compositor::None,
         "X11 session (XFCE)"},
        {"Plasma on X11 is not KWin-on-Wayland",
         {{"DISPLAY", ":0"},
          {"XDG_SESSION_TYPE", "x11"},
          {"XDG_CURRENT_DESKTOP", "KDE"},
          {"KDE_SESSION_VERSION", "5"}},
         SessionKind::X11,
         Compositor::None,
         "X11 session (KDE)"},
        {"sway started from a console (session type tty)",
         {{"XDG_SESSION_TYPE", "tty"},
          {"WAYLAND_DISPLAY", "wayland-1"},
          {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"},
          {"DISPLAY", ":0"}},
         SessionKind::Wayland,
         Compositor::Sway,
         "Wayland session (sway) with XWayland"},
        {"sway's socket wins over a desktop name",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/s"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
         SessionKind::Wayland,
         Compositor::Sway,
         "Wayland session (sway) without XWayland"},
        {"Hyprland",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"HYPRLAND_INSTANCE_SIGNATURE", "abc_1_2"}},
         SessionKind::Wayland,
         Compositor::Hyprland,
         "Wayland session (Hyprland) without XWayland"},
        {"GNOME variant in a list",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         SessionKind::Wayland,
         Compositor::GnomeShell,
         "Wayland session (GNOME Shell) without XWayland"},
        {"Plasma by XDG_CURRENT_DESKTOP",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}, {"DISPLAY", ":1"}},
         SessionKind::Wayland,
         Compositor::KWin,
         "Wayland session (KDE Plasma (KWin)) with XWayland"},
        {"Plasma by KDE_SESSION_VERSION alone",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"KDE_SESSION_VERSION", "6"}},
         SessionKind::Wayland,
         Compositor::KWin,
         "Wayland session (KDE Plasma (KWin)) without XWayland"},
        {"desktop session name when XDG_CURRENT_DESKTOP is empty",
         {{"WAYLAND_DISPLAY", "wayland-0"},
          {"XDG_CURRENT_DESKTOP", ""},
          {"DESKTOP_SESSION", "plasmawayland"}},
         SessionKind::Wayland,
         Compositor::KWin,
         "Wayland session (KDE Plasma (KWin)) without XWayland"},
        {"sway named but without its socket: still sway (no IPC later)",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "sway"}},
         SessionKind::Wayland,
         Compositor::Sway,
         "Wayland session (sway) without XWayland"},
        {"another compositor keeps its name",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Wayfire"}},
         SessionKind::Wayland,
         Compositor::Other,
         "Wayland session (Wayfire) without XWayland"},
        {"an unnamed compositor",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         SessionKind::Wayland,
         Compositor::Other,
         "Wayland session without XWayland"},
        {"empty values count as unset",
         {{"WAYLAND_DISPLAY", ""}, {"SWAYSOCK", ""}, {"DISPLAY", ""}},
         SessionKind::None,
         Compositor::None,
         "no graphical session"},
    };
    for (const Case& c : cases) {
        const DesktopSession session = Describe(c.env);
        // Streaming c.what into each expectation names the failing case, since all cases share one
        // loop body.
        EXPECT_EQ(session.kind, c.kind) << c.what;
        EXPECT_EQ(session.compositor, c.compositor) << c.what;
        EXPECT_EQ(session.Describe(), c.text) << c.what;
        // The window goes to XWayland exactly where a Wayland session has it.
        EXPECT_EQ(PreferredQtPlatform(session),
                  c.kind == SessionKind::Wayland && session.xDisplay ? "xcb" : "")
            << c.what;
    }
}

// A relative WAYLAND_DISPLAY is joined to XDG_RUNTIME_DIR with a slash, e.g. wayland-1 under
// /run/user/1000 gives /run/user/1000/wayland-1, while an absolute one such as /tmp/sock is used
// unchanged; without WAYLAND_DISPLAY there is no socket even when XDG_SESSION_TYPE says wayland.
TEST(DesktopSession, TheWaylandSocketIsTheDisplayNameInTheRuntimeFolderOrAPath) {
    struct Case {
        Env env;
        const char* socket;
    };
    const Case cases[] = {
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         "/run/user/1000/wayland-1"},
        {{{"WAYLAND_DISPLAY", "/tmp/sock"}}, "/tmp/sock"},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, ""},  // no runtime folder: nowhere to look
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"XDG_SESSION_TYPE", "wayland"}}, ""},
    };
    // These expectations carry no case label, so a failure is told apart by the socket values
    // gtest prints.
    for (const Case& c : cases) EXPECT_EQ(Describe(c.env).waylandSocket, c.socket);
}

// A fresh DesktopBackends holds no backends, so its status line is only the session prefix and a
// colon. Entries print in a fixed capability order (profiles, typing, repeat) rather than in the
// order of the Set calls. Report puts the full session description first and adds a non-empty note
// in parentheses after its backend.
TEST(DesktopBackends, StatusLineNamesEveryRecordedBackendAndTheReportAddsTheNotes) {
    DesktopBackends backends(Describe({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/s"}}));
    EXPECT_EQ(backends.StatusLine(), "Wayland (sway):");
    // Typing is recorded first yet printed second in both outputs; its second field becomes the
    // note "(why not)" in Report but does not appear in StatusLine.
    backends.Set(DesktopCapability::Typing, {"XTest (X11 programs only)", "why not", true});
    backends.Set(DesktopCapability::ProfileSwitch, {"sway IPC", "", false});
    backends.Set(DesktopCapability::KeyRepeat, {"sway", "", false});
    EXPECT_EQ(
        backends.StatusLine(),
        "Wayland (sway): profiles: sway IPC, typing: XTest (X11 programs only), repeat: sway");
    EXPECT_EQ(backends.Report(),
              "desktop: Wayland session (sway) without XWayland\n"
              "  profile switch: sway IPC\n"
              "  typing: XTest (X11 programs only) (why not)\n"
              "  key repeat: sway\n");
    // Get on a capability that was never Set yields an entry with an empty backend instead of
    // failing.
    EXPECT_EQ(backends.Get(DesktopCapability::Tray).backend, "");
}

TEST(SwayIpcReader, WholeMessagesFromAnySplitAndBrokenStreamsStop) {
    // The second message has an empty payload, so the reader must also complete a message whose
    // payload has zero length as soon as its header is in.
    const std::string a = EncodeSwayIpcMessage(sway_ipc::kWindowEvent, R"({"change":"focus"})");
    const std::string b = EncodeSwayIpcMessage(sway_ipc::kRunCommand, "");
    const std::string stream = a + b;
    // Every way to cut the stream in two gives the same two messages.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // A fresh reader for every cut: cut 0 makes the first Append empty and cut ==
        // stream.size() makes the second one empty; in between, the split falls inside a header or
        // a payload, where Next must wait instead of failing.
        SwayIpcReader reader;
        reader.Append(stream.substr(0, cut));
        std::vector<SwayIpcMessage> got;
        while (auto m = reader.Next()) got.push_back(*m);
        reader.Append(stream.substr(cut));
        while (auto m = reader.Next()) got.push_back(*m);
        ASSERT_EQ(got.size(), 2u) << cut;
        EXPECT_EQ(got[0].type, sway_ipc::kWindowEvent);
        EXPECT_EQ(got[0].payload, R"({"change":"focus"})");
        EXPECT_EQ(got[1].type, sway_ipc::kRunCommand);
        EXPECT_EQ(got[1].payload, "");
        EXPECT_FALSE(reader.failed());
        // buffered() of zero shows that no bytes of a completed message stay behind in the reader.
        EXPECT_EQ(reader.buffered(), 0u);
    }
    SwayIpcReader foreign;
    // Bytes that do not begin like a message make the reader fail at once instead of waiting for
    // more.
    foreign.Append("HTTP/1.1 200 OK\r\n");
    EXPECT_FALSE(foreign.Next());
    EXPECT_TRUE(foreign.failed());
    // A length past the limit is not waited for (it would buffer without end).
    std::string huge = EncodeSwayIpcMessage(1, "");
    const std::uint32_t tooLong = sway_ipc::kMaxPayload + 1;
    // Overwrites the four bytes at offset 6, which this test treats as the length field, in host
    // byte order with kMaxPayload + 1, leaving the rest of the header as encoded.
    std::memcpy(huge.data() + 6, &tooLong, 4);
    SwayIpcReader reader;
    reader.Append(huge);
    // Next gives up as soon as the oversized length is seen, although no payload bytes follow yet.
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.failed());
}

// Events are newline-terminated lines of the form name>>data, and Next hands out only complete
// lines, so an unfinished tail stays buffered until a later Append ends it. Lines without ">>" or
// with an empty name are skipped, as the third event read after them shows.
TEST(HyprlandEvents, LinesAndWindowAddresses) {
    HyprlandEventReader reader;
    reader.Append("workspace>>2\nactivewindowv2>>55d1c3a0");
    auto first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "workspace");
    EXPECT_EQ(first->data, "2");
    EXPECT_FALSE(reader.Next());  // the second line is not complete yet
    reader.Append("E470\nno separator\n>>nameless\nactivewindow>>kitty,~\n");
    auto second = reader.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "activewindowv2");
    // The address arrived in two Appends (55d1c3a0 and E470); HyprlandWindowAddress puts 0x in
    // front and lowers the case, giving 0x55d1c3a0e470.
    EXPECT_EQ(HyprlandWindowAddress(second->data), "0x55d1c3a0e470");
    auto third = reader.Next();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name, "activewindow");
    EXPECT_FALSE(reader.Next());

    // A line without end is dropped, and the reader goes on after it.
    reader.Append(std::string(HyprlandEventReader::kMaxLine + 10, 'x'));
    // The over-long line has no newline yet, so the reader drops what it holds and keeps
    // discarding up to the next newline; the text "still the long line" is thrown away with it.
    EXPECT_FALSE(reader.Next());
    reader.Append("still the long line\nactivewindowv2>>ab\n");
    auto after = reader.Next();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->data, "ab");

    EXPECT_EQ(HyprlandWindowAddress(","), std::nullopt);  // no window has the focus
    EXPECT_EQ(HyprlandWindowAddress(""), std::nullopt);
    // Data that is not all hexadecimal digits after the prefix gives no address.
    EXPECT_EQ(HyprlandWindowAddress("0x12zz"), std::nullopt);
    // An existing 0x prefix is kept once rather than doubled, and the digits are lowered.
    EXPECT_EQ(HyprlandWindowAddress("0xABC"), "0xabc");
}

}  // namespace
}  // namespace z472
