#!/usr/bin/env bash
# The raster eraser in a real window under a virtual X server, driven by real mouse events
# (xdotool) and checked on screenshots:
#  - a scanned sheet opens in raster mode; 「消去」 of the edit menu starts the eraser;
#  - a press held still and then dragged along a line erases the line under the path,
#    the other line stays;
#  - a quick click elsewhere erases nothing;
#  - the eraser bitmap editor opens with the eraser; a double click on the other line
#    moves it there and its cells show the line; a left click in the cells erases one
#    pixel, a right click draws one, a pen width of 3 erases 3 x 3; 終了 closes it and ends
#    the eraser.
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
menu alt+e e
settle
shot eraser
ed="$(dialog '消しゴム ﾋﾞｯﾄﾏｯﾌﾟｴﾃﾞｨﾀ')"
[ -n "$ed" ] || fail "the eraser bitmap editor did not open"
eval "$(xdotool getwindowgeometry --shell "$ed" | sed 's/^/ED_/')"
# The view's regions stop short of the editor beside them.
[ "$ED_X" -gt "$((VX + VW / 2))" ] || fail "the editor covers the drawing (at $ED_X)"
rw=$((ED_X - 10 - VX - 20)); [ "$rw" -gt $((VW - 40)) ] && rw=$((VW - 40))
upper="${rw}x$((half_h - 20))+$((VX + 20))+$((Y + vtop + 10))"
lower="${rw}x$((half_h - 20))+$((VX + 20))+$((Y + vtop + half_h + 10))"
u0="$(dark start "$upper")"; l0="$(dark start "$lower")"

# A press held for longer than half the double-click time, then a drag along the line
# over its middle half.
x1=$((VX + VW / 4)); x2=$((VX + VW * 3 / 4))
xdotool mousemove "$x1" "$row"
settle
hold_button
for i in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((x1 + (x2 - x1) * i / 10)) "$row"
  sleep 0.05
done
settle
xdotool mouseup 1
settle
shot erased
u1="$(dark erased "$upper")"; l1="$(dark erased "$lower")"
[ "$u1" -lt $((u0 * 3 / 4)) ] || fail "the upper line was not erased ($u0 -> $u1 dark pixels)"
[ "$l1" -ge $((l0 - 2)) ] || fail "the lower line lost pixels ($l0 -> $l1)"

# A quick click on the lower line erases nothing.
xdotool mousemove $((VX + VW / 2)) "$lrow"
settle
xdotool click 1
settle
shot clicked
l2="$(dark clicked "$lower")"
[ "$l2" -ge $((l0 - 2)) ] || fail "a quick click erased ($l0 -> $l2)"
echo "upper line $u0 -> $u1 dark pixels; lower line $l0 -> $l2"

# ---- the eraser bitmap editor ----------------------------------------------------------------
# Its cells: 32 x 32 cells of 8 pixels from (8, 8) of the window.
cells="256x256+$((ED_X + 8))+$((ED_Y + 8))"
cell() { echo "$((ED_X + 12 + 8 * $1)) $((ED_Y + 12 + 8 * $2))"; }
# The brush frame under the mouse goes when the mouse leaves the cells.
away() { xdotool mousemove $((ED_X + ED_WIDTH / 2)) $((ED_Y + ED_HEIGHT + 30)); settle; }
c0="$(dark clicked "$cells")"
[ "${c0:-1}" -eq 0 ] || fail "the editor's first cells are not blank ($c0)"
# A double click on the lower line moves the editor there: the line crosses its cells.
xdotool mousemove $((VX + VW / 2)) "$lrow"
settle
xdotool click --repeat 2 --delay 80 1
settle
shot moved
c1="$(dark moved "$cells")"
[ "${c1:-0}" -ge $((8 * 8 * 32 * 8)) ] || fail "the cells do not show the line ($c1 dark)"
l3="$(dark moved "$lower")"
[ "$l3" -ge $((l0 - 2)) ] || fail "the double click erased ($l0 -> $l3)"
# The band's cell rows: the dark runs of the cells' middle column.
read -r band_top band_bottom <<<"$(convert "$work/moved.png" \
  -crop "1x256+$((ED_X + 8 + 8 * 16 + 4))+$((ED_Y + 8))" +repage -colorspace gray \
  -threshold 30% txt:- | awk -F'[,: ]+' '/#000000|gray\(0\)/ && $1 == 0 {
    if (t == "") t = $2; b = $2 } END { printf "%d %d\n", t / 8, b / 8 }')"
[ "$band_bottom" -gt "$band_top" ] || fail "no band in the cells"
mid=$(((band_top + band_bottom) / 2))
# A left click erases the pixel under it (one cell), a right click above the band draws one.
xdotool mousemove $(cell 5 "$mid")
settle
xdotool click 1
away
shot cell_erased
c2="$(dark cell_erased "$cells")"
[ "$c2" -eq $((c1 - 64)) ] || fail "a left click did not erase one cell ($c1 -> $c2)"
xdotool mousemove $(cell 5 $((band_top - 4)))
settle
xdotool click 3
away
shot cell_drawn
c3="$(dark cell_drawn "$cells")"
[ "$c3" -eq $((c2 + 64)) ] || fail "a right click did not draw one cell ($c2 -> $c3)"
# A pen width of 3, typed into its edit, erases 3 x 3 pixels.
# The edit lies right of its label in the lower right corner, above the eraser size's.
xdotool mousemove $((ED_X + ED_WIDTH - 30)) $((ED_Y + ED_HEIGHT - 77))
settle
xdotool click 1
wait_focus "$ed" penWidth
xdotool key ctrl+a 3 Return
settle
shot editor
settle
xdotool mousemove $(cell 20 "$mid")
settle
xdotool mousemove $(cell 21 "$mid")
settle
xdotool click 1
away
shot pen3
c4="$(dark pen3 "$cells")"
[ "$c4" -eq $((c3 - 9 * 64)) ] || fail "a pen width of 3 did not erase 3 x 3 cells ($c3 -> $c4)"
# The view shows the edited raster after the release.
l4="$(dark pen3 "$lower")"
echo "editor cells $c1 -> $c2 (erase) -> $c3 (draw) -> $c4 (pen 3); lower line $l3 -> $l4"
# 終了 closes the editor and ends the eraser.
xdotool mousemove $((ED_X + ED_WIDTH - 40)) $((ED_Y + ED_HEIGHT - 20))
settle
xdotool click 1
settle
[ -z "$(xdotool search --onlyvisible --name '^消しゴム' 2>/dev/null)" ] ||
  fail "終了 left the editor open"
shot ended
give_focus "$win"
settle

# Leave without saving.
quit_unsaved
echo "1 passed, 0 failed"
