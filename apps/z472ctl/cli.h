// Shared pieces of z472ctl: the parsed command line, exit codes and output helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace z472ctl {

enum Exit { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Args {
    std::vector<std::string> words;  // the words after the command group and verb
    std::string verb;
    bool json = false;
    // Global options of the device commands.
    bool emulate = false;   // --emulate: the in-process keyboard emulator
    std::string hidBridge;  // --hid-bridge PATH: listen there for bridge devices
    int waitSeconds = 10;   // --wait SECONDS: how long to wait for a bridge device
    std::string configDir;  // --config-dir DIR
};

// Prints "z472ctl: <message>" to stderr and returns the exit code.
int Fail(const std::string& message);
int Usage(const std::string& message);

// A minimal JSON writer: objects, arrays, strings (escaped), numbers and booleans. Commas
// are placed automatically; the caller only opens and closes.
class Json {
public:
    Json& beginObject(std::string_view key = {});
    Json& endObject();
    Json& beginArray(std::string_view key = {});
    Json& endArray();
    Json& field(std::string_view key, std::string_view value);
    Json& field(std::string_view key, const char* value) {
        return field(key, std::string_view(value));
    }
    Json& field(std::string_view key, long long value);
    Json& field(std::string_view key, bool value);
    Json& value(std::string_view v);
    Json& value(long long v);
    std::string str() const { return out_ + "\n"; }

private:
    void prefix(std::string_view key);
    void writeString(std::string_view v);
    std::string out_;
    std::vector<bool> first_;  // per open container: no element written yet
};

std::string Hex(std::uint32_t value, int digits);

// Reads a whole file of at most maxBytes bytes (a longer one is refused without being read),
// so a huge or hostile file is never loaded.
bool ReadBoundedFile(const std::string& path, std::size_t maxBytes,
                     std::vector<std::uint8_t>& bytes, std::string* why);

// The readable name of a key action class ("macro", "multimedia", ...).
const char* ActionClassName(std::uint8_t cls);  // upper case, zero-padded, no prefix

}  // namespace z472ctl
