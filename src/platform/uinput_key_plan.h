// Which keys type a text on a virtual keyboard made through the kernel's uinput.
//
// A uinput keyboard sends key codes, not characters: the desktop turns them into characters
// with the user's keyboard layout, as for a real keyboard. So each character of a text
// becomes the key that gives it in that layout, with Shift and/or AltGr held when the
// character is on a shifted level ("@" is Shift+2 on a US layout, AltGr+Q on a German one).
// A character that no key of the layout gives (an emoji, a letter of another script) cannot
// be typed this way and is left out; the plan counts them.
//
// The layout is read through xkbcommon: from the X server (in a Wayland session XWayland,
// which the compositor gives the seat's keymap), or by its XKB names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace z472 {

// One character: the modifier keys held, in order, around one key (Linux input key codes).
struct UinputStroke {
    std::vector<std::uint16_t> modifiers;
    std::uint16_t key = 0;
    bool operator==(const UinputStroke&) const = default;
};

// One input event as uinput takes it (struct input_event without its time).
struct UinputEvent {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
    bool operator==(const UinputEvent&) const = default;
};

struct UinputTextPlan {
    std::vector<UinputStroke> strokes;
    int leftOut = 0;  // characters the layout has no key for
};

class UinputKeyPlan {
public:
    // The layout the X server `display` uses now, in its current group ($DISPLAY when empty).
    static std::unique_ptr<UinputKeyPlan> FromDisplay(const std::string& display, std::string* why);
    // A layout by its XKB names ("de", "nodeadkeys"); empty names take xkbcommon's defaults
    // ($XKB_DEFAULT_LAYOUT and the like, else "us").
    static std::unique_ptr<UinputKeyPlan> FromNames(const std::string& layout,
                                                    const std::string& variant, std::string* why);
    ~UinputKeyPlan();
    UinputKeyPlan(const UinputKeyPlan&) = delete;
    UinputKeyPlan& operator=(const UinputKeyPlan&) = delete;

    // The keys of each character of `text` (the characters as the X11 typing reads them:
    // line ends are Return, a tab is Tab, control characters type nothing).
    UinputTextPlan PlanText(std::u16string_view text) const;

private:
    UinputKeyPlan() = default;
    struct Keymap;
    // Fills strokes_ from one group of a compiled keymap.
    void Learn(const Keymap& keymap, std::uint32_t group);

    std::unordered_map<std::uint32_t, UinputStroke> strokes_;  // keysym -> keys
};

// The events that type one stroke: each modifier pressed, the key pressed and released, the
// modifiers released in reverse order; every key event followed by its SYN_REPORT, so the
// desktop sees each change on its own.
std::vector<UinputEvent> EventsForStroke(const UinputStroke& stroke);

}  // namespace z472
