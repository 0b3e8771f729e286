#!/usr/bin/env bash
# A tangent arc in a real window under a virtual X server, drawn with real mouse events
# (xdotool) and checked on screenshots: on a drawing of two lines meeting in a corner,
# 「半径と２接物」 is chosen from the 円弧 group of the 描画 toolbar, its radius dialog
# cancelled and a radius typed into the command line instead, both lines picked and the
# arc's ends pointed at; the arc must show as the quarter that rounds the corner, and
# nowhere else.
# The second argument is tests_app, which writes the drawing.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_TANGENT_DOCS="$work" "$tests_app" --gtest_filter='TangentDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawing"
[ -f "$work/corner.rvx" ] || fail "no drawing corner.rvx"
menu_index="$(cat "$work/arcmenu.txt")"

# The drawing's lines show in grey: a pixel is ink when every channel is below 60 % (the
# sheet's red border is not, nor the white paper). The box (W H X Y) of the ink of a region
# WxH+X+Y, in screen pixels.
linebox() {
  local ox oy
  ox="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  convert "$work/$1.png" -crop "$2" +repage -separate -evaluate-sequence max -threshold 60% \
    -negate -format "%@" info: |
    sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}
# The number of ink pixels of a region WxH+X+Y.
ink() {
  convert "$work/$1.png" -crop "$2" +repage -separate -evaluate-sequence max -threshold 60% \
    -negate -format "%[fx:round(mean*w*h)]" info:
}

start "$work/corner.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start

# ---- the 描画 toolbar: where it is, from hiding and showing it -----------------------------
toggle_draw_toolbar
shot nodraw
read -r bw bh bx by <<<"$(diffbox start nodraw)"
[ "${bw:-0}" -gt 10 ] || fail "hiding 描画ﾂｰﾙﾊﾞｰ changed nothing"
toggle_draw_toolbar
shot redraw
cmp -s <(convert "$work/start.png" rgb:-) <(convert "$work/redraw.png" rgb:-) ||
  fail "the 描画 toolbar did not come back where it was"

# ---- the 円弧 group: resting on its button opens its panel ---------------------------------
# Its place among the bar's buttons, which share the bar's length after the handle.
read -r gi gn <"$work/arcbutton.txt"
handle=7
if [ "$bh" -ge "$bw" ]; then
  mx=$((bx + bw / 2 - 4)); my=$((by + handle + (2 * gi + 1) * (bh - handle) / (2 * gn)))
else
  mx=$((bx + handle + (2 * gi + 1) * (bw - handle) / (2 * gn))); my=$((by + bh / 2))
fi
xdotool mousemove "$mx" "$my"
# The group opens on a timer: the program is idle meanwhile, so the pause is a real one.
panel="$(popup_panel)"
[ -n "$panel" ] || fail "resting on the 円弧 button ($mx,$my) opened no panel"
settle
shot arcmenu
popup_click "$menu_index" || fail "no button $menu_index in the 円弧 panel"
settle

# ---- radius and the two lines ---------------------------------------------------------------
# The corner: the wall is the leftmost dark column of the view, the floor its lowest row.
view="$((WIDTH - 200))x$((HEIGHT - 260))+$((X + 100))+$((Y + 150))"
read -r lw lh lx ly <<<"$(linebox start "$view")"
[ "${lw:-0}" -gt 100 ] && [ "${lh:-0}" -gt 80 ] || fail "the two lines are not on screen ($lw x $lh)"
wall_x=$((lx + 1)); floor_y=$((ly + lh - 2))
# 140 mm of floor over lw pixels: the arc's radius of 30 mm in pixels.
r=$(awk -v w="$lw" 'BEGIN { printf "%d", 30 * w / 140 + 0.5 }')
# The tool opens its radius dialog; cancelled, it leaves the radius to the command line.
wait_shown 円－半径
give_focus "$shown"
xdotool key Escape
wait_closed 円－半径
# The popup menu had the keyboard; a click into the command line (the edit right of the
# caption, on the top bar) gives it the typed radius.
give_focus "$win"
xdotool mousemove $((X + 330)) $((Y + 33))
command sleep 0.2
xdotool click 1
settle
xdotool type --delay 60 "30"
xdotool key Return
settle
shot radius
xdotool mousemove $((wall_x + lw / 2)) $((floor_y + 1))
settle
xdotool click 1
settle
xdotool mousemove $((wall_x - 1)) $((floor_y - lh / 2))
settle
xdotool click 1
settle
shot circle
cx=$((wall_x + r)); cy=$((floor_y - r))
# Start towards the wall, end towards the floor: the quarter facing the corner.
xdotool mousemove $((cx - r - 15)) "$cy"
settle
xdotool click 1
settle
xdotool mousemove "$cx" $((cy + r + 15))
settle
xdotool click 1
settle
# Away from the view, onto the menu bar: no further move reaches the tool.
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8))
settle
shot arc
wait_title "Varnelquist - [corner.rvx*]" || fail "the drawing was not changed (title '$title')"

# ---- the arc on screen ----------------------------------------------------------------------
# Its middle, 45 degrees towards the corner, is dark; the opposite point of its circle and
# the middle of its chord are not (a quarter, not a circle, and not the other three
# quarters); outside the corner's square nothing changed.
d=$(awk -v r="$r" 'BEGIN { printf "%d", r * 0.7071 + 0.5 }')
spot() { echo "7x7+$(($1 - 3))+$(($2 - 3))"; }
mid="$(ink arc "$(spot $((cx - d)) $((cy + d)))")"
far="$(ink arc "$(spot $((cx + d)) $((cy - d)))")"
chord="$(ink arc "$(spot $((cx - r / 2)) $((cy + r / 2)))")"
[ "$mid" -gt 0 ] || fail "no arc towards the corner (r $r px, centre $cx,$cy)"
[ "$far" -eq 0 ] || fail "the arc runs round the far side ($far)"
[ "$chord" -eq 0 ] || fail "ink inside the arc ($chord)"
# Against the screen before the picks: the tool has put the drawing in vector mode, which
# draws the lines in another colour than the start did.
read -r aw ah ax ay <<<"$(diffbox radius arc "$view")"
inside=$(awk -v ax="$ax" -v ay="$ay" -v aw="$aw" -v ah="$ah" -v l="$wall_x" -v b="$floor_y" -v r="$r" \
  'BEGIN { print (ax >= l - 3 && ay >= b - r - 3 && ax + aw <= l + r + 3 && ay + ah <= b + 3) ? 1 : 0 }')
echo "arc of $r px at ($cx,$cy): middle $mid dark, far side $far; changes in ${aw}x${ah}+$ax+$ay"
[ "$inside" -eq 1 ] || fail "the screen changed outside the corner (${aw}x${ah}+$ax+$ay)"

quit_unsaved
echo "1 passed, 0 failed"
