#include "emulator/emulator_plug.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace z472::emulator {

bool PlugEmulator(hid::InProcessBackend& backend, KeyboardEmulator& emulator, QString* why) {
    emulator.plugBackIn();
    if (!backend.plug(&emulator, why)) return false;
    // One connection per pair, also after re-plugging.
    QObject::disconnect(&emulator, &KeyboardEmulator::unplugRequested, &backend, nullptr);
    QObject::connect(&emulator, &KeyboardEmulator::unplugRequested, &backend,
                     [&backend, &emulator] { backend.unplug(&emulator); });
    // A restart after flashing: off the bus, and back with the new firmware a moment later.
    QObject::disconnect(&emulator, &KeyboardEmulator::reenumerateRequested, &backend, nullptr);
    QObject::connect(&emulator, &KeyboardEmulator::reenumerateRequested, &backend,
                     [&backend, &emulator](int downMs) {
                         backend.unplug(&emulator);
                         // The emulator may be gone by then (a test ends, the program quits).
                         QPointer<KeyboardEmulator> alive(&emulator);
                         QTimer::singleShot(downMs, &backend, [&backend, alive] {
                             QString why;
                             if (alive && !PlugEmulator(backend, *alive, &why))
                                 qWarning().noquote() << "emulated keyboard: not back:" << why;
                         });
                     });
    return true;
}

}  // namespace z472::emulator
