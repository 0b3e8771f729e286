#!/usr/bin/env bash
# The vector editing tools in a real window under a virtual X server, driven by real mouse
# events (xdotool) and checked on screenshots: the 変形 toolbar shows with its own
# pictures; its corner button rounds the corner of two lines (the dialog's default radius
# taken with Return), the extension from its 端点移動 group's panel lengthens a short line to
# a target line, and
# its join button joins that line with the target into one line between their far ends.
# The second argument is tests_app, which writes the drawing.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_VEDIT_DOCS="$work" "$tests_app" --gtest_filter='VeditDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawing"
[ -f "$work/vedit.rvx" ] || fail "no drawing vedit.rvx"
read -r corner_i group_i join_i count extend_i <"$work/buttons.txt"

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
# Anything drawn in a region, the picked elements' colour too (below 90 % grey).
drawn() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 90% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
toggle_bar() {
  menu alt+v "$1"
  settle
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
# The bar's buttons by their pictures' blue, in the left dock below the top bars: the rows
# that hold blue, in runs apart by more than 6 rows, one run per button from the top.
strip="80x$((HEIGHT - 200))+${X}+$((Y + 145))"
nblue="$(blue bar "$strip")"
convert "$work/bar.png" -crop "$strip" +repage -fuzz 18% -fill black +opaque "#1a5fd0" \
  -fill white -opaque "#1a5fd0" -colorspace gray -resize "1x$((HEIGHT - 200))!" -depth 8 txt:- |
  awk -F'[,:]' 'NR > 1 { split($0, a, "gray\\("); v = a[2] + 0; if (v > 0) print $2 }' \
  >"$work/bluerows.txt"
awk 'NR == 1 { s = $1; e = $1; next }
     $1 - e > 6 { print s, e; s = $1 }
     { e = $1 }
     END { if (NR) print s, e }' "$work/bluerows.txt" >"$work/buttonrows.txt"
found="$(wc -l <"$work/buttonrows.txt")"
[ "${nblue:-0}" -ge 12 ] && [ "$found" -eq "$count" ] ||
  fail "the 変形 toolbar shows $found pictures of ours where $count buttons stand ($nblue blue pixels)"
# The blue's column: where the bar's buttons stand across.
read -r pw ph ppx ppy <<<"$(convert "$work/bar.png" -crop "$strip" +repage -fuzz 18% -fill black \
  +opaque "#1a5fd0" -fill white -opaque "#1a5fd0" -colorspace gray -threshold 50% -format "%@" info: |
  sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
button() {
  local rows
  read -r -a rows <<<"$(sed -n "$(($1 + 1))p" "$work/buttonrows.txt")"
  echo "$((X + ppx + pw / 2)) $((Y + 145 + (rows[0] + rows[1]) / 2))"
}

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
# Clicks button INDEX of the 変形 toolbar.
press() {
  read -r px py <<<"$(button "$1")"
  xdotool mousemove "$px" "$py"
  settle
  xdotool click 1
  settle
}
click_at() {
  read -r cx cy <<<"$(at "$1" "$2")"
  xdotool mousemove "$cx" "$cy"
  settle
  xdotool click 1
  settle
}

# ---- corner -------------------------------------------------------------------------------
press "$corner_i"
click_at 80 120
click_at 40 80
dlg="$(dialog "角処理")"
[ -n "$dlg" ] || fail "the corner dialog did not open"
give_focus "$dlg"
xdotool key Return
settle
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8))
settle
shot corner
wait_title "Varnelquist - [vedit.rvx*]" || fail "the corner changed nothing (title '$title')"
read -r kx ky <<<"$(at 40 120)"
[ "$(ink bar "$(spot "$kx" "$ky")")" -gt 0 ] || fail "no corner on screen before"
[ "$(ink corner "$(spot "$kx" "$ky")")" -eq 0 ] || fail "the corner is still drawn at ($kx,$ky)"
# The arc's middle, 5 (sqrt 2 - 1) mm from the corner along the bisector.
read -r mx my <<<"$(at 41.46 118.54)"
[ "$(ink corner "$(spot "$mx" "$my")")" -gt 0 ] || fail "no fillet arc at ($mx,$my)"

# ---- extend -------------------------------------------------------------------------------
# Resting on the 端点移動 group's button opens its panel; the extension is one of its buttons.
read -r px py <<<"$(button "$group_i")"
xdotool mousemove "$px" "$py"
read -r gx _ <<<"$(popup_panel)"
[ -n "$gx" ] || fail "resting on the 端点移動 button opened no panel"
popup_click "$extend_i" || fail "no extension button in the 端点移動 panel"
settle
click_at 160 100
click_at 143 80
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8))
settle
shot extend
read -r ex ey <<<"$(at 153 80)"
[ "$(ink corner "$(spot "$ex" "$ey")")" -eq 0 ] || fail "ink between the line and its target before"
[ "$(ink extend "$(spot "$ex" "$ey")")" -gt 0 ] || fail "the line was not lengthened to its target"

# ---- join ---------------------------------------------------------------------------------
# The lengthened line, picked near its end on the target, then the target near its lower
# end: one line from (130, 80) to (160, 40) takes their place.
press "$join_i"
click_at 150 80
click_at 160 110
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8))
settle
shot join
read -r tx ty <<<"$(at 160 100)"
read -r jx jy <<<"$(at 145 60)"
[ "$(drawn extend "$(spot "$tx" "$ty")")" -gt 0 ] || fail "no target line before the join"
[ "$(drawn join "$(spot "$tx" "$ty")")" -eq 0 ] || fail "the target is still drawn at ($tx,$ty)"
[ "$(drawn extend "$(spot "$jx" "$jy")")" -eq 0 ] || fail "ink on the joined line's way before"
[ "$(drawn join "$(spot "$jx" "$jy")")" -gt 0 ] || fail "no joined line through ($jx,$jy)"
echo "corner at ($kx,$ky), extension at ($ex,$ey), join through ($jx,$jy)"

quit_unsaved
echo "1 passed, 0 failed"
