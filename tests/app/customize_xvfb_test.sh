#!/usr/bin/env bash
# The toolbar customisation page in a real window under a virtual X server, driven by
# real mouse drags:
#  - 表示 > ﾂｰﾙﾊﾞｰのｶｽﾀﾏｲｽﾞ opens the page; a click on a bar's button does not run it;
#  - the first button dragged onto the drawing leaves its bar; ｷｬﾝｾﾙ brings it back;
#  - dragged off again and confirmed with 了解, it stays off after a restart;
#  - while customising, greyed buttons show plainly and the picked one wears a frame of
#    alternating black and white pixels;
#  - the line-type box dragged by its right edge grows by the travel, a button dragged
#    from the page onto the drawing makes a new bar floating where it was let go, and both
#    are there again after a restart.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

convert -size 800x600 xc:white -fill black -draw "rectangle 100,100 300,300" \
  -monochrome -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# Whether two screenshots are the same in a region.
same() {
  cmp -s <(convert "$work/$1.png" -crop "$3" +repage rgb:-) \
    <(convert "$work/$2.png" -crop "$3" +repage rgb:-)
}
# Pure black and pure white pixels in a region of a screenshot.
pure() {
  convert "$work/$1.png" -crop "$2" +repage txt:- | grep -c "$3"
}
# The longest run of dark pixels along a row of a region.
longest_run() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 30% -depth 8 txt:- |
    awk -F'[,: ]+' 'NR > 1 { if ($2 != y) { y = $2; run = 0 }
                             if ($0 ~ /#000000/) { run++; if (run > best) best = run } else run = 0 }
                    END { print best + 0 }'
}
open_page() {
  give_focus "$win"
  menu alt+v z
  page="$(dialog 'ｶｽﾀﾏｲｽﾞ')"
  [ -n "$page" ] || fail "the customisation page did not open"
  settle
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
settle
[ "$(xdotool getwindowname "$win")" = "$title0" ] || fail "the button ran in customise mode"
shot selected
# Greyed buttons show plainly: more dark pixels on the bar than before.
bar="800x26+${wx}+$((wy + 49))"
[ "$(dark page "$bar")" -gt $(( $(dark before "$bar") + 150 )) ] ||
  fail "the greyed buttons did not show plainly while customising"
# The frame of the picked button: black and white pixels in turn.
ring="40x40+$((bx - 20))+$((by - 20))"
[ "$(pure selected "$ring" '#000000')" -gt $(( $(pure before "$ring" '#000000') + 40 )) ] ||
  fail "no patterned frame round the picked button"
[ "$(pure selected "$ring" '#FFFFFF')" -gt $(( $(pure before "$ring" '#FFFFFF') + 40 )) ] ||
  fail "no patterned frame round the picked button"
drag "$bx" "$by" $((wx + ww / 2)) $((wy + wh / 2))
shot removed
same before removed "$row" && fail "the dragged button is still on its bar"
# ｷｬﾝｾﾙ: the bar as it was.
give_focus "$page"
settle
xdotool key Escape
settle
shot cancelled
same before cancelled "$row" || fail "Cancel did not bring the button back"

# Off again and confirmed: kept for the next start.
open_page
drag "$bx" "$by" $((wx + ww / 2)) $((wy + wh / 2))
give_focus "$page"
settle
xdotool key Return
settle
shot confirmed
same before confirmed "$row" && fail "the button came back after 了解"

# The line-type box, second row: its sample line grows with the box. One restart below
# shows every change of the page kept.
line="200x8+$((wx + 110))+$((wy + 91))"
run0="$(longest_run confirmed "$line")"
[ "$run0" -gt 60 ] || fail "no sample line in the line-type box ($run0)"
open_page
drag $((wx + 251)) $((wy + 95)) $((wx + 311)) $((wy + 95))
shot resized
run1="$(longest_run resized "$line")"
[ $((run1 - run0)) -ge 55 ] && [ $((run1 - run0)) -le 65 ] ||
  fail "the line-type box did not grow by the drag ($run0 -> $run1)"
# The page's first button onto the drawing, away from the page: a bar of its own, under
# the name proposed, floating where it was let go.
eval "$(xdotool getwindowgeometry --shell "$page")"
px=$X; py=$Y
drop_x=$((wx + 880)); drop_y=$((wy + 620))
drag $((px + 291)) $((py + 85)) "$drop_x" "$drop_y"
ask="$(dialog 'ﾂｰﾙﾊﾞｰ名を入力してください')"
[ -n "$ask" ] || fail "no name was asked for the new bar"
give_focus "$ask"
settle
xdotool key Return
settle
shot floated
mine="$(dialog 'TavToolbar200')"
[ -n "$mine" ] || fail "the new bar does not show"
eval "$(xdotool getwindowgeometry --shell "$mine")"
[ "$X" = "$drop_x" ] && [ "$Y" = "$drop_y" ] ||
  fail "the new bar is not where the button was let go ($X,$Y)"
give_focus "$page"
settle
xdotool key Return
settle
give_focus "$win"
menu alt+f Up Return
stop
start "$work/sheet.tif"
shot again
same confirmed again "$row" || fail "the arrangement was not kept for the next start"
[ "$(longest_run again "$line")" = "$run1" ] || fail "the wider box was not kept"
mine="$(dialog 'TavToolbar200')"
[ -n "$mine" ] || fail "the new bar was not kept for the next start"
eval "$(xdotool getwindowgeometry --shell "$mine")"
[ "$X" = "$drop_x" ] && [ "$Y" = "$drop_y" ] || fail "the new bar moved at the restart ($X,$Y)"
menu alt+f Up Return
stop
echo "ok"
