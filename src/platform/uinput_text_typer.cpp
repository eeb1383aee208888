#include "platform/uinput_text_typer.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace z472 {

namespace {

constexpr const char* kDeviceName = "Brimvale Z472 configurator typing";

std::unique_ptr<UinputKeyPlan> DefaultLayout(std::string* why) {
    std::string fromDisplay;
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        if (auto plan = UinputKeyPlan::FromDisplay(display, &fromDisplay)) return plan;
    return UinputKeyPlan::FromNames("", "", why);
}

}  // namespace

std::string UinputTextTyper::OpenFailure(const std::string& path, int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return path + " does not exist: the kernel's uinput module is not loaded (sudo modprobe "
                      "uinput; to load it at every start: echo uinput | sudo tee "
                      "/etc/modules-load.d/uinput.conf)";
    if (error == EACCES || error == EPERM)
        return "this user may not open " + path +
               ": install the program's udev rule for it (z472ctl uinput-typing status shows how)";
    return path + ": " + std::strerror(error);
}

std::unique_ptr<UinputTextTyper> UinputTextTyper::Open(Options options, std::string* why) {
    const int fd = ::open(options.devicePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = OpenFailure(options.devicePath, errno);
        return nullptr;
    }
    int version = 0;
    if (ioctl(fd, UI_GET_VERSION, &version) != 0 || version < 5) {
        // UI_DEV_SETUP came with version 5 (Linux 4.5).
        if (why)
            *why = options.devicePath + " is not a uinput device of Linux 4.5 or newer";
        ::close(fd);
        return nullptr;
    }
    if (!options.layout) options.layout = DefaultLayout;
    return std::unique_ptr<UinputTextTyper>(new UinputTextTyper(std::move(options), fd));
}

std::unique_ptr<UinputTextTyper> UinputTextTyper::OnMadeDevice(Options options, int fd) {
    if (!options.layout) options.layout = DefaultLayout;
    std::unique_ptr<UinputTextTyper> typer(new UinputTextTyper(std::move(options), fd));
    typer->made_ = true;
    typer->destroyOnEnd_ = false;
    return typer;
}

UinputTextTyper::UinputTextTyper(Options options, int fd) : options_(std::move(options)), fd_(fd) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UinputTextTyper::sendNext);
}

UinputTextTyper::~UinputTextTyper() {
    // Removing the device releases every key it still holds.
    if (made_ && destroyOnEnd_) ioctl(fd_, UI_DEV_DESTROY);
    ::close(fd_);
}

bool UinputTextTyper::makeDevice(std::string* why) {
    bool ok = ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd_, UI_SET_EVBIT, EV_SYN) == 0;
    // Every key of a keyboard, so the desktop takes it for one whatever the layout asks of it.
    for (int key = KEY_ESC; ok && key <= KEY_MICMUTE; ++key)
        ok = ioctl(fd_, UI_SET_KEYBIT, key) == 0;
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::snprintf(setup.name, sizeof setup.name, "%s", kDeviceName);
    ok = ok && ioctl(fd_, UI_DEV_SETUP, &setup) == 0 && ioctl(fd_, UI_DEV_CREATE) == 0;
    if (!ok) {
        if (why) *why = "the virtual keyboard could not be made: " + std::string(std::strerror(errno));
        return false;
    }
    made_ = true;
    return true;
}

bool UinputTextTyper::typeText(std::u16string_view text, std::string* why) {
    std::string layoutWhy;
    const std::unique_ptr<UinputKeyPlan> layout = options_.layout(&layoutWhy);
    if (!layout) {
        if (why) *why = layoutWhy;
        return false;
    }
    const UinputTextPlan plan = layout->PlanText(text);
    if (plan.leftOut > 0)
        std::fprintf(stderr,
                     "brimvale-z472: typing through uinput leaves out %d character(s) the "
                     "keyboard layout has no key for\n",
                     plan.leftOut);
    if (plan.strokes.empty()) return true;
    const bool first = !made_;
    if (first && !makeDevice(why)) return false;
    for (const UinputStroke& stroke : plan.strokes)
        for (const UinputEvent& event : EventsForStroke(stroke)) pending_.push_back(event);
    if (!timer_.isActive()) timer_.start(first ? options_.settleMs : 0);
    return true;
}

void UinputTextTyper::sendNext() {
    // One key change and its SYN_REPORT per turn.
    while (!pending_.empty()) {
        const UinputEvent e = pending_.front();
        pending_.pop_front();
        input_event raw{};
        raw.type = e.type;
        raw.code = e.code;
        raw.value = e.value;
        if (::write(fd_, &raw, sizeof raw) != static_cast<ssize_t>(sizeof raw)) {
            fail(std::strerror(errno));
            return;
        }
        if (e.type == EV_SYN) break;
    }
    if (pending_.empty()) {
        emit finished();
        return;
    }
    timer_.start(options_.keyDelayMs);
}

void UinputTextTyper::fail(const std::string& why) {
    std::fprintf(stderr, "brimvale-z472: typing through uinput stopped: %s\n", why.c_str());
    // The keys still held are released, so none stays down in the desktop.
    std::vector<std::uint16_t> held;
    for (const UinputEvent& e : pending_)
        if (e.type == EV_KEY && e.value == 0) held.push_back(e.code);
    pending_.clear();
    for (std::uint16_t key : held) {
        input_event up{};
        up.type = EV_KEY;
        up.code = key;
        input_event syn{};
        syn.type = EV_SYN;
        if (::write(fd_, &up, sizeof up) < 0 || ::write(fd_, &syn, sizeof syn) < 0) break;
    }
    emit finished();
}

TextTyperFactory UinputTextTyperFactory(bool enabled, std::string devicePath) {
    return {"uinput",
            [enabled, devicePath](const DesktopSession& session, std::string* why,
                      BackendChoice* choice) -> std::unique_ptr<TextTyper> {
                if (!session.wayland()) {
                    *why = "not needed in an X11 session";
                    return nullptr;
                }
                if (!enabled) {
                    *why = "off (z472ctl uinput-typing on turns it on)";
                    return nullptr;
                }
                UinputTextTyper::Options options;
                options.devicePath = devicePath;
                auto typer = UinputTextTyper::Open(std::move(options), why);
                if (typer && choice)
                    choice->note = "a virtual keyboard of the kernel, turned on by the user; "
                                   "characters the keyboard layout lacks are left out";
                return typer;
            }};
}

}  // namespace z472
