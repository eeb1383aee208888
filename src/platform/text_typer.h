// The keyboard's send-string key: typing a text into the window that has the keyboard focus,
// whichever program it belongs to.
//
// On X11 the text is typed with XTest key events through libxdo: each character is the key
// press and release of its keysym (core/typed_text.h). A character the current layout lacks
// is mapped for that moment to a spare keycode and the keyboard mapping is restored
// afterwards, so non-ASCII text ("ü€中", emoji) arrives whatever the layout.
//
// The characters are typed one at a time from the event loop, so a long text does not stop
// the program; a text asked for while another is still being typed follows it. Each text
// gets a fresh connection, so a layout changed since the last text is respected.
//
// Without an X11 display nothing can be typed: the typer says so once and does nothing.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

#include <QObject>
#include <QTimer>

#include "core/desktop_backends.h"
#include "core/desktop_session.h"

namespace z472 {

class TextTyper {
public:
    virtual ~TextTyper() = default;
    // Queues `text`. True when it will be typed; false with the reason when this session
    // cannot type.
    [[nodiscard]] virtual bool typeText(std::u16string_view text, std::string* why) = 0;
    // True while characters of a text wait to be typed.
    virtual bool busy() const = 0;
};

class XdoTextTyper final : public QObject, public TextTyper {
    Q_OBJECT
public:
    struct Options {
        std::string display;  // empty: $DISPLAY
        // Time between the key events of one character. libxdo restores the keyboard
        // mapping right after a character it had to map; a receiving program that reads
        // its events later than that finds the restored mapping and loses the character,
        // so each key event is given this long to arrive (xdotool's own default).
        int keyDelayUs = 12000;
    };

    explicit XdoTextTyper(Options options, QObject* parent = nullptr);
    ~XdoTextTyper() override;

    [[nodiscard]] bool typeText(std::u16string_view text, std::string* why) override;
    bool busy() const override { return !pending_.empty(); }

signals:
    // Every queued character has been typed (or dropped after a failure).
    void finished();

private:
    struct Key {
        std::string keysymName;
        bool lastOfText = false;
    };
    void typeNext();
    void closeConnection();

    Options options_;
    std::deque<Key> pending_;
    QTimer timer_;
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool failureReported_ = false;
};

// Stands in where there is no X11 display: types nothing and says why, once.
class NoTextTyper final : public TextTyper {
public:
    explicit NoTextTyper(std::string reason) : reason_(std::move(reason)) {}
    [[nodiscard]] bool typeText(std::u16string_view text, std::string* why) override;
    bool busy() const override { return false; }

private:
    std::string reason_;
    bool told_ = false;
};

// One way to type. `open` returns the typer, or null with the reason in `why`; it may add a
// note to `choice` (which comes with the factory's name filled in). It must not ask the user
// anything: a backend that needs consent asks when the first text is typed.
struct TextTyperFactory {
    std::string name;
    std::function<std::unique_ptr<TextTyper>(const DesktopSession& session, std::string* why,
                                             BackendChoice* choice)>
        open;
};

// XTest through libxdo where $DISPLAY names a display (in a Wayland session: XWayland, which
// reaches X11 programs only). Other backends (a portal, the compositor's virtual keyboard)
// are added by inserting a factory before it.
std::vector<TextTyperFactory> DefaultTextTyperFactories();

// The first typer of `factories` that opens, else NoTextTyper with the reasons; `choice`
// (when given) receives the backend's name and note.
std::unique_ptr<TextTyper> CreateTextTyper(const DesktopSession& session,
                                           const std::vector<TextTyperFactory>& factories,
                                           BackendChoice* choice = nullptr);

// The typer of this session: XdoTextTyper when $DISPLAY names a display, else NoTextTyper.
std::unique_ptr<TextTyper> CreateTextTyper();

}  // namespace z472
