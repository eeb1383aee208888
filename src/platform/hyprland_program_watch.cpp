/*
 * Follows the focus on Hyprland. Open checks that the request socket answers before a watch
 * exists. Each start resets the event parser and opens the event socket. Bytes from the socket
 * pass through readBytes, which parses events. For each activewindowv2 event it asks "j/clients"
 * to turn the window address into a pid, and it reports that pid when it differs from the last
 * one. Failures are printed to stderr instead of being returned.
 */
#include "platform/hyprland_program_watch.h"

#include <cstdio>

#include "platform/compositor_event_stream.h"
#include "platform/compositor_json.h"
#include "platform/compositor_socket.h"

namespace z472 {

std::unique_ptr<HyprlandProgramWatch> HyprlandProgramWatch::Open(const std::string& folder,
                                                                 std::string* why) {
    std::string reply;
    // Only success matters here; the version text is not used.
    if (!HyprlandRequest(folder + "/.socket.sock", "j/version", &reply, why)) return nullptr;
    return std::unique_ptr<HyprlandProgramWatch>(new HyprlandProgramWatch(folder));
}

HyprlandProgramWatch::HyprlandProgramWatch(std::string folder) : folder_(std::move(folder)) {
    // The first callback receives raw socket bytes, in chunks that need not align with events; the
    // second runs when the socket ends.
    stream_ = new CompositorEventStream(
        [this](std::string_view bytes) { readBytes(bytes); },
        [this](const std::string& why) {
            std::fprintf(stderr,
                         "brimvale-z472: program watch: Hyprland's event socket ended (%s)\n",
                         why.c_str());
        },
        this);
}

HyprlandProgramWatch::~HyprlandProgramWatch() = default;

QString HyprlandProgramWatch::modeText() const {
    return QStringLiteral(
        "Linked programs are recognised when one of their windows gets the focus (Hyprland)");
}

bool HyprlandProgramWatch::startWatching() {
    // A fresh parser and lastPid_ on each start: no partial event carries over, and the first
    // focus is reported even when its pid matches the last one before the restart.
    reader_ = HyprlandEventReader();
    lastPid_ = 0;
    std::string why;
    if (!stream_->Open(folder_ + "/.socket2.sock", {}, &why)) {
        std::fprintf(stderr, "brimvale-z472: program watch: %s\n", why.c_str());
        return false;
    }
    return true;
}

void HyprlandProgramWatch::stopWatching() {
    stream_->Close();
}

void HyprlandProgramWatch::readBytes(std::string_view bytes) {
    reader_.Append(bytes);
    while (auto event = reader_.Next()) {
        if (event->name != "activewindowv2") continue;
        if (auto address = HyprlandWindowAddress(event->data)) windowFocused(*address);
        // Reporting may stop the watch and close the stream; the remaining events are then left
        // unread.
        if (!stream_->isOpen()) return;
    }
}

void HyprlandProgramWatch::windowFocused(const std::string& address) {
    std::string reply;
    std::string why;
    // The whole client list is fetched again for each focus event.
    if (!HyprlandRequest(folder_ + "/.socket.sock", "j/clients", &reply, &why)) {
        std::fprintf(stderr, "brimvale-z472: program watch: Hyprland's clients: %s\n", why.c_str());
        return;
    }
    const auto pid = HyprlandClientPid(reply, address);
    // Focus moving between windows of one process reports it only once.
    if (!pid || *pid == lastPid_) return;
    lastPid_ = *pid;
    reportProcess(*pid);
}

}  // namespace z472
