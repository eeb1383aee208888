// Typing texts through a virtual keyboard of the kernel (uinput), the user's opt-in where
// the desktop offers no other way into native Wayland programs.
//
// Off unless the user turned it on (`z472ctl uinput-typing on`): a program that may open
// /dev/uinput can type into every program of the seat, so the access is the user's decision
// (the udev rule it needs is shipped, not installed; see docs/wayland.md). The device is
// made when the first text is typed and stays until the program ends; its keys are read by
// the desktop like a real keyboard's, so each character becomes the key that gives it in the
// current layout (uinput_key_plan.h) and characters the layout has no key for are left out,
// said on stderr.
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/text_typer.h"
#include "platform/uinput_key_plan.h"

namespace z472 {

class UinputTextTyper final : public QObject, public TextTyper {
    Q_OBJECT
public:
    struct Options {
        std::string devicePath = "/dev/uinput";
        // Between two key changes: a program reading its keys later than the next change
        // still sees every press and release in order, but a compositor's repeat and its
        // clients' own timing want the changes apart.
        int keyDelayMs = 4;
        // After the device is made, before its first key: the desktop opens a new input
        // device only when udev has announced it, and keys sent before are lost.
        int settleMs = 300;
        // The layout the characters are looked up in, read again for each text: by default
        // the X server's ($DISPLAY, XWayland in a Wayland session), else xkbcommon's default.
        std::function<std::unique_ptr<UinputKeyPlan>(std::string* why)> layout;
    };

    // Opens the device file. Null with the reason (what to do included) when it cannot be.
    static std::unique_ptr<UinputTextTyper> Open(Options options, std::string* why);
    // Types into `fd` as into a device already made (the typer closes it): for a test, where
    // a pipe stands in for the kernel's device on machines without uinput.
    static std::unique_ptr<UinputTextTyper> OnMadeDevice(Options options, int fd);
    ~UinputTextTyper() override;

    [[nodiscard]] bool typeText(std::u16string_view text, std::string* why) override;
    bool busy() const override { return !pending_.empty(); }

    // Why `path` could not be opened (errno `error`), with what to do about it.
    static std::string OpenFailure(const std::string& path, int error);

signals:
    void finished();

private:
    UinputTextTyper(Options options, int fd);
    bool makeDevice(std::string* why);
    void sendNext();
    void fail(const std::string& why);

    Options options_;
    int fd_ = -1;
    bool made_ = false;
    bool destroyOnEnd_ = true;
    std::deque<UinputEvent> pending_;
    QTimer timer_;
};

// The factory of DefaultTextTyperFactories' list: only in a Wayland session (XTest reaches
// every program of an X11 session) and only when `enabled`.
TextTyperFactory UinputTextTyperFactory(bool enabled, std::string devicePath = "/dev/uinput");

}  // namespace z472
