#!/usr/bin/env bash
# The raster eraser in a real window under a virtual X server, driven by real mouse events
# (xdotool) and checked on screenshots:
#  - a scanned sheet opens in raster mode; 「消去」 of the edit menu starts the eraser;
#  - a press held still and then dragged along a line erases the line under the path,
#    the other line stays;
#  - a quick click elsewhere erases nothing.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 2400 x 1600 sheet at 200 dpi with two thick horizontal lines.
convert -size 2400x1600 xc:white -stroke black -strokewidth 12 -fill none \
  -draw "line 300,500 2100,500" -draw "line 300,1100 2100,1100" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
vtop=140; vh=$((HEIGHT - 170))
shot start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((X + vl)); VW=$((WIDTH - vl))
half_h=$((vh / 2))
upper="$((VW - 40))x$((half_h - 20))+$((VX + 20))+$((Y + vtop + 10))"
lower="$((VW - 40))x$((half_h - 20))+$((VX + 20))+$((Y + vtop + half_h + 10))"
u0="$(dark start "$upper")"; l0="$(dark start "$lower")"
[ "${u0:-0}" -gt 100 ] && [ "${l0:-0}" -gt 100 ] || fail "lines not shown ($u0, $l0)"
# The screen rows through the middle of the two lines: the dark runs of the view's middle
# column, counted from the view's top.
read -r row lrow <<<"$(convert "$work/start.png" -crop "1x${vh}+$((VX + VW / 2))+$((Y + vtop))" \
  +repage -colorspace gray -threshold 30% txt:- |
  awk -F'[,: ]+' -v top="$((Y + vtop))" '/#000000|gray\(0\)/ && $1 == 0 {
      y = $2; if (n == 0 || y != last + 1) { n++; s[n] = y } e[n] = y; last = y }
    END { if (n >= 2) printf "%d %d\n", top + (s[1] + e[1]) / 2, top + (s[2] + e[2]) / 2 }')"
[ -n "${lrow:-}" ] || fail "the lines' rows not found"

# ---- the eraser from the edit menu ----------------------------------------------------------
xdotool key alt+e
sleep 0.5
xdotool key e
sleep 1
shot eraser

# A press held for longer than half the double-click time, then a drag along the line
# over its middle half.
x1=$((VX + VW / 4)); x2=$((VX + VW * 3 / 4))
xdotool mousemove "$x1" "$row"
sleep 0.2
xdotool mousedown 1
sleep 0.8
for i in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((x1 + (x2 - x1) * i / 10)) "$row"
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1
sleep 1.5
shot erased
u1="$(dark erased "$upper")"; l1="$(dark erased "$lower")"
[ "$u1" -lt $((u0 * 3 / 4)) ] || fail "the upper line was not erased ($u0 -> $u1 dark pixels)"
[ "$l1" -ge $((l0 - 2)) ] || fail "the lower line lost pixels ($l0 -> $l1)"

# A quick click on the lower line erases nothing.
xdotool mousemove $((VX + VW / 2)) "$lrow"
sleep 0.2
xdotool click 1
sleep 1.5
shot clicked
l2="$(dark clicked "$lower")"
[ "$l2" -ge $((l0 - 2)) ] || fail "a quick click erased ($l0 -> $l2)"
echo "upper line $u0 -> $u1 dark pixels; lower line $l0 -> $l2"

# Leave without saving.
quit_unsaved
echo "1 passed, 0 failed"
