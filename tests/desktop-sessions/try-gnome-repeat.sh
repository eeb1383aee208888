#!/bin/bash
# Tries the key repeat inside a real GNOME Shell: the program's backend for a GNOME Wayland
# session writes GNOME's keyboard keys through GSettings (dconf, started by the session bus);
# Mutter must then send the new repeat to a native Wayland client (wl_keyboard.repeat_info),
# and its XWayland must take it too (xset q). A headless GNOME Shell has no keyboard on its
# seat (so no repeat to see), so the shell runs nested, as an X11 client of a virtual KWin's
# XWayland, whose keyboard it takes. Usage: try-gnome-repeat.sh BUILD_DIR. Needs gnome-shell
# and kwin-wayland (and xset for the XWayland half); prints what happened, ends 0 when Mutter
# followed. (See try-kwin-virtual.sh and try-gnome-headless.sh for KWin's copy and the
# stand-in system bus.)
set -u
for program in gnome-shell kwin_wayland; do
    command -v $program >/dev/null || { echo "$program is not installed"; exit 77; }
done
build=$(realpath "$1")
work=$(mktemp -d)
mkdir -m 700 "$work/runtime" "$work/home"
system_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=2 2>"$work/system-bus.pid" | head -1)
trap 'kill $(cat "$work/system-bus.pid") 2>/dev/null; rm -rf "$work"' EXIT
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
# A fresh user for everything on the bus (dconf's service included): the user's own settings
# are never touched, and the shell and dconf read and write one database.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    DBUS_SYSTEM_BUS_ADDRESS="$system_bus"
unset GSETTINGS_BACKEND

cat > "$work/inside.sh" <<INSIDE
#!/bin/sh
exec >"$work/out.log" 2>&1
gnome-shell --nested --wayland --wayland-display=gnome-repeat >"$work/shell.log" 2>&1 &
shell=\$!
for i in \$(seq 1 60); do
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion >/dev/null 2>&1 && break
  sleep 0.5
done
export WAYLAND_DISPLAY=gnome-repeat XDG_CURRENT_DESKTOP=GNOME
"$build/tests/platform/wayland_repeat_probe" >"$work/probe.log" 2>&1 &
probe=\$!
for i in \$(seq 1 100); do grep -q "^repeat " "$work/probe.log" && break; sleep 0.1; done
echo "before: \$(grep '^repeat ' "$work/probe.log" | tail -1)"
"$build/tests/platform/desktop_repeat_tool" 2 15
echo "tool: \$?"
# Delay index 2 is 750 ms; speed index 15 is an interval of 63 ms, which Mutter sends as
# 1000 / 63 = 15 per second.
for i in \$(seq 1 100); do grep -q "^repeat 15 750" "$work/probe.log" && break; sleep 0.1; done
echo "after: \$(grep '^repeat ' "$work/probe.log" | tail -1)"
echo "stored: \$(gsettings get org.gnome.desktop.peripherals.keyboard delay) \$(gsettings get org.gnome.desktop.peripherals.keyboard repeat-interval)"
# Mutter's own XWayland ("Using public X11 display :N" in its log, its cookie in the
# runtime folder).
x=\$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/shell.log" | head -1)
export XAUTHORITY=\$(ls "$work/runtime"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
if [ -n "\$x" ] && command -v xset >/dev/null; then
  for i in \$(seq 1 50); do DISPLAY=\$x xset q | grep -q "auto repeat delay:  750" && break; sleep 0.1; done
  echo "xwayland: \$(DISPLAY=\$x xset q 2>&1 | grep 'auto repeat delay')"
fi
kill \$probe \$shell
wait \$shell 2>/dev/null
INSIDE
chmod +x "$work/inside.sh"
timeout 150 dbus-run-session -- "$work/kwin_wayland" --virtual --xwayland --no-lockscreen \
    --exit-with-session "$work/inside.sh" >"$work/kwin.log" 2>&1
cat "$work/out.log"
grep -q "^stored: uint32 750 uint32 63" "$work/out.log" || {
    echo "the keys were not stored"
    echo "--- kwin"; tail -20 "$work/kwin.log"; echo "--- gnome-shell"; tail -20 "$work/shell.log"
    exit 1
}
grep -q "^after: repeat 15 750" "$work/out.log" || { echo "Mutter did not send the new repeat"; tail -20 "$work/shell.log"; exit 1; }
if grep -q "^xwayland:" "$work/out.log"; then
    grep -q "^xwayland: .*delay:  750 .*rate:  15" "$work/out.log" || { echo "XWayland did not take it"; exit 1; }
fi
