/*
 * Implements the z472ctl output helpers. Fail and Usage print a message to stderr and return the
 * matching exit code, Hex formats fixed-width hexadecimal, ReadBoundedFile turns the result of a
 * size-limited read into a success flag and a reason, and ActionClassName maps a key action class
 * to its readable name. Json builds its text in one string as calls arrive: each begin pushes a
 * "no element yet" flag onto first_ and each end pops it, and prefix uses the innermost flag to
 * decide whether a comma goes first. Callers must close every container they open, in order,
 * before calling str.
 */
#include "cli.h"

#include <cstdio>

#include "core/file_io.h"
#include "core/key_action.h"

namespace z472ctl {

int Fail(const std::string& message) {
    std::fprintf(stderr, "z472ctl: %s\n", message.c_str());
    return kExitFailure;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "z472ctl: %s\n(z472ctl --help lists the commands)\n", message.c_str());
    return kExitUsage;
}

// Upper-case, zero-padded to at least `digits` characters, never cut: Hex(0x99, 4) gives "0099"
// and Hex(0x12345, 4) gives "12345".
std::string Hex(std::uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// With no container open (first_ empty), no comma is written. An empty key means an array element
// or a bare top-level value, so an object key "" cannot be written through this.
void Json::prefix(std::string_view key) {
    if (!first_.empty()) {
        if (!first_.back()) out_ += ",";
        first_.back() = false;
    }
    if (!key.empty()) {
        writeString(key);
        out_ += ":";
    }
}

Json& Json::beginObject(std::string_view key) {
    prefix(key);
    out_ += "{";
    first_.push_back(true);
    return *this;
}

Json& Json::endObject() {
    out_ += "}";
    first_.pop_back();
    return *this;
}

Json& Json::beginArray(std::string_view key) {
    prefix(key);
    out_ += "[";
    first_.push_back(true);
    return *this;
}

Json& Json::endArray() {
    out_ += "]";
    first_.pop_back();
    return *this;
}

Json& Json::field(std::string_view key, std::string_view v) {
    prefix(key);
    writeString(v);
    return *this;
}

Json& Json::field(std::string_view key, long long v) {
    prefix(key);
    out_ += std::to_string(v);
    return *this;
}

Json& Json::field(std::string_view key, bool v) {
    prefix(key);
    out_ += v ? "true" : "false";
    return *this;
}

Json& Json::value(std::string_view v) {
    prefix({});
    writeString(v);
    return *this;
}

void Json::writeString(std::string_view v) {
    out_ += '"';
    for (unsigned char c : v) {
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out_ += buf;
                } else {
                    out_ += static_cast<char>(c);
                }
        }
    }
    out_ += '"';
}

Json& Json::value(long long v) {
    prefix({});
    out_ += std::to_string(v);
    return *this;
}

// The output vector is left untouched on any failure. A file over the limit gets its own message
// naming the limit, and every other failure passes on the reader's own error text.
bool ReadBoundedFile(const std::string& path, std::size_t maxBytes,
                     std::vector<std::uint8_t>& bytes, std::string* why) {
    z472::FileContents file = z472::ReadFileLimited(path, maxBytes);
    if (file.status == z472::ReadStatus::TooLarge) {
        if (why) *why = path + ": longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (file.status != z472::ReadStatus::Ok) {
        if (why) *why = file.error;
        return false;
    }
    bytes = std::move(file.bytes);
    return true;
}

// Any class value not listed gives "unknown", so the result is never null.
const char* ActionClassName(std::uint8_t cls) {
    switch (cls) {
        case z472::kClassMouse:
            return "mouse function";
        case z472::kClassMouseRepeat:
            return "mouse button repeat";
        case z472::kClassHotKey:
            return "key combination";
        case z472::kClassKeyRepeat:
            return "keyboard key repeat";
        case z472::kClassMultimedia:
            return "multimedia";
        case z472::kClassEditing:
            return "editing shortcut";
        case z472::kClassWindows:
            return "Windows function";
        case z472::kClassMacro:
            return "macro";
        case z472::kClassSpecial:
            return "special function";
        default:
            return "unknown";
    }
}

}  // namespace z472ctl
