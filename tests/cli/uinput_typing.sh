#!/usr/bin/env bash
# z472ctl uinput-typing: the opt-in of typing through a kernel virtual keyboard, kept in
# desktop.ini of the configuration folder, and what status says about /dev/uinput.
set -euo pipefail
ctl=$1
source "$(dirname "$0")/lib/common.sh"
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }
config=$tmp/config

expect 1 "$ctl" --config-dir "$config" uinput-typing status
contains "$tmp/out" "typing through uinput is off"

expect 0 "$ctl" --config-dir "$config" uinput-typing on
contains "$tmp/out" "typing through uinput is on"
grep -q '^Uinput=1' "$config/desktop.ini" || fail "desktop.ini: $(cat "$config/desktop.ini")"
# The device line says whether this user can open it; without access the rule is explained.
if [ -w /dev/uinput ]; then
  contains "$tmp/out" "this user can open it"
else
  contains "$tmp/out" "/dev/uinput"
  contains "$tmp/out" 'TAG+="uaccess"'
  expect 1 "$ctl" --config-dir "$config" uinput-typing status
fi

# --emulate keeps its own setting, as the program's emulated configuration folder does.
expect 1 "$ctl" --config-dir "$config" --emulate uinput-typing status
contains "$tmp/out" "is off"

expect 0 "$ctl" --config-dir "$config" uinput-typing off
grep -q '^Uinput=0' "$config/desktop.ini" || fail "desktop.ini: $(cat "$config/desktop.ini")"

expect 2 "$ctl" uinput-typing maybe
contains "$tmp/err" "the verbs are status, on and off"
expect 2 "$ctl" uinput-typing on now
