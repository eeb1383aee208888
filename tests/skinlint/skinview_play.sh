#!/usr/bin/env bash
# z472-skinview on the painted gallery, driven by --play on the offscreen platform: every
# click that fires is logged once on stdout with its value, in order; a click that changes
# nothing (a checked tab of a group, a disabled button, an edit finished without a change)
# logs nothing. A pick from a submenu is logged as any other pick.
# Usage: skinview_play.sh PATH_TO_z472-skinview PATH_TO_BUILT_SKINS
set -euo pipefail
view=$1
skins=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen

script="click TAB_Values; click TAB_Values; click CHECK_WinKey; click CHECK_WinKey;
click NUMBER_Repeat:up; click NUMBER_Repeat:down; click NUMBER_Repeat:down;
click BUTTON_Disabled; click SWATCH_Blue; click SWATCH_Rainbow; click SWATCH_None; click KEY_A;
click MENU_Effect; pick Breathing; click MENU_Effect; highlight More effects; pick Starry;
row 2; type Gaming 2; type Gaming 2;
press SLIDER_Brightness:thumb; move 320 197; release; click BUTTON_Apply"

# The number box starts at 12 of 0..30. The brightness track is 306..520 with a 14-pixel
# thumb, so x = 320 is 7 pixels into the usable 200: 7 x 100 / 200 + 0.5 -> 4.
cat >"$tmp/expected" <<'LOG'
click TAB_Values checked=1
click CHECK_WinKey checked=1
click CHECK_WinKey checked=0
click NUMBER_Repeat value=13
click NUMBER_Repeat value=12
click NUMBER_Repeat value=11
click SWATCH_Blue colour=#0000FF
click SWATCH_Rainbow colour=rainbow
click SWATCH_None colour=none
click KEY_A colour=#FF00FF
click MENU_Effect
menu MENU_Effect item=Breathing
click MENU_Effect
menu MENU_Effect item=Starry
list LIST_Macros row=2
edit EDIT_Name text=Gaming 2
click SLIDER_Brightness value=4
click BUTTON_Apply
LOG
"$view" --play "$(echo "$script" | tr '\n' ' ')" --screenshot "$tmp/shot.png" --delay 100 \
  "$skins/gallery.ini" >"$tmp/out"
diff -u "$tmp/expected" "$tmp/out"
[ -s "$tmp/shot.png" ]

# A step naming no button stops the play with exit 1.
set +e
"$view" --play "click BUTTON_Nowhere" "$skins/gallery.ini" >/dev/null 2>"$tmp/err"
status=$?
set -e
[ "$status" -eq 1 ]
grep -q "no button BUTTON_Nowhere" "$tmp/err"
echo ok
