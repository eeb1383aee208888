#include "platform/text_typer.h"
#include "platform/wtype_text_typer.h"

#include <cstdlib>

#include <QtGlobal>

#include "core/typed_text.h"

// Xlib and libxdo last: Xlib's macros (None, Bool, Status) must not meet Qt's headers.
// xdo.h declares C functions without saying so.
#include <X11/Xlib.h>
extern "C" {
#include <xdo.h>
}

namespace z472 {

struct XdoTextTyper::Connection {
    xdo_t* xdo = nullptr;
    ~Connection() {
        if (xdo) xdo_free(xdo);
    }
};

XdoTextTyper::XdoTextTyper(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &XdoTextTyper::typeNext);
}

XdoTextTyper::~XdoTextTyper() = default;

bool XdoTextTyper::typeText(std::u16string_view text, std::string* /*why*/) {
    const auto keysyms = KeysymsForText(text);
    if (keysyms.empty()) return true;
    for (std::uint32_t keysym : keysyms) pending_.push_back({KeysymName(keysym), false});
    pending_.back().lastOfText = true;
    if (!timer_.isActive()) timer_.start();
    return true;
}

void XdoTextTyper::closeConnection() {
    connection_.reset();
}

void XdoTextTyper::typeNext() {
    if (pending_.empty()) return;
    if (!connection_) {
        // A fresh connection per text: libxdo reads the keyboard mapping when it connects.
        xdo_t* xdo = xdo_new(options_.display.empty() ? nullptr : options_.display.c_str());
        if (xdo == nullptr) {
            if (!failureReported_) {
                const char* env = std::getenv("DISPLAY");
                const std::string name = !options_.display.empty() ? options_.display
                                         : env                     ? env
                                                                   : "";
                qWarning("z472: cannot type the text: the X11 display \"%s\" cannot be opened",
                         name.c_str());
            }
            failureReported_ = true;
            pending_.clear();
            emit finished();
            return;
        }
        xdo->quiet = 1;
        failureReported_ = false;
        connection_ = std::make_unique<Connection>();
        connection_->xdo = xdo;
    }

    // By keysym name rather than xdo_enter_text_window: that one converts the text with the
    // C library in the process's locale (which it resets from the environment), so under a
    // C or POSIX locale every non-ASCII character fails. A keysym name needs no locale.
    const Key key = pending_.front();
    pending_.pop_front();
    if (xdo_send_keysequence_window(connection_->xdo, CURRENTWINDOW, key.keysymName.c_str(),
                                    static_cast<useconds_t>(options_.keyDelayUs)) != 0)
        qWarning("z472: the key %s could not be typed", key.keysymName.c_str());
    if (key.lastOfText) closeConnection();

    if (pending_.empty()) {
        closeConnection();
        emit finished();
    } else {
        timer_.start();
    }
}

bool NoTextTyper::typeText(std::u16string_view /*text*/, std::string* why) {
    if (!told_) qWarning("z472: cannot type texts: %s", reason_.c_str());
    told_ = true;
    if (why) *why = reason_;
    return false;
}

std::vector<TextTyperFactory> DefaultTextTyperFactories() {
    std::vector<TextTyperFactory> list;
    // wlroots compositors offer the virtual-keyboard protocol to every client; the others
    // (KWin, Mutter) do not, and wtype would only fail there.
    list.push_back({"virtual keyboard (wtype)",
                    [](const DesktopSession& session, std::string* why,
                       BackendChoice*) -> std::unique_ptr<TextTyper> {
                        if (session.compositor != Compositor::Sway &&
                            session.compositor != Compositor::Hyprland)
                            return nullptr;
                        const std::string wtype = FindWtype();
                        if (wtype.empty()) {
                            *why = "wtype is not installed (package wtype)";
                            return nullptr;
                        }
                        WtypeTextTyper::Options options;
                        options.program = wtype;
                        return std::make_unique<WtypeTextTyper>(options);
                    }});
    list.push_back({"XTest",
                    [](const DesktopSession& session, std::string* why,
                       BackendChoice* choice) -> std::unique_ptr<TextTyper> {
                        const char* display = std::getenv("DISPLAY");
                        if (display == nullptr || *display == '\0') {
                            *why = "no X11 display (DISPLAY is not set)";
                            return nullptr;
                        }
                        if (session.wayland()) {
                            choice->backend = "XTest (X11 programs only)";
                            choice->note =
                                "texts reach X11 (XWayland) programs only: native Wayland "
                                "programs need the compositor's virtual keyboard (sway, "
                                "Hyprland, with wtype installed) or uinput typing turned on "
                                "(z472ctl uinput-typing on)";
                            choice->limited = true;
                        }
                        return std::make_unique<XdoTextTyper>(XdoTextTyper::Options{});
                    }});
    return list;
}

std::unique_ptr<TextTyper> CreateTextTyper(const DesktopSession& session,
                                           const std::vector<TextTyperFactory>& factories,
                                           BackendChoice* choice) {
    std::string notes;
    for (const TextTyperFactory& factory : factories) {
        if (!factory.open) continue;
        std::string why;
        BackendChoice candidate{factory.name, {}, false};
        if (auto typer = factory.open(session, &why, &candidate)) {
            if (choice) *choice = std::move(candidate);
            return typer;
        }
        if (!why.empty()) notes += (notes.empty() ? "" : "; ") + factory.name + ": " + why;
    }
    std::string reason = session.wayland()
                             ? "typing into other programs needs an X11 display (XWayland), and "
                               "this Wayland session has none"
                             : "typing into other programs needs an X11 display, and this "
                               "session has none";
    if (!notes.empty()) reason += " (" + notes + ")";
    if (choice) *choice = BackendChoice{"none", reason, true};
    return std::make_unique<NoTextTyper>(reason);
}

std::unique_ptr<TextTyper> CreateTextTyper() {
    return CreateTextTyper(DescribeDesktopSessionFromEnvironment(), DefaultTextTyperFactories());
}

}  // namespace z472
