#!/bin/bash
# Tries the key repeat inside a real KWin (kwin_wayland --virtual --xwayland): the program's
# backend for a Plasma Wayland session writes kcminputrc and sends KConfig's change notice;
# KWin must then send the new repeat to a native Wayland client (wl_keyboard.repeat_info) and
# XWayland must take it too (xset q). Usage: try-kwin-repeat.sh BUILD_DIR. Needs kwin-wayland
# (and xset for the XWayland half); prints what happened, ends 0 when both followed.
# (See try-kwin-virtual.sh for why KWin runs from a copy named kwin_wayland.)
set -u
command -v kwin_wayland >/dev/null || { echo "kwin_wayland is not installed (package kwin-wayland)"; exit 77; }
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/config"
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
# KWin reads the same kcminputrc the program writes: a fresh one, with KWin's values at first.
export XDG_CONFIG_HOME="$work/config" XDG_CURRENT_DESKTOP=KDE
cat > "$work/inside.sh" <<INSIDE
#!/bin/sh
exec >"$work/out.log" 2>&1
"$build/tests/platform/wayland_repeat_probe" >"$work/probe.log" 2>&1 &
probe=\$!
for i in \$(seq 1 100); do grep -q "^repeat " "$work/probe.log" && break; sleep 0.1; done
echo "before: \$(grep '^repeat ' "$work/probe.log" | tail -1)"
"$build/tests/platform/desktop_repeat_tool" 1 15
echo "tool: \$?"
# Delay index 1 is 500 ms; speed index 15 is 15.81 per second, which KWin rounds up to 16.
for i in \$(seq 1 100); do grep -q "^repeat 16 500" "$work/probe.log" && break; sleep 0.1; done
echo "after: \$(grep '^repeat ' "$work/probe.log" | tail -1)"
if [ -n "\${DISPLAY:-}" ] && command -v xset >/dev/null; then
  for i in \$(seq 1 50); do xset q | grep -q "auto repeat delay:  500" && break; sleep 0.1; done
  echo "xwayland: \$(xset q | grep 'auto repeat delay')"
fi
kill \$probe
INSIDE
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR="$work/runtime" timeout 60 dbus-run-session -- "$work/kwin_wayland" --virtual \
    --xwayland --no-lockscreen --exit-with-session "$work/inside.sh" >"$work/kwin.log" 2>&1
cat "$work/out.log"
echo "kcminputrc:"; cat "$work/config/kcminputrc" 2>/dev/null
grep -q "^after: repeat 16 500" "$work/out.log" || { echo "KWin did not send the new repeat"; exit 1; }
if grep -q "^xwayland:" "$work/out.log"; then
    grep -q "^xwayland: .*delay:  500 .*rate:  16" "$work/out.log" || { echo "XWayland did not take it"; exit 1; }
fi
