// Typing into native Wayland programs on wlroots compositors (sway, Hyprland): the
// compositor's virtual-keyboard protocol (zwp_virtual_keyboard_v1), through the `wtype`
// program (package wtype), which makes a keymap with every character of the text, so any
// character arrives whatever the layout. The text goes to its standard input (`wtype -`),
// never on a command line, so no character of it is read as an option. One text at a time;
// a text asked for while one is typed follows it. The keys go to the window that has the
// focus, native Wayland and XWayland alike.
#pragma once

#include <QObject>
#include <QProcess>
#include <deque>
#include <string>

#include "platform/text_typer.h"

namespace z472 {

class WtypeTextTyper final : public QObject, public TextTyper {
    Q_OBJECT
public:
    struct Options {
        std::string program = "wtype";
        // Time between key events: the receiving program reads the keymap the virtual
        // keyboard sent with each new character; as for XTest, each event is given this long.
        int keyDelayMs = 12;
        // Pause between the virtual keyboard's keymap and the first key (see the .cpp).
        int keymapPauseMs = 100;
    };

    explicit WtypeTextTyper(Options options, QObject* parent = nullptr);
    ~WtypeTextTyper() override;

    [[nodiscard]] bool typeText(std::u16string_view text, std::string* why) override;
    bool busy() const override { return running_ || !pending_.empty(); }

    // The text wtype is given for `text`: the characters the keysym rules allow (a lone
    // surrogate and control characters other than tab and line ends dropped; "\r\n", "\r"
    // and "\n" each one line end), as UTF-8.
    static std::string TextToType(std::u16string_view text);

signals:
    void finished();

private:
    void startNext();
    void processEnded(int exitCode, QProcess::ExitStatus status);

    Options options_;
    std::deque<std::string> pending_;
    QProcess* process_ = nullptr;
    bool running_ = false;
    int runs_ = 0;  // the number of the current run, for its time limit
};

// The wtype program in $PATH ("" when it is not installed).
std::string FindWtype();

}  // namespace z472
