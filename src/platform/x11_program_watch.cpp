#include "platform/x11_program_watch.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include "core/x11_reply.h"

namespace z472 {

namespace {

// A list longer than this many windows is read only this far (no desktop has that many).
constexpr std::uint32_t kMaxClientListWindows = 65536;

// The reply parser reads the bytes at the offsets of xcb's structures.
using L = X11ReplyLayout;
static_assert(sizeof(xcb_get_property_reply_t) == L::kHeaderSize);
static_assert(offsetof(xcb_get_property_reply_t, format) == L::kPropertyFormatOffset);
static_assert(offsetof(xcb_get_property_reply_t, type) == L::kPropertyTypeOffset);
static_assert(offsetof(xcb_get_property_reply_t, value_len) == L::kPropertyValueLenOffset);
static_assert(sizeof(xcb_res_query_client_ids_reply_t) == L::kHeaderSize);
static_assert(offsetof(xcb_res_query_client_ids_reply_t, num_ids) == L::kClientIdsCountOffset);
static_assert(sizeof(xcb_res_client_id_value_t) == L::kClientIdValueHeaderSize);
// The mask is the u32 just before the length.
static_assert(offsetof(xcb_res_client_id_value_t, length) ==
              L::kClientIdMaskOffset + sizeof(std::uint32_t));
static_assert(offsetof(xcb_res_client_id_value_t, length) == L::kClientIdLengthOffset);
static_assert(XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID == L::kClientIdMaskLocalClientPid);
static_assert(XCB_ATOM_CARDINAL == L::kAtomCardinal && XCB_ATOM_WINDOW == L::kAtomWindow);

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// The bytes of a reply as xcb read them: the 32-byte header and 4 × length more.
template <typename T>
ByteSpan ReplyBytes(const XcbReply<T>& reply) {
    if (!reply) return {};
    return ByteSpan(reinterpret_cast<const std::uint8_t*>(reply.get()),
                    L::kHeaderSize + std::size_t{reply->length} * 4);
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

std::unique_ptr<X11ProgramWatch> X11ProgramWatch::Open(const std::string& displayName,
                                                       bool useXResource, std::string* why) {
    std::string name = displayName;
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        name = env ? env : "";
    }
    if (name.empty()) {
        if (why) *why = "no X11 display (DISPLAY is not set)";
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (why) *why = "cannot open the X11 display \"" + name + "\"";
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        xcb_disconnect(connection);
        if (why) *why = "the X11 display \"" + name + "\" has no such screen";
        return nullptr;
    }
    std::unique_ptr<X11ProgramWatch> watch(new X11ProgramWatch(connection, screens.data->root));
    watch->clientListAtom_ = InternAtom(connection, "_NET_CLIENT_LIST");
    watch->pidAtom_ = InternAtom(connection, "_NET_WM_PID");
    if (useXResource) {
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection, &xcb_res_id);
        if (extension != nullptr && extension->present) {
            XcbReply<xcb_res_query_version_reply_t> version(xcb_res_query_version_reply(
                connection, xcb_res_query_version(connection, 1, 2), nullptr));
            watch->xres_ = version && (version->server_major > 1 ||
                                       (version->server_major == 1 && version->server_minor >= 2));
        }
    }
    watch->hostName_ = HostName();
    if (watch->clientListAtom_ == XCB_ATOM_NONE || xcb_connection_has_error(connection)) {
        if (why) *why = "the X11 display \"" + name + "\" failed while setting up";
        return nullptr;
    }
    watch->notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection),
                                           QSocketNotifier::Read, watch.get());
    connect(watch->notifier_, &QSocketNotifier::activated, watch.get(),
            &X11ProgramWatch::readEvents);
    return watch;
}

X11ProgramWatch::X11ProgramWatch(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection), root_(root) {}

X11ProgramWatch::~X11ProgramWatch() {
    delete notifier_;  // before the descriptor it watches goes
    notifier_ = nullptr;
    xcb_disconnect(connection_);
}

QString X11ProgramWatch::modeText() const {
    return QStringLiteral("Linked programs are recognised by their new windows (X11)");
}

bool X11ProgramWatch::startWatching() {
    if (broken_) return false;
    // Events first, then the list: a change in between shows in the list and its event
    // finds nothing new.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    std::vector<std::uint32_t> list = readClientList();
    for (const std::uint32_t window : list) followWindow(window);
    std::sort(list.begin(), list.end());
    known_ = std::move(list);
    watching_ = true;
    xcb_flush(connection_);
    readEvents();  // events queued by the round trip above
    return !broken_;
}

void X11ProgramWatch::stopWatching() {
    watching_ = false;
    known_.clear();
    if (broken_) return;
    const std::uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

void X11ProgramWatch::readEvents() {
    if (broken_) return;
    for (;;) {
        bool listChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const int type = event->response_type & 0x7F;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (property->window == root_ && property->atom == clientListAtom_)
                    listChanged = true;
            } else if (type == XCB_DESTROY_NOTIFY) {
                // The server hands a destroyed window's id to the next client that asks,
                // often a new copy of the same program: forget it now, or a new window with
                // the old id would look known. Its list change may have been read already,
                // so the list is read again.
                const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                const auto it = std::lower_bound(known_.begin(), known_.end(), destroyed->window);
                if (it != known_.end() && *it == destroyed->window) {
                    known_.erase(it);
                    listChanged = true;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            // The server went away: nothing more will come, and a closed descriptor would
            // wake the notifier for ever.
            broken_ = true;
            watching_ = false;
            notifier_->setEnabled(false);
            return;
        }
        if (!listChanged || !watching_) return;
        std::vector<std::uint32_t> list = readClientList();
        std::vector<std::uint32_t> fresh;
        for (const std::uint32_t window : list) {
            if (std::binary_search(known_.begin(), known_.end(), window)) continue;
            fresh.push_back(window);
            followWindow(window);
        }
        std::sort(list.begin(), list.end());
        known_ = std::move(list);
        if (!fresh.empty()) reportWindows(fresh);
        // The round trips may have queued more events: look again.
    }
}

void X11ProgramWatch::followWindow(std::uint32_t window) {
    // Its destruction is reported to this connection (an error, if it is gone already, is
    // read and dropped with the events).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

std::vector<std::uint32_t> X11ProgramWatch::readClientList() {
    const auto cookie = xcb_get_property(connection_, 0, root_, clientListAtom_, XCB_ATOM_WINDOW, 0,
                                         kMaxClientListWindows);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    return ClientListFromReply(ReplyBytes(reply));
}

void X11ProgramWatch::reportWindows(const std::vector<std::uint32_t>& windows) {
    // All questions go out before the first answer is awaited: one round trip for a batch.
    struct Questions {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t machine;
        xcb_res_query_client_ids_cookie_t client;
    };
    std::vector<Questions> questions;
    questions.reserve(windows.size());
    for (const std::uint32_t window : windows) {
        Questions q{};
        q.pid = xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
        q.machine = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLIENT_MACHINE,
                                     XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
        if (xres_) {
            const xcb_res_client_id_spec_t byWindow{window,
                                                    XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            q.client = xcb_res_query_client_ids(connection_, 1, &byWindow);
        }
        questions.push_back(q);
    }
    std::vector<pid_t> processes;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const Questions& q = questions[i];
        // A window gone already gives errors instead of replies; they are freed and skipped.
        xcb_generic_error_t* error = nullptr;
        pid_t clientPid = 0;
        if (xres_) {
            XcbReply<xcb_res_query_client_ids_reply_t> reply(
                xcb_res_query_client_ids_reply(connection_, q.client, &error));
            std::free(error);
            error = nullptr;
            clientPid = LocalClientPidFromReply(ReplyBytes(reply));
        }
        pid_t windowPid = 0;
        {
            XcbReply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection_, q.pid, &error));
            if (error != nullptr) {
                // Destroyed while the list still named it (a busy window manager updates the
                // list late): forgotten, so that a window that gets its id later is new, and
                // not reported — its client may still be connected, and X-Resource would
                // name that program again for a window that no longer exists.
                const auto it = std::lower_bound(known_.begin(), known_.end(), windows[i]);
                if (it != known_.end() && *it == windows[i]) known_.erase(it);
                std::free(error);
                xcb_discard_reply(connection_, q.machine.sequence);
                continue;
            }
            std::free(error);
            error = nullptr;
            windowPid = WindowPidFromReply(ReplyBytes(reply));
        }
        bool thisHost = true;  // no WM_CLIENT_MACHINE: nothing says it is elsewhere
        {
            XcbReply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection_, q.machine, &error));
            std::free(error);
            error = nullptr;
            if (const auto machine = ClientMachineFromReply(ReplyBytes(reply)))
                thisHost = *machine == hostName_;
        }
        if (clientPid > 0)
            processes.push_back(clientPid);
        else if (windowPid > 0 && thisHost)
            processes.push_back(windowPid);
    }
    for (const pid_t pid : processes) {
        if (!watching_) break;  // a receiver stopped the watch
        reportProcess(pid);
    }
}

}  // namespace z472
