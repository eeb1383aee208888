// Key names from the X server's keyboard layout: the character a key types at its base level
// in the layout the server uses now ("Q" for the key at scan 0x1E on a French layout), read
// through xkbcommon from a connection of its own. A layout change (setxkbmap, a desktop's
// layout switch, another group) is picked up at the next question, so the names follow it
// while the program runs. Keys whose base level types no visible character (Shift, F1,
// Enter, the keypad, Space) have no name here and keep the key tables' names.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/key_names.h"

namespace z472 {

class XkbKeyNameSource final : public PlatformKeyNameSource {
public:
    // Connects to `displayName` ($DISPLAY when empty); nullptr with the reason when there is
    // no X server or it lacks XKB.
    static std::shared_ptr<XkbKeyNameSource> Open(const std::string& displayName, std::string* why);
    ~XkbKeyNameSource() override;
    XkbKeyNameSource(const XkbKeyNameSource&) = delete;
    XkbKeyNameSource& operator=(const XkbKeyNameSource&) = delete;

    std::u16string Name(int scan, bool extended) override;

private:
    struct Connection;
    explicit XkbKeyNameSource(std::unique_ptr<Connection> connection);
    // Reads the layout change notices that arrived and rebuilds the keymap after one.
    void followLayoutChanges();

    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

// Installs the X server's layout as the source of key names when there is one; returns
// whether it did (`why` says why not).
bool InstallXkbKeyNames(const std::string& displayName, std::string* why);

// Installs a source that connects to the X server's layout the first time a name is asked
// for (so a program that shows no key name pays nothing at start-up) and gives no names,
// leaving the fixed ones, when that fails.
void InstallXkbKeyNamesOnFirstUse(const std::string& displayName);
std::shared_ptr<PlatformKeyNameSource> LazyXkbKeyNameSource(const std::string& displayName);

}  // namespace z472
