# Shared by the command-line tests: a temporary folder removed on exit, fail, and expect.
# Source it after `set -euo pipefail`.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# expect CODE COMMAND...: runs the command, keeps stdout in $tmp/out and stderr in $tmp/err,
# and fails unless it exited with CODE.
expect() {
  local want=$1; shift
  local got=0
  "$@" >"$tmp/out" 2>"$tmp/err" || got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, expected $want: $* ($(cat "$tmp/err"))"
}
