#!/usr/bin/env bash
# The Debian package: built by CPack from the build tree, installed with apt-get (which
# resolves the dependencies dpkg-shlibdeps computed), used, purged; afterwards dpkg knows
# nothing of it and none of its files is left, while a user's own data stays untouched.
# Runs as root only (CI runs it so), and not while another apt or dpkg holds the lock.
#   package_test.sh BUILD-DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
installed=""
cleanup() {
    if [[ -n "$installed" ]]; then
        apt-get purge -y -qq -o DPkg::Lock::Timeout=60 brimvale-z472 >/dev/null 2>&1 || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

[[ "$(id -u)" == 0 ]] || skip "installing a package needs root (CI runs this test as root)"
command -v apt-get >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
    skip "apt-get and dpkg-shlibdeps are needed (apt-get install dpkg-dev)"
if dpkg-query -W -f='${Status}' brimvale-z472 2>/dev/null | grep -q "ok installed"; then
    skip "brimvale-z472 is installed on this machine; the test does not replace it"
fi

# --- build -------------------------------------------------------------------------------------
(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/out/brimvale-z472_*.deb 2>/dev/null | head -1)
[[ -n "$deb" ]] || { cat "$tmp/cpack.log" >&2; fail "no package was written"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the binaries: the C++ runtime and Qt's libraries are among them.
for library in libstdc++6 libqt6widgets6 libudev1; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# --- install --------------------------------------------------------------------------------------
if ! apt-get install -y -qq -o DPkg::Lock::Timeout=0 "$deb" >"$tmp/apt.log" 2>&1; then
    if grep -qi "could not get lock\|unable to acquire the dpkg frontend lock\|is another process using it" "$tmp/apt.log"; then
        skip "apt is busy (another apt-get or dpkg holds its lock)"
    fi
    cat "$tmp/apt.log" >&2
    fail "apt-get install ./$(basename "$deb") failed"
fi
installed=1
dpkg -L brimvale-z472 >"$tmp/files"
for f in /usr/bin/brimvale-z472 /usr/bin/z472ctl /usr/bin/z472-emulator \
         /usr/share/brimvale-z472/skins/skin_main.ini /usr/lib/udev/rules.d/60-brimvale-z472.rules \
         /usr/share/applications/brimvale-z472.desktop /etc/xdg/autostart/brimvale-z472-autostart.desktop \
         /usr/share/man/man1/z472ctl.1.gz /usr/share/icons/hicolor/48x48/apps/brimvale-z472.png; do
    grep -qx "$f" "$tmp/files" || fail "the package does not hold $f"
    [[ -e "$f" ]] || fail "$f is not on the disk after the install"
done

# --- it runs: the command line reads the emulated keyboard through the installed files ---------
home="$tmp/home"
mkdir -p "$home"
/usr/bin/brimvale-z472 --version | grep -q "^brimvale-z472 " || fail "brimvale-z472 --version"
HOME="$home" XDG_CONFIG_HOME="$home/.config" /usr/bin/z472ctl --emulate read >"$tmp/read.out" 2>&1 ||
    { cat "$tmp/read.out" >&2; fail "the installed z472ctl cannot read the emulated keyboard"; }
user_data="$home/.config/brimvale-z472/emulated"
[[ -f "$user_data/Default1.Z472" ]] || fail "the run left no user data to protect"

# --- purge -----------------------------------------------------------------------------------------
HOME="$home" apt-get purge -y -qq -o DPkg::Lock::Timeout=60 brimvale-z472 >"$tmp/purge.log" 2>&1 ||
    { cat "$tmp/purge.log" >&2; fail "apt-get purge failed"; }
installed=""
if dpkg-query -W -f='${Status}' brimvale-z472 2>/dev/null | grep -q "installed\|config-files"; then
    fail "dpkg still knows the package: $(dpkg-query -W -f='${Status}' brimvale-z472)"
fi
left=()
while read -r f; do
    [[ -e "$f" && ! -d "$f" ]] && left+=("$f")
done <"$tmp/files"
[[ ${#left[@]} -eq 0 ]] || fail "left behind: ${left[*]}"
for d in /usr/share/brimvale-z472 /usr/share/doc/brimvale-z472; do
    [[ ! -e "$d" ]] || fail "left behind: $d"
done
[[ -f "$user_data/Default1.Z472" ]] || fail "the purge deleted a user's data"
echo "built $(basename "$deb"), installed, ran, purged; nothing left behind"
