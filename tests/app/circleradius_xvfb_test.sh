#!/usr/bin/env bash
# The radius dialog 円－半径 in a real window under a virtual X server, driven by real events
# (xdotool) and checked on screenshots:
#  - 半径と中心円, chosen from the panel of the 円 group button of the 描画 toolbar, opens the
#    dialog on 100 mm; 25 typed and OK, a click in the view draws a circle of 25 mm there;
#  - chosen again, the dialog cancelled: the tool waits for its radius, and a click in the
#    view draws nothing;
#  - with the unit cm (設定 > 単位), 半径と中心弧 from the 円弧 group opens the dialog on
#    10 cm; 5 typed and OK, the centre and the two ends clicked draw the quarter of a circle
#    of 50 mm from the right of the centre to the top.
# The second argument is tests_app, which says where the group buttons are.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

popup_docs "$tests_app"
# A blank A4 sheet across, 2338 x 1654 pixels at 200 dpi: 297 mm wide.
blank_sheet 2338 1654

# The point at $3 degrees (counter-clockwise on the screen) and $4 pixels from ($1, $2).
polar() {
  awk -v x="$1" -v y="$2" -v a="$3" -v r="$4" \
    'BEGIN { printf "%d %d", x + r * cos(a * 3.14159265 / 180) + 0.5, y - r * sin(a * 3.14159265 / 180) + 0.5 }'
}
# Starts the tool of command $2 from the panel of group $1 of the 描画 toolbar.
choose_tool() {
  local gi gn k
  read -r gi gn _ _ <<<"$(awk -v g="$1" '$3 == g' "$work/groups.txt")"
  k="$(awk -v g="$1" -v c="$2" '$1 == g && $3 == c { print $2 }' "$work/commands.txt")"
  [ -n "$gi" ] && [ -n "$k" ] || fail "command $2 is not in group $1 of the 描画 toolbar"
  xdotool mousemove $((bx + bw / 2)) $((by + 7 + (2 * gi + 1) * (bh - 7) / (2 * gn)))
  [ -n "$(popup_panel)" ] || fail "resting on group $1's button opened no panel"
  settle
  popup_click "$k" || fail "no button $k in the panel of group $1"
}
# The radius dialog, shown and given the keyboard; a screenshot named $1 of it, and its box
# on the screen in $dlg_box.
radius_dialog() {
  wait_shown 円－半径
  dlg="$shown"
  dlg_box="$(xdotool getwindowgeometry --shell "$dlg" |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END { print w "x" h "+" x "+" y }')"
  give_focus "$dlg" field3069
  settle
  shot "$1"
}
# Types $2 over the radius the dialog (its screenshot $1) shows; once the field shows it,
# confirms with Enter.
type_radius() {
  xdotool key ctrl+a
  xdotool type --delay 60 "$2"
  wait_change "$1" "$dlg_box" "typed$2"
  xdotool key Return
  wait_closed 円－半径
  give_focus "$win"
  settle
}
# A click at a screen point, moved to as a hand moves a mouse.
click_at() {
  xdotool mousemove $(($1 - 6)) $(($2 - 4))
  settle
  xdotool mousemove "$1" "$2"
  settle
  xdotool click 1
  past_double_click
  settle
}

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
shot start

# ---- the 描画 toolbar: where it lies, from hiding it once ----------------------------------
toggle_draw_toolbar
shot nodraw
read -r bw bh bx by <<<"$(diffbox start nodraw "$((ww / 3))x${wh}+${wx}+${wy}")"
[ "${bh:-0}" -gt 100 ] || fail "hiding 描画ﾂｰﾙﾊﾞｰ changed nothing on the left"
toggle_draw_toolbar
[ "$bh" -ge "$bw" ] || fail "the 描画 toolbar is not docked on the left (${bw}x${bh})"

# The sheet's red border: its width on the screen is 297 mm.
vl="$(view_left start)"; vl="${vl:-0}"
view="$((ww - vl - 20))x$((wh - 220))+$((wx + vl + 10))+$((wy + 150))"
colour_mask start "$view" "r>60 g<40 b<40" "$work/border.png"
read -r sw _ <<<"$(convert "$work/border.png" -format "%@" info: | sed -E 's/^([0-9]+)x.*/\1 /')"
[ "${sw:-0}" -gt 200 ] || fail "no sheet border on the screen (${sw:-none} pixels wide)"
# The view's middle: the circles' centre.
ox=$((wx + vl + (ww - vl) / 2)); oy=$((wy + 150 + (wh - 220) / 2))
px25=$(awk -v w="$sw" 'BEGIN { printf "%d", 25 * w / 297 + 0.5 }')
echo "sheet $sw pixels wide: 25 mm are $px25 pixels; centre ($ox, $oy)"

# ---- 半径と中心円 in mm -------------------------------------------------------------------
choose_tool 163 33540
radius_dialog dialog_mm
type_radius dialog_mm 25
shot before_circle
click_at "$ox" "$oy"
xdotool mousemove $((ox + 260)) $((oy + 200))
settle
shot circle
wait_title "Varnelquist - [sheet.tif*]" || fail "no circle was added (title '$title')"
for a in 0 60 150 270; do
  read -r x y <<<"$(polar "$ox" "$oy" "$a" "$px25")"
  [ "$(ink_near circle "$x" "$y")" -gt 0 ] || fail "no ink on the circle of 25 mm at $a degrees ($x, $y)"
done
for r in $((px25 / 2)) $((px25 * 3 / 2)); do
  read -r x y <<<"$(polar "$ox" "$oy" 45 "$r")"
  [ "$(ink_near circle "$x" "$y")" -eq 0 ] || fail "ink $r pixels from the centre, off the circle"
done

# ---- chosen again and cancelled: the tool waits for its radius -----------------------------
xdotool key Escape
settle
choose_tool 163 33540
radius_dialog dialog_again
xdotool key ctrl+a
xdotool type --delay 60 "99"
wait_change dialog_again "$dlg_box" typed99
xdotool key Escape
wait_closed 円－半径
give_focus "$win"
settle
shot cancelled
click_at $((ox - 3 * px25)) "$oy"
xdotool mousemove $((ox + 260)) $((oy + 200))
settle
shot clicked
cmp -s <(convert "$work/cancelled.png" -crop "$view" rgb:-) \
  <(convert "$work/clicked.png" -crop "$view" rgb:-) ||
  fail "a click after the dialog was cancelled changed the view"

# ---- the unit cm, 半径と中心弧 ------------------------------------------------------------
xdotool key Escape
settle
status="$((ww / 2))x20+$((wx + ww / 2))+$((wy + wh - 22))"
menu alt+o Down Right
settle
shot unitmenu
menu Down Return
wait_change unitmenu "$status" unit_cm
choose_tool 162 33560
radius_dialog dialog_cm
type_radius dialog_cm 5
click_at "$ox" "$oy"
click_at $((ox + 3 * px25)) "$oy"
click_at "$ox" $((oy - 3 * px25))
xdotool mousemove $((ox + 260)) $((oy + 200))
settle
shot arc
r=$((2 * px25))
read -r x y <<<"$(polar "$ox" "$oy" 45 "$r")"
[ "$(ink_near arc "$x" "$y")" -gt 0 ] || fail "no ink on the arc of 50 mm at 45 degrees ($x, $y)"
for a in 135 225 315; do
  read -r x y <<<"$(polar "$ox" "$oy" "$a" "$r")"
  [ "$(ink_near arc "$x" "$y")" -eq 0 ] || fail "ink at $a degrees, off the quarter ($x, $y)"
done

quit_unsaved
echo "1 passed, 0 failed"
