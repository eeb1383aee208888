#!/usr/bin/env bash
# cmake --install into a temporary prefix, then: every file is where a Debian desktop looks
# for it, the desktop entries and the AppStream metainfo pass their validators, the manual
# pages render and name every option --help names, and the installed configurator, started
# from a prefix moved elsewhere, finds its skins and shows its window on a private X server
# without a window manager or tray, where closing the window ends it.
#   install_test.sh BUILD-DIR
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
app_pid=""
xvfb_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
source "$(dirname "$0")/xvfb.sh"

for tool in desktop-file-validate appstreamcli man file; do
    command -v "$tool" >/dev/null ||
        skip "$tool is needed (apt-get install desktop-file-utils appstream man-db file)"
done
[[ -x "$build/brimvale-z472" ]] || skip "the configurator is not built"
ls "$build"/man/*.1.gz >/dev/null 2>&1 || skip "no manual pages were built (help2man missing)"

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
# A prefix moved after the install: the program must find its files from where it is now.
mv "$tmp/prefix" "$tmp/moved"
p="$tmp/moved"

# --- the files, where they belong -------------------------------------------------------------
expected=(
    bin/brimvale-z472 bin/z472ctl bin/z472-emulator
    share/brimvale-z472/skins/skin_main.ini share/brimvale-z472/skins/main_normal.bmp
    share/brimvale-z472/skins/ScrollBar.bmp share/brimvale-z472/skins/Z472
    share/brimvale-z472/Icon.ico share/brimvale-z472/IconUnplug.ico
    share/applications/brimvale-z472.desktop
    etc/xdg/autostart/brimvale-z472-autostart.desktop
    share/metainfo/example.brimvale.z472.metainfo.xml
    lib/udev/rules.d/60-brimvale-z472.rules
    share/man/man1/brimvale-z472.1.gz share/man/man1/z472ctl.1.gz
    share/man/man1/z472-emulator.1.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/brimvale-z472.png")
done
for f in "${expected[@]}"; do [[ -e "$p/$f" ]] || fail "not installed: $f"; done
for size in 16 48 256; do
    file "$p/share/icons/hicolor/${size}x${size}/apps/brimvale-z472.png" |
        grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is not that size"
done
grep -q 'TAG+="uaccess"' "$p/lib/udev/rules.d/60-brimvale-z472.rules" || fail "udev rule without uaccess"
# The uinput rule is the user's choice: shipped beside the data, never into a rules folder.
[[ -f "$p/share/brimvale-z472/61-brimvale-z472-uinput.rules" ]] || fail "the uinput rule is not shipped"
[[ -z "$(find "$p" -path '*rules.d*' -name '*uinput*')" ]] || fail "the uinput rule was installed into a rules folder"
grep -qx 'Exec=brimvale-z472 Hide' "$p/etc/xdg/autostart/brimvale-z472-autostart.desktop" ||
    fail "the autostart entry does not start the program with Hide"
[[ -z "$(find "$p/share/brimvale-z472/skins" -name 'gallery*')" ]] || fail "the gallery skin was installed"

# --- validators ---------------------------------------------------------------------------------
desktop-file-validate "$p/share/applications/brimvale-z472.desktop" \
    "$p/etc/xdg/autostart/brimvale-z472-autostart.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$p/share/metainfo/example.brimvale.z472.metainfo.xml" ||
    fail "appstreamcli validate"

# --- manual pages: they render, and say what --help says ---------------------------------------
for program in brimvale-z472 z472ctl z472-emulator; do
    MANWIDTH=200 man -l "$p/share/man/man1/$program.1.gz" >"$tmp/$program.man" 2>"$tmp/man.err" ||
        { cat "$tmp/man.err" >&2; fail "man -l $program"; }
    [[ -s "$tmp/$program.man" ]] || fail "the manual page of $program is empty"
    version=$("$p/bin/$program" --version)
    [[ "$version" =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version: $version"
    grep -qF "$program ${version#* }" "$tmp/$program.man" || fail "the page of $program has another version"
    # Every option --help names is on the page (the page is made from --help at build time).
    "$p/bin/$program" --help >"$tmp/$program.help" || fail "$program --help failed"
    grep -o -- '--[a-z][a-z-]*' "$tmp/$program.help" | sort -u | while read -r option; do
        grep -qF -- "$option" "$tmp/$program.man" || fail "$option is missing from the page of $program"
    done
done

# --- the installed program, started from the moved prefix ---------------------------------------
# Its only other way to skins is the configured prefix's folder: that must not exist, or the
# window would prove nothing.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[[ ! -e "$configured/share/brimvale-z472/skins" ]] ||
    skip "$configured/share/brimvale-z472/skins exists, so a found skin proves nothing here"
start_xvfb
runtime="$tmp/runtime"; mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    "$p/bin/brimvale-z472" --emulate >"$tmp/app.log" 2>&1 &
app_pid=$!
window=$(wait_for_main_window "$app_pid") ||
    { cat "$tmp/app.log" >&2; fail "the installed program did not show its window"; }
# This X server has no window manager and no tray: the program says so, and the window's own
# close button (the skin's "Exit" item) ends it.
grep -q "no system tray" "$tmp/app.log" || { cat "$tmp/app.log" >&2; fail "no word of the missing tray"; }
read -r wx wy < <(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
exit_item=$(awk -F'[=,]' '$2 == "Exit" {print int($4 + $6 / 2), int($5 + $7 / 2); exit}' \
    "$p/share/brimvale-z472/skins/skin_main.ini")
read -r ex ey <<<"$exit_item"
"$build/tools/xclick/z472-xclick" $((wx + ex)) $((wy + ey))
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "closing the window did not end the program without a tray"
status=0; wait "$app_pid" || status=$?
app_pid=""
[[ "$status" == 0 ]] || { cat "$tmp/app.log" >&2; fail "the program ended with status $status"; }
echo "installed into a moved prefix; window $window shown and closed (no tray); validators and manual pages pass"
