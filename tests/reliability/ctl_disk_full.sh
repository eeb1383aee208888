#!/usr/bin/env bash
# What the user sees when a save does not fit: z472ctl writes a profile to the (emulated)
# keyboard with the configuration folder on a full tmpfs. The command must fail with the
# reason, and the files must stay as they were, whole, with no temporary file left.
# Needs root (a tmpfs in a private mount namespace); skips (77) otherwise.
#   ctl_disk_full.sh Z472CTL
set -euo pipefail
ctl=$1
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root to mount a tmpfs"; exit 77; fi
if [ -z "${Z472_IN_MOUNT_NS:-}" ]; then
  unshare -m true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }
  Z472_IN_MOUNT_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/../cli/lib/common.sh"
mnt=$tmp/mnt
mkdir "$mnt"
mount -t tmpfs -o size=1m tmpfs "$mnt" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
trap 'umount "$mnt" 2>/dev/null; rm -rf "$tmp"' EXIT
config=$mnt/config
files=$config/emulated

# With room: profile 2 becomes the active one.
expect 0 "$ctl" --emulate --config-dir "$config" apply 2
grep -q "ActiveProfile=2" "$files/config_Z472.ini" || fail "ActiveProfile=2 not saved"
sums() { (cd "$files" && md5sum Default?.Z472 config_Z472.ini); }
before=$(sums)

# Full: nothing more fits.
dd if=/dev/zero of="$mnt/filler" bs=4k 2>/dev/null || true
[ "$(df -B1 --output=avail "$mnt" | tail -1 | tr -d ' ')" -eq 0 ] || fail "the tmpfs is not full"

expect 1 "$ctl" --emulate --config-dir "$config" apply 1
cp "$tmp/err" "$tmp/apply-err"
grep -q "writing profile 1 failed: .*No space left on device" "$tmp/apply-err" ||
  fail "no reason given: $(cat "$tmp/apply-err")"
[ "$(sums)" = "$before" ] || fail "a file changed although its save failed"
for f in "$files"/Default?.Z472; do
  expect 0 "$ctl" profile check "$f"
done
grep -q "ActiveProfile=2" "$files/config_Z472.ini" || fail "config_Z472.ini lost its content"
if ls -a "$files" | grep -q '\.tmp-'; then fail "temporary files left: $(ls -a "$files")"; fi
echo "PASS: z472ctl apply on a full disk: exit 1, '$(grep -m1 failed "$tmp/apply-err")'"
