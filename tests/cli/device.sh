#!/usr/bin/env bash
# z472ctl devices / read / apply / reset against the emulated keyboard, in process
# (--emulate) and over a HID bridge socket with z472-emulator as the device.
set -euo pipefail
# tmp, fail and expect; the trap below also ends the processes this test starts.
source "$(dirname "$0")/lib/common.sh"

ctl="$1"
emulator="$(dirname "$1")/z472-emulator"
emulator_pid=""
ctl_pid=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [[ -n "$ctl_pid" ]] && kill "$ctl_pid" 2>/dev/null || true
    [[ -n "$emulator_pid" ]] && kill "$emulator_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

contains() { grep -qF -- "$1" "$tmp/$2" || { cat "$tmp/$2" >&2; fail "'$1' missing in $2"; }; }

cfg="$tmp/config"

# ---- In process -------------------------------------------------------------------------
expect 0 "$ctl" --emulate --config-dir "$cfg" read
contains "product: Z472-PLT Gaming Keyboard" out
contains "firmware: 0005 (FW: 0.05)" out
contains "active profile: 0 (PROFILE1)" out
contains "colour matrix: sum" out
contains "key 3: class" out
# The emulated keyboard and the program's files live in emulated/ only.
[[ -f "$cfg/emulated/Default1.Z472" ]] || fail "no profile files in emulated/"
[[ ! -e "$cfg/Default1.Z472" ]] || fail "a profile file outside emulated/"

expect 0 "$ctl" --emulate --config-dir "$cfg" devices
contains '062A:8566 version 0005' out
expect 0 "$ctl" --emulate --json --config-dir "$cfg" devices
contains '"product":"Z472-PLT Gaming Keyboard"' out

# apply makes profile 2 the active one; the keyboard keeps it across runs.
expect 0 "$ctl" --emulate --config-dir "$cfg" apply 2
expect 0 "$ctl" --emulate --config-dir "$cfg" read
contains "active profile: 2 (PROFILE3)" out
contains "name: PROFILE3" out
expect 0 "$ctl" --emulate --json --config-dir "$cfg" read
contains '"activeProfileName":"PROFILE3"' out

# reset: the active profile's file, replaced by another profile (named PROFILE1), is rebuilt
# from profile 2's factory defaults.
expect 0 "$ctl" profile default 0 "$cfg/emulated/Default3.Z472"
expect 0 "$ctl" --emulate --config-dir "$cfg" read
contains "active profile: 2 (PROFILE1)" out
expect 0 "$ctl" --emulate --config-dir "$cfg" reset
contains "profile 2 reset" out
expect 0 "$ctl" --emulate --config-dir "$cfg" read
contains "active profile: 2 (PROFILE3)" out

# Usage errors.
expect 2 "$ctl" --emulate --config-dir "$cfg" apply 5
expect 2 "$ctl" --emulate --config-dir "$cfg" apply
expect 2 "$ctl" --emulate --config-dir "$cfg" read extra
expect 2 "$ctl" --emulate --hid-bridge "$tmp/x" read
expect 2 "$ctl" --wait soon --hid-bridge "$tmp/x" read
expect 2 "$ctl" --hid-bridge

# ---- Over the bridge ----------------------------------------------------------------------
sock="$tmp/bridge.sock"
bcfg="$tmp/bridge-config"
"$ctl" --hid-bridge "$sock" --wait 10 --config-dir "$bcfg" read >"$tmp/bridge.out" 2>"$tmp/bridge.err" &
ctl_pid=$!
for _ in $(seq 1 100); do
    [[ -S "$sock" ]] && break
    kill -0 "$ctl_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -S "$sock" ]] || fail "z472ctl did not create the bridge socket"
# The emulator keeps running while its stdin (a fifo held open here) is open; it ends when
# z472ctl closes the link.
mkfifo "$tmp/emu.in"
"$emulator" --connect "$sock" --no-timing --config-dir "$tmp/emu-config" \
    <"$tmp/emu.in" >"$tmp/emu.out" 2>&1 &
emulator_pid=$!
exec 3>"$tmp/emu.in"
rc=0
wait "$ctl_pid" || rc=$?
ctl_pid=""
[[ "$rc" == 0 ]] || { cat "$tmp/bridge.out" "$tmp/bridge.err" "$tmp/emu.out" >&2; fail "bridge read exit $rc"; }
grep -qF "product: Z472-PLT Gaming Keyboard" "$tmp/bridge.out" || fail "bridge read printed no keyboard"
grep -qF "keyboard: bridge:" "$tmp/bridge.out" || fail "bridge read: no bridge location"

# No device within the wait: exit 1 and a clear reason.
expect 1 "$ctl" --hid-bridge "$tmp/empty.sock" --wait 1 --config-dir "$bcfg" read
contains "no keyboard plugged into $tmp/empty.sock within 1 s" err
expect 1 "$ctl" --hid-bridge "$tmp/empty.sock" --wait 1 --config-dir "$bcfg" devices
contains "no keyboard plugged into" err

# The emulator's stdin "help" prints its command list (it once crashed on a changed heading).
python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1)
c, _ = s.accept()
while c.recv(65536): pass' "$tmp/help.sock" &
listener_pid=$!
for _ in $(seq 1 100); do [[ -S "$tmp/help.sock" ]] && break; sleep 0.1; done
rc=0
printf 'help\nquit\n' | "$emulator" --connect "$tmp/help.sock" --no-timing \
    --config-dir "$tmp/emu-help" >"$tmp/help.out" 2>&1 || rc=$?
wait "$listener_pid" 2>/dev/null || true
[[ "$rc" == 0 ]] || { cat "$tmp/help.out" >&2; fail "emulator help/quit exit $rc"; }
grep -qF "Commands on stdin" "$tmp/help.out" || { cat "$tmp/help.out" >&2; fail "emulator help printed no commands"; }

echo "device: all checks passed"
