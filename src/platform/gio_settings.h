// One GSettings schema of the desktop (GNOME's settings), read and written in process through
// GIO, the library every GNOME program uses for them. GIO is loaded when first needed from
// libgio-2.0.so.0, which Qt's core library already brings into the process on Debian, so no
// header or build dependency is added; without it (or without the schema, or with GSettings
// keeping values only in memory) Open() says why and nothing is written.
//
// A write goes to the settings back end at once without waiting (dconf sends it to its
// service on a thread of its own, and a read gives the new value straight away); Sync()
// waits until it is stored. Reads come from dconf's mapped database, never from a round trip.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace z472 {

class GioSettings {
public:
    // A key the caller needs and its GVariant type ("u" for uint32, "b" for a boolean).
    using Key = std::pair<std::string, std::string>;

    // Opens `schema` on the default back end (dconf in a GNOME session), or on a keyfile back
    // end at `keyfile` when it is not empty (tests: GLib's own keyfile format). nullptr with the
    // reason when GIO cannot be loaded, the schema is not installed, a key is missing or has
    // another type, or the default back end keeps values only in memory (the package
    // dconf-gsettings-backend is missing).
    static std::unique_ptr<GioSettings> Open(const std::string& schema,
                                             const std::vector<Key>& keys,
                                             const std::string& keyfile, std::string* why);
    // Waits until every write is stored (see Sync), then lets the object go.
    ~GioSettings();
    GioSettings(const GioSettings&) = delete;
    GioSettings& operator=(const GioSettings&) = delete;

    // Keys must be among those Open() checked.
    unsigned getUint(const char* key) const;
    bool getBool(const char* key) const;
    // False when the key is locked down (not writable) or GIO refused the value.
    [[nodiscard]] bool setUint(const char* key, unsigned value);
    [[nodiscard]] bool setBool(const char* key, bool value);
    bool writable(const char* key) const;

    // Waits until the writes made so far have reached the back end's store.
    static void Sync();

private:
    explicit GioSettings(void* settings) : settings_(settings) {}
    void* settings_;  // GSettings*
};

}  // namespace z472
