#include "platform/xkb_key_names.h"

#include <QString>

#include <xcb/xcb.h>
// xcb/xkb.h names a struct member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/evdev_scan_codes.h"

namespace z472 {

namespace {

// A dead key types nothing by itself; show the accent it puts on the next letter.
char32_t DeadKeyCharacter(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave:
            return U'`';
        case XKB_KEY_dead_acute:
            return U'\u00B4';
        case XKB_KEY_dead_circumflex:
            return U'^';
        case XKB_KEY_dead_tilde:
            return U'~';
        case XKB_KEY_dead_diaeresis:
            return U'\u00A8';
        case XKB_KEY_dead_cedilla:
            return U'\u00B8';
        default:
            return 0;
    }
}

bool Visible(char32_t c) {
    return c > 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0xA0);
}

// The X keycode of a set-1 key (evdev code + 8); 0 for a key the table does not know.
xkb_keycode_t KeycodeOf(int scan, bool extended) {
    for (const EvdevScanCode& key : EvdevScanCodeTable())
        if (key.scanCode == scan && key.extended == extended && !key.media)
            return static_cast<xkb_keycode_t>(key.evdevCode + kX11KeycodeOffset);
    return 0;
}

}  // namespace

struct XkbKeyNameSource::Connection {
    xcb_connection_t* xcb = nullptr;
    std::int32_t device = -1;
    std::uint8_t firstEvent = 0;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;

    ~Connection() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        if (xcb) xcb_disconnect(xcb);
    }

    bool load() {
        xkb_keymap* map =
            xkb_x11_keymap_new_from_device(context, xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!map) return false;
        xkb_state* st = xkb_x11_state_new_from_device(map, xcb, device);
        if (!st) {
            xkb_keymap_unref(map);
            return false;
        }
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        keymap = map;
        state = st;
        return true;
    }
};

std::shared_ptr<XkbKeyNameSource> XkbKeyNameSource::Open(const std::string& displayName,
                                                         std::string* why) {
    auto c = std::make_unique<Connection>();
    c->xcb = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
    if (!c->xcb || xcb_connection_has_error(c->xcb)) {
        if (why) *why = "cannot connect to the X server";
        return nullptr;
    }
    std::uint8_t firstError = 0;
    if (!xkb_x11_setup_xkb_extension(
            c->xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &c->firstEvent, &firstError)) {
        if (why) *why = "the X server has no XKB extension";
        return nullptr;
    }
    c->device = xkb_x11_get_core_keyboard_device_id(c->xcb);
    c->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (c->device < 0 || !c->context || !c->load()) {
        if (why) *why = "cannot read the X server's keyboard layout";
        return nullptr;
    }
    // Keymap replacements and group switches: what changes the names.
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                 XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE |
                          XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    details.stateDetails = details.affectState;
    xcb_void_cookie_t cookie =
        xcb_xkb_select_events_aux_checked(c->xcb, static_cast<xcb_xkb_device_spec_t>(c->device),
                                          events, 0, 0, mapParts, mapParts, &details);
    if (xcb_generic_error_t* error = xcb_request_check(c->xcb, cookie)) {
        free(error);
        if (why) *why = "the X server refused layout change notices";
        return nullptr;
    }
    return std::shared_ptr<XkbKeyNameSource>(new XkbKeyNameSource(std::move(c)));
}

XkbKeyNameSource::XkbKeyNameSource(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

XkbKeyNameSource::~XkbKeyNameSource() = default;

void XkbKeyNameSource::followLayoutChanges() {
    Connection& c = *connection_;
    bool reload = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c.xcb)) {
        if ((event->response_type & 0x7F) == c.firstEvent) {
            // All XKB events share one event code; the kind is in the second byte.
            const std::uint8_t kind = reinterpret_cast<std::uint8_t*>(event)[1];
            if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
                reload = true;
            } else if (kind == XCB_XKB_STATE_NOTIFY && !reload) {
                auto* s = reinterpret_cast<xcb_xkb_state_notify_event_t*>(event);
                xkb_state_update_mask(c.state, s->baseMods, s->latchedMods, s->lockedMods,
                                      static_cast<xkb_layout_index_t>(s->baseGroup),
                                      static_cast<xkb_layout_index_t>(s->latchedGroup),
                                      static_cast<xkb_layout_index_t>(s->lockedGroup));
            }
        }
        free(event);
    }
    if (reload) c.load();  // on failure the old layout stays
}

std::u16string XkbKeyNameSource::Name(int scan, bool extended) {
    std::lock_guard lock(mutex_);
    followLayoutChanges();
    const xkb_keycode_t keycode = KeycodeOf(scan, extended);
    if (keycode == 0) return {};
    Connection& c = *connection_;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(c.state, keycode);
    if (layout == XKB_LAYOUT_INVALID) return {};
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(c.keymap, keycode, layout, 0, &syms) != 1) return {};
    const xkb_keysym_t sym = syms[0];
    if (sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal) return {};  // keypad: table names
    char32_t character = DeadKeyCharacter(sym);
    if (!character) character = xkb_keysym_to_utf32(sym);
    if (!Visible(character)) return {};
    const QString name = QString::fromUcs4(&character, 1).toUpper();
    return {reinterpret_cast<const char16_t*>(name.utf16()), static_cast<std::size_t>(name.size())};
}

namespace {

class LazyXkbKeyNames final : public PlatformKeyNameSource {
public:
    explicit LazyXkbKeyNames(std::string displayName) : displayName_(std::move(displayName)) {}

    std::u16string Name(int scan, bool extended) override {
        std::call_once(opened_,
                       [this] { source_ = XkbKeyNameSource::Open(displayName_, nullptr); });
        return source_ ? source_->Name(scan, extended) : std::u16string();
    }

private:
    std::string displayName_;
    std::once_flag opened_;
    std::shared_ptr<XkbKeyNameSource> source_;
};

}  // namespace

std::shared_ptr<PlatformKeyNameSource> LazyXkbKeyNameSource(const std::string& displayName) {
    return std::make_shared<LazyXkbKeyNames>(displayName);
}

void InstallXkbKeyNamesOnFirstUse(const std::string& displayName) {
    SetPlatformKeyNameSource(LazyXkbKeyNameSource(displayName));
}

bool InstallXkbKeyNames(const std::string& displayName, std::string* why) {
    std::shared_ptr<XkbKeyNameSource> source = XkbKeyNameSource::Open(displayName, why);
    if (!source) return false;
    SetPlatformKeyNameSource(std::move(source));
    return true;
}

}  // namespace z472
