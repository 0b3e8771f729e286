#!/usr/bin/env bash
# The hatching tool in a real window under a virtual X server, driven by real events
# (xdotool) and checked on screenshots: a rectangle is converted, 「ハッチング」 started from
# the 描画 menu, one click inside the rectangle picks it, Enter places the fill, and its
# hatch lines show inside the rectangle and nowhere outside it. Saved as .rvx, the drawing
# is printed into a PDF (by tests_app, the second argument) whose page shows the hatch too.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 2400 x 1600 sheet at 200 dpi with one rectangle.
convert -size 2400x1600 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 600,400 1800,1200" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

# The box WxH+X+Y of the dark pixels of a region, in screen pixels.
inkbox() {
  local box ox oy
  box="$(convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 30% -negate \
    -format "%@" info:)"
  ox="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
vtop=140; vh=$((HEIGHT - 170))
shot start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((X + vl)); VW=$((WIDTH - vl))
area="$((VW - 40))x$((vh - 40))+$((VX + 20))+$((Y + vtop + 20))"

# ---- convert ----------------------------------------------------------------------------
vectorize_all sheet.tif
read -r rw rh rx ry <<<"$(inkbox converted "$area")"
[ "${rw:-0}" -gt 100 ] && [ "${rh:-0}" -gt 60 ] || fail "no rectangle on the screen ($rw x $rh)"
# Inside the rectangle, clear of its strokes; and a band around it outside.
inner="$((rw - 24))x$((rh - 24))+$((rx + 12))+$((ry + 12))"
inside_before="$(dark converted "$inner")"

# ---- hatch: the menu item, one click inside, Enter places ---------------------------------
menu alt+d h
settle
xdotool mousemove $((rx + rw / 3)) $((ry + rh / 2))
settle
xdotool click 1
settle
shot picked
xdotool key Return
settle
xdotool mousemove $((X + 5)) $((Y + HEIGHT - 5))
settle
shot placed
inside_after="$(dark placed "$inner")"
[ "$inside_after" -gt $((inside_before + 500)) ] ||
  fail "no hatch inside the rectangle ($inside_before -> $inside_after dark pixels)"
# Nothing outside the rectangle's strokes changed: the ink box of the whole area is the
# rectangle's.
read -r pw ph px py <<<"$(inkbox placed "$area")"
[ "$pw" -le $((rw + 2)) ] && [ "$ph" -le $((rh + 2)) ] && [ "$px" -ge $((rx - 1)) ] &&
  [ "$py" -ge $((ry - 1)) ] || fail "ink outside the rectangle ($pw x $ph + $px + $py)"
echo "hatch inside the rectangle: $inside_before -> $inside_after dark pixels"

# ---- 名前をつけて保存 to .rvx, printed into a PDF ----------------------------------------------
give_focus "$win"
xdotool key Escape
settle
menu alt+f Down Down Down Down Down Return
file_name 名前を付けて保存 "$work/hatched.rvx"
wait_title "Varnelquist - [hatched.rvx]" || fail "not saved as hatched.rvx (title '$title')"
give_focus "$win"
quit_discarding
VQ_PRINT_DRAWING="$work/hatched.rvx" "$tests_app" --gtest_filter='PrintedDrawing.*' \
  >"$work/print.log" 2>&1 || { tail -n 30 "$work/print.log"; fail "the printed hatch misses ink"; }
grep -q '^PRINTED .* fills=1$' "$work/print.log" ||
  { grep PRINTED "$work/print.log"; fail "the print checked no hatch"; }
echo "1 passed, 0 failed"
