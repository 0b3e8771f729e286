#!/usr/bin/env bash
# The toolbar customisation page in a real window under a virtual X server, driven by
# real mouse drags:
#  - 表示 > ﾂｰﾙﾊﾞｰのｶｽﾀﾏｲｽﾞ opens the page; a click on a bar's button does not run it;
#  - the first button dragged onto the drawing leaves its bar; ｷｬﾝｾﾙ brings it back;
#  - dragged off again and confirmed with 了解, it stays off after a restart.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

convert -size 800x600 xc:white -fill black -draw "rectangle 100,100 300,300" \
  -monochrome -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# Whether two screenshots are the same in a region.
same() {
  cmp -s <(convert "$work/$1.png" -crop "$3" +repage rgb:-) \
    <(convert "$work/$2.png" -crop "$3" +repage rgb:-)
}
open_page() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 0.2
  xdotool key alt+v
  sleep 0.4
  xdotool key z
  page="$(dialog 'ｶｽﾀﾏｲｽﾞ')"
  [ -n "$page" ] || fail "the customisation page did not open"
  sleep 0.5
}

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
# The first toolbar row; its first button sits right of the bar's handle.
row="300x26+${wx}+$((wy + 49))"
bx=$((wx + 24)); by=$((wy + 62))
shot before
title0="$(xdotool getwindowname "$win")"

open_page
shot page
# A click on the first button (新規作成) selects it: no new drawing appears.
xdotool mousemove "$bx" "$by" click 1
sleep 0.8
[ "$(xdotool getwindowname "$win")" = "$title0" ] || fail "the button ran in customise mode"
shot selected
drag "$bx" "$by" $((wx + ww / 2)) $((wy + wh / 2))
shot removed
same before removed "$row" && fail "the dragged button is still on its bar"
# ｷｬﾝｾﾙ: the bar as it was.
xdotool windowfocus --sync "$page" 2>/dev/null
sleep 0.2
xdotool key Escape
sleep 0.8
shot cancelled
same before cancelled "$row" || fail "Cancel did not bring the button back"

# Off again and confirmed: kept for the next start.
open_page
drag "$bx" "$by" $((wx + ww / 2)) $((wy + wh / 2))
xdotool windowfocus --sync "$page" 2>/dev/null
sleep 0.2
xdotool key Return
sleep 0.8
shot confirmed
same before confirmed "$row" && fail "the button came back after 了解"
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f Up Return
stop
start "$work/sheet.tif"
shot restarted
same confirmed restarted "$row" || fail "the arrangement was not kept for the next start"
xdotool key alt+f Up Return
stop
echo "ok"
