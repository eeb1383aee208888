#include "core/compositor_ipc.h"

#include <cstring>

namespace z472 {

std::string EncodeSwayIpcMessage(std::uint32_t type, std::string_view payload) {
    std::string bytes(sway_ipc::kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    char header[8];
    std::memcpy(header, &length, 4);  // the machine's own byte order, as sway reads it
    std::memcpy(header + 4, &type, 4);
    bytes.append(header, sizeof header);
    bytes.append(payload);
    return bytes;
}

std::optional<SwayIpcMessage> SwayIpcReader::Next() {
    if (failed_) return std::nullopt;
    const std::size_t available = buffer_.size() - start_;
    // The magic is checked as soon as its bytes are there, so a foreign stream fails early.
    const std::size_t magicBytes = std::min(available, sway_ipc::kMagic.size());
    if (std::string_view(buffer_).substr(start_, magicBytes) !=
        sway_ipc::kMagic.substr(0, magicBytes)) {
        failed_ = true;
        return std::nullopt;
    }
    if (available < sway_ipc::kHeaderSize) return std::nullopt;
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::memcpy(&length, buffer_.data() + start_ + 6, 4);
    std::memcpy(&type, buffer_.data() + start_ + 10, 4);
    if (length > sway_ipc::kMaxPayload) {
        failed_ = true;
        return std::nullopt;
    }
    if (available - sway_ipc::kHeaderSize < length) return std::nullopt;
    SwayIpcMessage message;
    message.type = type;
    message.payload = buffer_.substr(start_ + sway_ipc::kHeaderSize, length);
    start_ += sway_ipc::kHeaderSize + length;
    // Drop what was handed out once it is most of the buffer, so a long session does not
    // keep every event it ever read.
    if (start_ == buffer_.size() || start_ > buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return message;
}

void HyprlandEventReader::Append(std::string_view bytes) {
    buffer_.append(bytes);
}

std::optional<HyprlandEvent> HyprlandEventReader::Next() {
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end == std::string::npos) {
            if (buffer_.size() > kMaxLine) {
                // Never keep an endless line: forget it and skip to its end.
                buffer_.clear();
                skippingLongLine_ = true;
            }
            return std::nullopt;
        }
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (skippingLongLine_) {
            skippingLongLine_ = false;
            continue;
        }
        const std::size_t separator = line.find(">>");
        if (separator == std::string::npos || separator == 0) continue;
        return HyprlandEvent{line.substr(0, separator), line.substr(separator + 2)};
    }
}

std::optional<std::string> HyprlandWindowAddress(std::string_view data) {
    if (data.starts_with("0x")) data.remove_prefix(2);
    if (data.empty() || data.size() > 16) return std::nullopt;
    for (char c : data) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return std::nullopt;
    }
    std::string address = "0x";
    for (char c : data) address += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    return address;
}

}  // namespace z472
