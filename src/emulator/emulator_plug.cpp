#include "emulator/emulator_plug.h"

namespace z472::emulator {

bool PlugEmulator(hid::InProcessBackend& backend, KeyboardEmulator& emulator, QString* why) {
    emulator.plugBackIn();
    if (!backend.plug(&emulator, why)) return false;
    // One connection per pair, also after re-plugging.
    QObject::disconnect(&emulator, &KeyboardEmulator::unplugRequested, &backend, nullptr);
    QObject::connect(&emulator, &KeyboardEmulator::unplugRequested, &backend,
                     [&backend, &emulator] { backend.unplug(&emulator); });
    return true;
}

}  // namespace z472::emulator
