#!/usr/bin/env bash
# A three-point circle in a real window under a virtual X server, driven by real events
# (xdotool) and checked on screenshots:
#  - ３点円 is chosen from the panel of the 円 group button of the 描画 toolbar;
#  - three clicks in the view draw a circle through them: ink shows on the circle between
#    the clicked points, none at its centre;
#  - the drawing saved as .rvx and opened again in a new run shows the same circle.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Whether a command has its row in the registry, so that its button or menu item shows.
built() { grep -qw "$1" "$src/src/commands/rows.cpp"; }
# How many of the commands given are built.
count_built() {
  local n=0 c
  for c in "$@"; do built "$c" && n=$((n + 1)); done
  echo "$n"
}

blank_sheet 2400 1600

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
shot start

# ---- the 描画 toolbar: where it lies, from hiding it once ----------------------------------
toggle_draw_toolbar
shot nobar
toggle_draw_toolbar
shot bar
left="60x$((wh - 120))+${wx}+$((wy + 60))"
box="$(convert "$work/bar.png" "$work/nobar.png" -crop "$left" +repage -compose difference \
  -composite -colorspace gray -threshold 1% -format "%@" info:)"
read -r bw bh bx by <<<"$(echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
[ "${bh:-0}" -gt 20 ] || fail "the 描画 toolbar does not show on the left ($box)"
bx=$((wx + bx)); by=$((wy + 60 + by))
# Its buttons, top to bottom: the rows of dark picture pixels, in runs.
mapfile -t buttons < <(convert "$work/bar.png" -crop "24x${bh}+${bx}+${by}" +repage \
  -colorspace gray -threshold 45% -negate -scale "1x${bh}!" -threshold 1% txt:- |
  awk -F'[,: ]+' -v top="$by" '/^[0-9]/ && $2 >= 0 {
      on = ($0 ~ /#FFFFFF|white/);
      if (on && start < 0) start = $2;
      if (!on && start >= 0) { if ($2 - start > 4) print top + int((start + $2) / 2); start = -1 }
    } BEGIN { start = -1 }')
# The 直線 group comes first when its tools are built; 円 next.
lines="$(count_built kCmdLineContinuous kCmdLine kCmdLinePointTangent kCmdLine2Tangent \
  kCmdRectangle2Side kCmdRectangle kCmdPolygon kCmdParallelLines)"
i=0; [ "$lines" -gt 0 ] && i=1
cy="${buttons[$i]:-}"
[ -n "$cy" ] || fail "no 円 button in the 描画 toolbar (buttons at ${buttons[*]})"
echo "描画 toolbar buttons at y = ${buttons[*]} (bar ${box})"
# Resting on the group button opens its panel; ３点円 after the built ones before it.
before="$(count_built kCmdCircleCenterPoint kCmdCircleCenterTangent kCmdCircleRadiusCenter \
  kCmdCircleRadius2Point kCmdCircleRadius2Tangent kCmdCircleRadiusTangentPoint kCmdCircle2Point)"
xdotool mousemove $((bx + bw / 2)) "$cy"
[ -n "$(popup_panel)" ] || fail "resting on the 円 button opened no panel"
settle
shot menu
popup_click "$before" || fail "no button $before in the 円 panel"
xdotool mousemove $((bx + bw + 200)) $((cy + 200))
settle
shot tool

# ---- three clicks in the view ------------------------------------------------------------
# The view's middle, right of the bars docked on the left.
vl="$(view_left start)"; vl="${vl:-0}"
ox=$((wx + (vl + ww) / 2)); oy=$((wy + 140 + (wh - 170) / 2))
r=120
pts=("$((ox + r)) $oy" "$ox $((oy - r))" "$((ox - r)) $oy")
for p in "${pts[@]}"; do
  read -r px py <<<"$p"
  # Moved as a hand moves a mouse, in steps: the view tracks the point before the press.
  xdotool mousemove $((px - 6)) $((py - 4))
  sleep 0.1
  xdotool mousemove "$px" "$py"
  settle
  xdotool click 1
  # Apart by more than the double-click time.
  past_double_click
done
# The mouse away from the circle, the tool waiting for the next circle.
xdotool mousemove $((ox + 2 * r)) $((oy + 2 * r))
settle
shot drawn
# Between the clicked points (45 degrees on), on the arc beyond them, and at the centre.
check_circle() {
  local s="$1" a x y n
  for a in 45 135 225 270 315; do
    x="$(awk -v a="$a" -v o="$ox" -v r="$r" 'BEGIN { printf "%d", o + r * cos(a * 3.14159265 / 180) + 0.5 }')"
    y="$(awk -v a="$a" -v o="$oy" -v r="$r" 'BEGIN { printf "%d", o - r * sin(a * 3.14159265 / 180) + 0.5 }')"
    n="$(ink_near "$s" "$x" "$y")"
    [ "$n" -gt 0 ] || fail "$s: no ink on the circle at $a degrees ($x, $y)"
  done
  n="$(ink_near "$s" "$ox" "$oy")"
  [ "$n" -eq 0 ] || fail "$s: ink at the circle's centre ($n)"
}
check_circle drawn

# ---- saved as .rvx, opened again ---------------------------------------------------------
xdotool key Escape
settle
# ファイル > 名前をつけて保存..., the sixth item (the menu opens on the first).
menu alt+f Down Down Down Down Down
settle
shot filemenu
menu Return
file_name 名前を付けて保存 "$work/circle.rvx"
wait_file "$work/circle.rvx"
wait_title "Varnelquist - [circle.rvx]" || fail "the title after saving is '$title'"
# The keyboard back to the main window after the dialog.
give_focus "$win"
settle
menu alt+f Up Return
stop

start "$work/circle.rvx"
settle
shot reopened
check_circle reopened
menu alt+f Up Return
stop
echo "1 passed, 0 failed"
