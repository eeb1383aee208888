#include "platform/uinput_key_plan.h"

#include <linux/input-event-codes.h>

#include <algorithm>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "core/typed_text.h"
#include "platform/evdev_scan_codes.h"

namespace z472 {

struct UinputKeyPlan::Keymap {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    ~Keymap() {
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

UinputKeyPlan::~UinputKeyPlan() = default;

namespace {

// Key codes above this are not keys a layout types characters with.
constexpr std::uint32_t kLastKeyCode = 255;

// The modifier keys a stroke may hold: `preferred` when its first level is the keysym, else
// the first such key. xkeyboard-config also puts ISO_Level3_Shift on a key no keyboard has
// (<LVL3>); right Alt is the one users press.
std::uint16_t KeyOfModifier(xkb_keymap* map, xkb_layout_index_t group, xkb_keysym_t modifier,
                            std::uint16_t preferred) {
    const xkb_keysym_t* preferredSyms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(map, preferred + kX11KeycodeOffset, group, 0,
                                         &preferredSyms) == 1 &&
        preferredSyms[0] == modifier)
        return preferred;
    const xkb_keycode_t first = xkb_keymap_min_keycode(map);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(map),
                                                       kLastKeyCode + kX11KeycodeOffset);
    for (xkb_keycode_t kc = std::max<xkb_keycode_t>(first, kX11KeycodeOffset + 1); kc <= last; ++kc) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(map, kc, group, 0, &syms) == 1 && syms[0] == modifier)
            return static_cast<std::uint16_t>(kc - kX11KeycodeOffset);
    }
    return 0;
}

xkb_mod_mask_t MaskOf(xkb_keymap* map, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(map, name);
    return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << index;
}

}  // namespace

void UinputKeyPlan::Learn(const Keymap& k, std::uint32_t group) {
    xkb_keymap* map = k.keymap;
    const std::uint16_t shiftKey = KeyOfModifier(map, group, XKB_KEY_Shift_L, KEY_LEFTSHIFT);
    const std::uint16_t level3Key = KeyOfModifier(map, group, XKB_KEY_ISO_Level3_Shift, KEY_RIGHTALT);
    const xkb_mod_mask_t shift = shiftKey ? MaskOf(map, XKB_MOD_NAME_SHIFT) : 0;
    // ISO_Level3_Shift sets Mod5 in the layouts xkeyboard-config ships (the virtual
    // LevelThree maps to it); the key types' levels name the real modifiers.
    const xkb_mod_mask_t level3 = level3Key ? MaskOf(map, "Mod5") : 0;

    const xkb_keycode_t first = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(map),
                                                        kX11KeycodeOffset + 1);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(map),
                                                       kLastKeyCode + kX11KeycodeOffset);
    for (xkb_keycode_t kc = first; kc <= last; ++kc) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(map, kc, group);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(map, kc, group, level, &syms) != 1) continue;
            xkb_mod_mask_t masks[16];
            std::size_t count = xkb_keymap_key_get_mods_for_level(map, kc, group, level, masks, 16);
            // The first level of a key without modifiers in its type has no entry.
            if (count == 0 && level == 0) masks[count++] = 0;
            for (std::size_t m = 0; m < count; ++m) {
                const xkb_mod_mask_t mask = masks[m];
                if ((mask & ~(shift | level3)) != 0) continue;  // Lock, Control, NumLock, ...
                UinputStroke stroke;
                if (mask & level3) stroke.modifiers.push_back(level3Key);
                if (mask & shift) stroke.modifiers.push_back(shiftKey);
                stroke.key = static_cast<std::uint16_t>(kc - kX11KeycodeOffset);
                // The fewest modifiers win, then the lower key code (the main block before
                // the keys at the edge of the layout).
                auto [it, added] = strokes_.emplace(syms[0], stroke);
                if (!added && stroke.modifiers.size() < it->second.modifiers.size())
                    it->second = stroke;
            }
        }
    }
}

std::unique_ptr<UinputKeyPlan> UinputKeyPlan::FromNames(const std::string& layout,
                                                        const std::string& variant,
                                                        std::string* why) {
    Keymap k;
    k.context = xkb_context_new(layout.empty() ? XKB_CONTEXT_NO_FLAGS
                                               : XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!k.context) {
        if (why) *why = "xkbcommon could not start";
        return nullptr;
    }
    xkb_rule_names names{};
    names.layout = layout.empty() ? nullptr : layout.c_str();
    names.variant = variant.empty() ? nullptr : variant.c_str();
    k.keymap = xkb_keymap_new_from_names(k.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!k.keymap) {
        if (why)
            *why = "the keyboard layout '" + (layout.empty() ? std::string("default") : layout) +
                   (variant.empty() ? "" : "(" + variant + ")") + "' could not be compiled";
        return nullptr;
    }
    std::unique_ptr<UinputKeyPlan> plan(new UinputKeyPlan);
    plan->Learn(k, 0);
    return plan;
}

std::unique_ptr<UinputKeyPlan> UinputKeyPlan::FromDisplay(const std::string& display,
                                                          std::string* why) {
    xcb_connection_t* xcb = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (!xcb || xcb_connection_has_error(xcb)) {
        if (xcb) xcb_disconnect(xcb);
        if (why) *why = "no X server to read the keyboard layout from";
        return nullptr;
    }
    std::unique_ptr<UinputKeyPlan> plan;
    Keymap k;
    if (!xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                     nullptr, nullptr)) {
        if (why) *why = "the X server has no XKB";
    } else if (!(k.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS))) {
        if (why) *why = "xkbcommon could not start";
    } else {
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(xcb);
        k.keymap = device < 0 ? nullptr
                              : xkb_x11_keymap_new_from_device(k.context, xcb, device,
                                                               XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state* state = k.keymap ? xkb_x11_state_new_from_device(k.keymap, xcb, device) : nullptr;
        if (!state) {
            if (why) *why = "the X server's keyboard layout could not be read";
        } else {
            plan.reset(new UinputKeyPlan);
            plan->Learn(k, xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
            xkb_state_unref(state);
        }
    }
    xcb_disconnect(xcb);
    return plan;
}

UinputTextPlan UinputKeyPlan::PlanText(std::u16string_view text) const {
    UinputTextPlan plan;
    for (const std::uint32_t keysym : KeysymsForText(text)) {
        // The X11 typing names every character outside Latin-1 by its Unicode keysym; a
        // layout names many of them by their own (EuroSign, Cyrillic_a, ...).
        const std::uint32_t named = keysym >= kKeysymUnicodeBase
                                        ? xkb_utf32_to_keysym(keysym - kKeysymUnicodeBase)
                                        : keysym;
        auto it = strokes_.find(named);
        if (it == strokes_.end()) it = strokes_.find(keysym);
        if (it == strokes_.end()) {
            ++plan.leftOut;
            continue;
        }
        plan.strokes.push_back(it->second);
    }
    return plan;
}

std::vector<UinputEvent> EventsForStroke(const UinputStroke& stroke) {
    std::vector<UinputEvent> events;
    const auto key = [&events](std::uint16_t code, std::int32_t value) {
        events.push_back({EV_KEY, code, value});
        events.push_back({EV_SYN, SYN_REPORT, 0});
    };
    for (std::uint16_t m : stroke.modifiers) key(m, 1);
    key(stroke.key, 1);
    key(stroke.key, 0);
    for (auto m = stroke.modifiers.rbegin(); m != stroke.modifiers.rend(); ++m) key(*m, 0);
    return events;
}

}  // namespace z472
