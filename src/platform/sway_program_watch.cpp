#include "platform/sway_program_watch.h"

#include <cstdio>

#include "platform/compositor_event_stream.h"
#include "platform/compositor_json.h"
#include "platform/compositor_socket.h"

namespace z472 {

std::unique_ptr<SwayProgramWatch> SwayProgramWatch::Open(const std::string& socketPath,
                                                         std::string* why) {
    std::string reply;
    if (!SwayIpcRequest(socketPath, sway_ipc::kGetVersion, {}, &reply, why)) return nullptr;
    return std::unique_ptr<SwayProgramWatch>(new SwayProgramWatch(socketPath));
}

SwayProgramWatch::SwayProgramWatch(std::string socketPath) : socketPath_(std::move(socketPath)) {
    stream_ =
        new CompositorEventStream([this](std::string_view bytes) { readBytes(bytes); },
                                  [this](const std::string& why) { connectionEnded(why); }, this);
}

SwayProgramWatch::~SwayProgramWatch() = default;

QString SwayProgramWatch::modeText() const {
    return QStringLiteral(
        "Linked programs are recognised when one of their windows gets the focus (sway IPC)");
}

bool SwayProgramWatch::startWatching() {
    reader_ = SwayIpcReader();
    lastPid_ = 0;
    std::string why;
    if (!stream_->Open(socketPath_, EncodeSwayIpcMessage(sway_ipc::kSubscribe, R"(["window"])"),
                       &why)) {
        std::fprintf(stderr, "brimvale-z472: program watch: %s\n", why.c_str());
        return false;
    }
    return true;
}

void SwayProgramWatch::stopWatching() {
    stream_->Close();
}

void SwayProgramWatch::readBytes(std::string_view bytes) {
    reader_.Append(bytes);
    while (auto message = reader_.Next()) {
        if (message->type == sway_ipc::kSubscribe) {
            std::string error;
            if (!SwayCommandSucceeded(message->payload, &error))
                std::fprintf(stderr,
                             "brimvale-z472: program watch: sway refused the subscription: %s\n",
                             error.c_str());
            continue;
        }
        if (message->type != sway_ipc::kWindowEvent) continue;
        const auto pid = SwayFocusPidFromWindowEvent(message->payload);
        // Moving between two windows of one program is no news.
        if (!pid || *pid == lastPid_) continue;
        lastPid_ = *pid;
        reportProcess(*pid);
    }
    if (reader_.failed()) connectionEnded("the socket does not speak sway's IPC");
}

void SwayProgramWatch::connectionEnded(const std::string& why) {
    stream_->Close();
    std::fprintf(stderr, "brimvale-z472: program watch: the sway IPC connection ended (%s)\n",
                 why.c_str());
}

}  // namespace z472
