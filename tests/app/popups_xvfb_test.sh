#!/usr/bin/env bash
# The popup panels of the group buttons in a real window under a virtual X server, with
# real events (xdotool) and screenshots: resting on each group button of the 描画 toolbar
# (docked on the left) opens its panel right of the button, top-aligned, its buttons in
# rows of five; the label under them names the button under the mouse; leaving closes the
# panel, a click elsewhere closes it at once; a click on a button runs its command and the
# group button shows that command from then on.
# The second argument is tests_app, which says where the group buttons are.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_POPUP_DOCS="$work" "$tests_app" --gtest_filter='PopupDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write where the groups are"
[ -s "$work/groups.txt" ] || fail "no group buttons on the 描画 toolbar"

convert -size 1600x1200 xc:white -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# Dark pixels in a region WxH+X+Y of a screenshot.
ink() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 50% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
# Whether two regions of two screenshots are the same, pixel for pixel.
same() {
  cmp -s <(convert "$work/$1.png" -crop "$3" +repage rgb:-) \
    <(convert "$work/$2.png" -crop "$3" +repage rgb:-)
}
# Waits up to a second for the panel to go.
panel_gone() {
  for _ in $(seq 20); do
    [ -z "$(xdotool search --onlyvisible --name '^Popup$' 2>/dev/null)" ] && return 0
    command sleep 0.05
  done
  return 1
}

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
shot start
# Away from every bar: the middle of the view.
away_x=$((wx + ww / 2)); away_y=$((wy + wh / 2))

# ---- the 描画 toolbar: where it is, from hiding and showing it ------------------------------
menu alt+v d
settle
shot nodraw
read -r bw bh bx by <<<"$(diffbox start nodraw "$((ww / 3))x${wh}+${wx}+${wy}")"
[ "${bh:-0}" -gt 100 ] || fail "hiding 描画ﾂｰﾙﾊﾞｰ changed nothing on the left"
menu alt+v d
settle
shot draw
[ "$bh" -ge "$bw" ] || fail "the 描画 toolbar is not docked on the left (${bw}x${bh})"
handle=7

# ---- every group: resting opens its panel right of the button, rows of five ---------------
eleven=""
while read -r gi gn group count; do
  mx=$((bx + bw / 2)); my=$((by + handle + (2 * gi + 1) * (bh - handle) / (2 * gn)))
  top=$((by + handle + gi * (bh - handle) / gn))
  xdotool mousemove "$mx" "$my"
  read -r px py pw ph <<<"$(popup_panel)"
  [ -n "$px" ] || fail "resting on group $group's button ($mx,$my) opened no panel"
  settle
  shot "group$group"
  [ "$px" -ge $((bx + bw - 2)) ] && [ "$px" -le $((bx + bw + 8)) ] ||
    fail "group $group: the panel at x=$px is not right of the bar (ends at $((bx + bw)))"
  [ "$((py - top))" -ge -6 ] && [ "$((py - top))" -le 6 ] ||
    fail "group $group: the panel at y=$py is not level with its button (y=$top)"
  rows=$(((count + 4) / 5)); cols=$((count < 5 ? count : 5))
  [ $(((ph - 11) / 23)) -eq "$rows" ] || fail "group $group: $count buttons in a panel ${pw}x${ph}"
  # A panel may be wider than its buttons where a tool's name needs the room.
  [ $(((pw - 8) / 24)) -ge "$cols" ] || fail "group $group: $count buttons in a panel ${pw}x${ph}"
  [ "$count" -eq 11 ] && eleven="$group $px $py"
  # Off the button, away from the panel: it closes after a short while.
  xdotool mousemove "$away_x" "$away_y"
  panel_gone || fail "group $group: the panel stays open after the mouse left"
done <"$work/groups.txt"
[ -n "$eleven" ] || fail "no group of 11 buttons on the 描画 toolbar ($(cat "$work/groups.txt"))"

# ---- the group of 11: rows of 5, 5 and 1; the label; a click runs the command -------------
read -r group _ _ <<<"$eleven"
read -r gi gn _ _ <<<"$(awk -v g="$group" '$3 == g' "$work/groups.txt")"
mx=$((bx + bw / 2)); my=$((by + handle + (2 * gi + 1) * (bh - handle) / (2 * gn)))
gbox="16x16+$((mx - 8))+$((my - 8))"
xdotool mousemove "$mx" "$my"
read -r px py pw ph <<<"$(popup_panel)"
[ -n "$px" ] || fail "the group of 11 did not open again"
# The third row: a picture in its first place, nothing in its second.
r3="$((py + 3 + 2 * 23))"
[ "$(ink "group$group" "16x16+$((px + 3 + 4))+$((r3 + 3))")" -gt 0 ] ||
  fail "no button at the start of the third row"
[ "$(ink "group$group" "16x16+$((px + 3 + 24 + 4))+$((r3 + 3))")" -eq 0 ] ||
  fail "a second button in the third row"
label="$((pw - 8))x14+$((px + 4))+$((py + ph - 18))"
shot label_group
read -r x0 y0 <<<"$(popup_button 0)"
xdotool mousemove "$x0" "$y0"
settle
shot label_b0
read -r x1 y1 <<<"$(popup_button 10)"
xdotool mousemove "$x1" "$y1"
settle
shot label_b10
! same label_group label_b0 "$label" || fail "the label did not change under the first button"
! same label_b0 label_b10 "$label" || fail "the label is the same under two buttons"
[ "$(ink label_b10 "$label")" -gt 0 ] || fail "the label is empty"
# A click on the last button runs its command: the panel closes at once, and the group
# button shows the command's picture from then on.
xdotool click 1
panel_gone || fail "the panel stays open after a click on its button"
xdotool mousemove "$away_x" "$away_y"
settle
shot chosen
xdotool key Escape
settle
! same draw chosen "$gbox" || fail "the group button still shows the command it showed before"
# Resting on it again: the panel opens, and a click outside closes it at once, well
# before the delay that leaving alone takes.
xdotool mousemove "$mx" "$my"
[ -n "$(popup_panel)" ] || fail "the group did not open after a command was chosen"
xdotool mousemove "$away_x" "$away_y" click 1
command sleep 0.15
[ -z "$(xdotool search --onlyvisible --name '^Popup$' 2>/dev/null)" ] ||
  fail "a click outside did not close the panel at once"
xdotool key Escape
settle
shot end
quit_discarding
