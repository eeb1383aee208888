#!/bin/bash
# Tries the KWin program watch inside a real KWin (kwin_wayland --virtual): the shipped
# script is loaded through KWin's scripting interface, and a native Wayland window (the
# configurator itself, QT_QPA_PLATFORM=wayland) must be reported by its executable.
# Usage: try-kwin-virtual.sh BUILD_DIR. Needs kwin-wayland; prints what happened, ends 0 when
# the window was reported.
#
# kwin_wayland carries file capabilities (cap_sys_resource) that an exec in a container
# without them refuses ("Operation not permitted"); a copy without them runs, but KWin's
# platform plugin loads only into an executable named kwin_wayland, so the copy keeps the
# name.
set -u
command -v kwin_wayland >/dev/null || { echo "kwin_wayland is not installed (package kwin-wayland)"; exit 77; }
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
# KWin does not pass its session program's output on: the program writes to a file.
cat > "$work/inside.sh" <<INSIDE
#!/bin/sh
exec >"$work/out.log" 2>&1
"$build/tests/platform/desktop_watch_probe" kwin "$source_dir/desktop-integration/kwin/brimvale-z472-focus.js" 20 >"$work/probe.log" &
probe=\$!
# The window opens once the script runs (its first call confirms the watch).
for i in \$(seq 1 100); do grep -q confirmed "$work/probe.log" && break; sleep 0.1; done
QT_QPA_PLATFORM=wayland XDG_CONFIG_HOME="$work/config" "$build/brimvale-z472" --emulate >/dev/null 2>&1 &
echo "client: \$!"
wait \$probe
echo "probe: \$?"
cat "$work/probe.log"
INSIDE
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR="$work/runtime" timeout 60 dbus-run-session -- "$work/kwin_wayland" --virtual \
    --no-lockscreen --exit-with-session "$work/inside.sh" >"$work/kwin.log" 2>&1
cat "$work/out.log"
grep -q "^probe: 0" "$work/out.log"
