// Whether this session names a D-Bus session bus. The desktops' D-Bus backends are chosen
// only then: with no address libdbus would try to start a bus (X11 autolaunch), and choosing
// a backend never starts anything.
#pragma once

namespace z472 {

// $DBUS_SESSION_BUS_ADDRESS is set, or $XDG_RUNTIME_DIR/bus exists (the systemd user bus).
bool SessionBusNamed();

}  // namespace z472
