#!/bin/bash
# Tries the GNOME Shell extension and its program watch inside a real GNOME Shell
# (gnome-shell --headless): z472ctl installs the extension for a fresh user (the running
# shell does not know it yet, so it is enabled from the next login), a second shell start
# loads it, and a native Wayland window (foot) must be reported by its executable.
# Usage: try-gnome-headless.sh BUILD_DIR. Needs gnome-shell and foot; ends 0 when the window
# was reported.
#
# GNOME Shell needs a system bus (it asks logind); a private bus stands in for it. It opens
# the overview when its start-up is complete, and there no new window takes the focus, so the
# overview is closed first (org.gnome.Shell's OverviewActive).
set -u
for program in gnome-shell foot; do
    command -v $program >/dev/null || { echo "$program is not installed"; exit 77; }
done
build=$(realpath "$1")
work=$(mktemp -d)
mkdir -m 700 "$work/runtime" "$work/home"
system_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=2 2>"$work/system-bus.pid" | head -1)
trap 'kill $(cat "$work/system-bus.pid") 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DBUS_SYSTEM_BUS_ADDRESS="$system_bus"

cat > "$work/session.sh" <<'SESSION'
#!/bin/sh
gnome-shell --headless --wayland --no-x11 --virtual-monitor 800x600 >"$XDG_RUNTIME_DIR/shell.log" 2>&1 &
shell=$!
for i in $(seq 1 60); do
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion >/dev/null 2>&1 && break
  sleep 0.5
done
sh -c "$1"
kill $shell
wait $shell 2>/dev/null
SESSION
chmod +x "$work/session.sh"

ctl="$build/apps/z472ctl"
probe="$build/tests/platform/desktop_watch_probe"
echo "== first login: install"
timeout 90 dbus-run-session -- "$work/session.sh" \
    "$ctl gnome-extension status; $ctl gnome-extension install; $ctl gnome-extension status" 2>/dev/null
echo "== second login: the extension runs"
timeout 90 dbus-run-session -- "$work/session.sh" "
    $ctl gnome-extension status
    overview='gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties'
    # The overview opens when the shell's start-up is complete; it is closed after that.
    for i in \$(seq 1 100); do \$overview.Get org.gnome.Shell OverviewActive | grep -q true && break; sleep 0.1; done
    \$overview.Set org.gnome.Shell OverviewActive '<false>' >/dev/null
    for i in \$(seq 1 100); do \$overview.Get org.gnome.Shell OverviewActive | grep -q false && break; sleep 0.1; done
    $probe gnome 20 >$work/probe.log & probe=\$!
    for i in \$(seq 1 100); do grep -q confirmed $work/probe.log && break; sleep 0.1; done
    WAYLAND_DISPLAY=wayland-0 foot -e sleep 30 >/dev/null 2>&1 &
    echo \"client: \$!\"
    wait \$probe
    echo \"probe: \$?\"
    cat $work/probe.log" 2>/dev/null | tee "$work/out.log"
grep -q "^probe: 0" "$work/out.log"
