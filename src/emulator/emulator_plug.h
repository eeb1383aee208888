// Plugging the emulated keyboard into the in-process HID backend, as --emulate and the
// tests do: the emulator's unplug fault (and its destruction) unplug it from the backend.
#pragma once

#include <QString>

#include "emulator/keyboard_emulator.h"
#include "hid/inprocess_backend.h"

namespace z472::emulator {

// Plugs `emulator` in (again, after an unplug fault: the emulator is made ready first).
bool PlugEmulator(hid::InProcessBackend& backend, KeyboardEmulator& emulator,
                  QString* why = nullptr);

}  // namespace z472::emulator
