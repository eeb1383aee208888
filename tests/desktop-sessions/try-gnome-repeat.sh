#!/bin/bash
# Tries the key repeat inside a real GNOME Shell (gnome-shell --headless): the program's
# backend for a GNOME Wayland session writes GNOME's keyboard keys through GSettings (dconf,
# started by the private session bus); Mutter must then send the new repeat to a native
# Wayland client (wl_keyboard.repeat_info). Usage: try-gnome-repeat.sh BUILD_DIR. Needs
# gnome-shell and dconf; prints what happened, ends 0 when Mutter followed, 1 when the keys
# were not stored or Mutter did not follow, and 77 when the keys were stored but the shell's
# seat has no keyboard to send a repeat for: GNOME Shell 43 headless has none (a remote
# desktop session's virtual keyboard did not add one either), so there only the stored half
# can be checked.
# (See try-gnome-headless.sh for the stand-in system bus.)
set -u
command -v gnome-shell >/dev/null || { echo "gnome-shell is not installed"; exit 77; }
build=$(realpath "$1")
work=$(mktemp -d)
mkdir -m 700 "$work/runtime" "$work/home"
system_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=2 2>"$work/system-bus.pid" | head -1)
trap 'kill $(cat "$work/system-bus.pid") 2>/dev/null; rm -rf "$work"' EXIT
# A fresh user: dconf's database is made in its folder, the user's own is never touched.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DBUS_SYSTEM_BUS_ADDRESS="$system_bus"
unset XDG_CONFIG_HOME GSETTINGS_BACKEND

cat > "$work/session.sh" <<SESSION
#!/bin/sh
exec >"$work/out.log" 2>&1
gnome-shell --headless --wayland --no-x11 --virtual-monitor 800x600 >"$work/shell.log" 2>&1 &
shell=\$!
for i in \$(seq 1 60); do
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion >/dev/null 2>&1 && break
  sleep 0.5
done
export WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME
"$build/tests/platform/wayland_repeat_probe" >"$work/probe.log" 2>&1 &
probe=\$!
for i in \$(seq 1 100); do grep -q "^repeat " "$work/probe.log" && break; sleep 0.1; done
echo "before: \$(grep '^repeat ' "$work/probe.log" | tail -1)"
"$build/tests/platform/desktop_repeat_tool" 1 15
echo "tool: \$?"
# Delay index 1 is 500 ms; speed index 15 is an interval of 63 ms, which Mutter sends as
# 1000 / 63 = 15 per second.
for i in \$(seq 1 100); do grep -q "^repeat 15 500" "$work/probe.log" && break; sleep 0.1; done
echo "after: \$(grep '^repeat ' "$work/probe.log" | tail -1)"
echo "probe: \$(tr '\\n' ' ' < "$work/probe.log")"
echo "stored: \$(gsettings get org.gnome.desktop.peripherals.keyboard delay) \$(gsettings get org.gnome.desktop.peripherals.keyboard repeat-interval)"
kill \$probe \$shell
wait \$shell 2>/dev/null
SESSION
chmod +x "$work/session.sh"
timeout 90 dbus-run-session -- "$work/session.sh" 2>/dev/null
cat "$work/out.log"
grep -q "^stored: uint32 500 uint32 63" "$work/out.log" || { echo "the keys were not stored"; exit 1; }
if ! grep -q "^probe: .*keyboard" "$work/out.log"; then
    echo "the shell's seat has no keyboard: the repeat Mutter sends cannot be seen here"
    exit 77
fi
grep -q "^after: repeat 15 500" "$work/out.log" || { echo "Mutter did not send the new repeat"; tail -20 "$work/shell.log"; exit 1; }
