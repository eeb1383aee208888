// A native Wayland client for the tests: it binds the seat's keyboard and prints each
// repeat information the compositor sends ("repeat RATE DELAY"), so a test sees the key
// repeat that native Wayland programs get. Prints "keyboard" once the seat has one.
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

wl_keyboard* keyboard = nullptr;

void Keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
    ::close(fd);
}
void Enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void Leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, int32_t rate, int32_t delay) {
    std::printf("repeat %d %d\n", rate, delay);
    std::fflush(stdout);
}
const wl_keyboard_listener kKeyboardListener = {Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

void Capabilities(void*, wl_seat* seat, uint32_t caps) {
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &kKeyboardListener, nullptr);
        std::printf("keyboard\n");
        std::fflush(stdout);
    }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {Capabilities, SeatName};

void Global(void*, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_seat_interface.name) != 0) return;
    auto* seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, id, &wl_seat_interface, version < 5 ? version : 5));
    wl_seat_add_listener(seat, &kSeatListener, nullptr);
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_repeat_probe: cannot connect to the compositor\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
    std::printf("connected\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
