#!/usr/bin/env bash
# The vector editing tools in a real window under a virtual X server, driven by real mouse
# events (xdotool) and checked on screenshots: the 変形 toolbar shows with its own
# pictures; its corner button rounds the corner of two lines (the dialog's default radius
# taken with Return) and its 端点移動 group button lengthens a short line to a target line.
# The second argument is tests_app, which writes the drawing.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_VEDIT_DOCS="$work" "$tests_app" --gtest_filter='VeditDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawing"
[ -f "$work/vedit.rvx" ] || fail "no drawing vedit.rvx"
read -r corner_i group_i count <"$work/buttons.txt"

# The bounding box (W H X Y) of the pixels that differ between two screenshots.
diffbox() {
  convert "$work/$1.png" "$work/$2.png" -compose difference -composite \
    -colorspace gray -threshold 1% -format "%@" info: |
    sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/'
}
# Ink of the drawing (every channel below 60 %) in a region WxH+X+Y.
ink() {
  convert "$work/$1.png" -crop "$2" +repage -separate -evaluate-sequence max -threshold 60% \
    -negate -format "%[fx:round(mean*w*h)]" info:
}
# Pixels of the pictures' blue in a region.
blue() {
  convert "$work/$1.png" -crop "$2" +repage -fuzz 18% -fill black +opaque "#1a5fd0" \
    -fill white -opaque "#1a5fd0" -colorspace gray -format "%[fx:round(mean*w*h)]" info:
}
spot() { echo "5x5+$(($1 - 2))+$(($2 - 2))"; }
toggle_bar() {
  xdotool key alt+v
  sleep 0.5
  xdotool key "$1"
  sleep 0.8
}

start "$work/vedit.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The bars beside it go first, so that only the 変形 bar changes the left dock.
toggle_bar n
toggle_bar d
shot base
toggle_bar f
shot nobar
read -r bw bh bx by <<<"$(diffbox base nobar)"
[ "${bw:-0}" -gt 10 ] && [ "${bh:-0}" -gt 10 ] || fail "hiding 変形ﾂｰﾙ ﾊﾞｰ changed nothing"
toggle_bar f
shot bar
cmp -s <(convert "$work/base.png" rgb:-) <(convert "$work/bar.png" rgb:-) ||
  fail "the 変形 toolbar did not come back where it was"
# The bar's buttons by their pictures' blue, in the left dock below the top bars: the first
# picture's blue starts near its button's top, the last one's ends near its bottom.
strip="80x$((HEIGHT - 200))+${X}+$((Y + 145))"
nblue="$(blue bar "$strip")"
box="$(convert "$work/bar.png" -crop "$strip" +repage -fuzz 18% -fill black +opaque "#1a5fd0" \
  -fill white -opaque "#1a5fd0" -colorspace gray -threshold 50% -format "%@" info:)"
read -r pw ph ppx ppy <<<"$(echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
[ "${nblue:-0}" -ge 12 ] && [ "${ph:-0}" -ge 12 ] ||
  fail "the 変形 toolbar shows no pictures of ours ($nblue blue pixels in $box)"
button() {
  local x=$((X + ppx + pw / 2))
  if [ "$1" -eq 0 ]; then echo "$x $((Y + 145 + ppy + 2))"; else echo "$x $((Y + 145 + ppy + ph - 3))"; fi
}
[ "$count" -eq 2 ] || fail "the 変形 toolbar shows $count buttons; this check knows two"

# ---- where the drawing is -------------------------------------------------------------------
view="$((WIDTH - 200))x$((HEIGHT - 260))+$((X + 100))+$((Y + 150))"
box="$(convert "$work/bar.png" -crop "$view" +repage -separate -evaluate-sequence max \
  -threshold 60% -negate -format "%@" info:)"
read -r lw lh lx ly <<<"$(echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
lx=$((lx + X + 100)); ly=$((ly + Y + 150))
[ "${lw:-0}" -gt 100 ] || fail "the lines are not on screen ($box)"
# A document point (mm) on the screen: the ink spans 40..160 x 40..120.
at() {
  awk -v x="$1" -v y="$2" -v lx="$lx" -v ly="$ly" -v lw="$lw" -v lh="$lh" \
    'BEGIN { printf "%d %d", lx + (x - 40) * (lw - 1) / 120 + 0.5, ly + (y - 40) * (lh - 1) / 80 + 0.5 }'
}
click_at() {
  read -r cx cy <<<"$(at "$1" "$2")"
  xdotool mousemove "$cx" "$cy"
  sleep 0.3
  xdotool click 1
  sleep 0.6
}

# ---- corner -------------------------------------------------------------------------------
read -r px py <<<"$(button "$corner_i")"
xdotool mousemove "$px" "$py"
sleep 0.2
xdotool click 1
sleep 0.6
click_at 80 120
click_at 40 80
dlg="$(dialog "角処理")"
[ -n "$dlg" ] || fail "the corner dialog did not open"
xdotool windowfocus --sync "$dlg" 2>/dev/null
xdotool key Return
sleep 1
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8))
sleep 0.5
shot corner
wait_title "Varnelquist - [vedit.rvx*]" || fail "the corner changed nothing (title '$title')"
read -r kx ky <<<"$(at 40 120)"
[ "$(ink bar "$(spot "$kx" "$ky")")" -gt 0 ] || fail "no corner on screen before"
[ "$(ink corner "$(spot "$kx" "$ky")")" -eq 0 ] || fail "the corner is still drawn at ($kx,$ky)"
# The arc's middle, 5 (sqrt 2 - 1) mm from the corner along the bisector.
read -r mx my <<<"$(at 41.46 118.54)"
[ "$(ink corner "$(spot "$mx" "$my")")" -gt 0 ] || fail "no fillet arc at ($mx,$my)"

# ---- extend -------------------------------------------------------------------------------
read -r px py <<<"$(button "$group_i")"
xdotool mousemove "$px" "$py"
command sleep 0.1
xdotool click 1
sleep 0.6
click_at 160 100
click_at 143 80
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8))
sleep 0.5
shot extend
read -r ex ey <<<"$(at 153 80)"
[ "$(ink corner "$(spot "$ex" "$ey")")" -eq 0 ] || fail "ink between the line and its target before"
[ "$(ink extend "$(spot "$ex" "$ey")")" -gt 0 ] || fail "the line was not lengthened to its target"
echo "corner at ($kx,$ky), extension at ($ex,$ey)"

quit_unsaved
echo "1 passed, 0 failed"
