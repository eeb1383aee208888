#!/usr/bin/env bash
# z472ctl flash FILE against the emulated keyboard, in process (--emulate) and over a HID
# bridge socket with z472-emulator as the device: refusals before any device is opened, a
# synthetic image turned into HEX by objcopy as a user would, the keyboard back with the new
# version, a lasting fault reported as failure and repaired by the next flash.
set -euo pipefail
# tmp, fail and expect; the trap below also ends the processes this test starts.
source "$(dirname "$0")/lib/common.sh"

ctl="$1"
emulator="$(dirname "$1")/z472-emulator"
fwsynth="$(dirname "$1")/../tools/fwsynth/z472-fwsynth"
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

[[ -x "$fwsynth" ]] || fail "z472-fwsynth not built at $fwsynth"
command -v objcopy >/dev/null || fail "objcopy (binutils) is needed"
cfg="$tmp/config"

# A synthetic 59,776-byte image of version 0.07, as raw binary, turned into Intel HEX by
# objcopy under the name the rule wants.
mkdir "$tmp/fw" "$tmp/obj"
hex="$("$fwsynth" --version 7 "$tmp/fw")"
name="$(basename "$hex")"
objcopy -I binary -O ihex "${hex%.hex}.bin" "$tmp/obj/$name"
expect 0 "$ctl" firmware check "$tmp/obj/$name"
contains "valid, version 0x0007" out

# ---- Refusals: before any device is opened -------------------------------------------------
# A bridge nobody plugs into would keep z472ctl waiting 30 s; a refusal comes at once.
cp "$tmp/obj/$name" "$tmp/fw/firmware.hex"
start=$SECONDS
expect 1 timeout 10 "$ctl" --hid-bridge "$tmp/none.sock" --wait 30 flash "$tmp/fw/firmware.hex"
contains "firmware file refused" err
# The image sum in the name differs.
bad="$tmp/fw/QV-4172-TR3391B-261215-SYNTH.00-0007-0000.hex"
cp "$tmp/obj/$name" "$bad"
expect 1 timeout 10 "$ctl" --hid-bridge "$tmp/none.sock" --wait 30 flash "$bad"
contains "image sum" err
expect 1 timeout 10 "$ctl" --hid-bridge "$tmp/none.sock" --wait 30 flash "$tmp/fw/missing.hex"
(( SECONDS - start < 20 )) || fail "a refusal waited for a device"
[[ ! -e "$tmp/none.sock" ]] || fail "a refused flash opened the bridge"
expect 2 "$ctl" --emulate --config-dir "$cfg" flash
expect 2 "$ctl" --emulate --config-dir "$cfg" flash a.hex b.hex

# ---- In process ----------------------------------------------------------------------------
expect 0 "$ctl" --emulate --config-dir "$cfg" devices
contains "version 0005 (FW: 0.05)" out
contains "update: none (no built-in firmware)" out
expect 0 "$ctl" --emulate --config-dir "$cfg" flash "$tmp/obj/$name"
contains "flashed: the keyboard runs FW: 0.07" out
contains "Device initial…" err
contains "Data Verification ..." err
contains "100%  27008 of 27008 bytes" err
contains "Firmware update is successful." err
expect 0 "$ctl" --emulate --json --config-dir "$cfg" devices
contains '"version":"0007"' out
contains '"updateOffered":false' out

# ---- Over the bridge -----------------------------------------------------------------------
# bridge_flash WANT FILE [emulator options...]: z472ctl listens, z472-emulator plugs in.
bridge_flash() {
    local want="$1" file="$2"
    shift 2
    local sock="$tmp/bridge.sock"
    rm -f "$sock"
    "$ctl" --hid-bridge "$sock" --wait 10 --config-dir "$tmp/bridge-config" flash "$file" \
        >"$tmp/out" 2>"$tmp/err" &
    ctl_pid=$!
    for _ in $(seq 1 100); do
        [[ -S "$sock" ]] && break
        kill -0 "$ctl_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -S "$sock" ]] || fail "z472ctl did not create the bridge socket"
    rm -f "$tmp/emu.in"
    mkfifo "$tmp/emu.in"
    "$emulator" --connect "$sock" --no-timing --config-dir "$tmp/emu-config" "$@" \
        <"$tmp/emu.in" >"$tmp/emu.out" 2>&1 &
    emulator_pid=$!
    exec 3>"$tmp/emu.in"
    local rc=0
    wait "$ctl_pid" || rc=$?
    ctl_pid=""
    exec 3>&-
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=""
    [[ "$rc" == "$want" ]] || {
        cat "$tmp/out" "$tmp/err" "$tmp/emu.out" >&2
        fail "bridge flash exit $rc instead of $want"
    }
}

# A verify that always reads wrong: five attempts, failure, never success.
bridge_flash 1 "$tmp/obj/$name" --isp-fault verify:verify-mismatch:3
contains "Data validation failed!" err
contains "flashing failed: Data validation failed!" err
grep -qF "Firmware update is successful." "$tmp/err" && fail "success reported after a failed verify"
# The next flash repairs it, and the keyboard comes back over a new connection with 0.07.
bridge_flash 0 "$tmp/obj/$name"
contains "flashed: the keyboard runs FW: 0.07" out
grep -qF "restarting" "$tmp/emu.out" || { cat "$tmp/emu.out" >&2; fail "the emulator did not restart"; }
[[ "$(grep -c "plugged in:" "$tmp/emu.out")" == 2 ]] || { cat "$tmp/emu.out" >&2; fail "not plugged in again"; }

echo "flash: all checks passed"
