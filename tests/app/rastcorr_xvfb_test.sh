#!/usr/bin/env bash
# The horizontal correction in a real window under a virtual X server, driven by real mouse
# events (xdotool) and checked on screenshots: a sheet scanned with its line 5.7 degrees
# off opens; 「水平補正」 of the edit menu starts the tool; two clicks on the line
# turn the raster so that the line runs level on the screen.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 2400 x 1600 sheet at 200 dpi with one thick line rising 200 pixels over 2000.
convert -size 2400x1600 xc:white -stroke black -strokewidth 10 -fill none \
  -draw "line 200,700 2200,500" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
vtop=140; vh=$((HEIGHT - 170))
shot start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((X + vl)); VW=$((WIDTH - vl))
xl=$((VX + VW / 4)); xr=$((VX + VW * 3 / 4))
# The screen row through the middle of the first dark run of a view column, inside the
# sheet's dashed border.
line_row() {
  convert "$work/$1.png" -crop "1x$((vh - 30))+$2+$((Y + vtop + 15))" +repage -colorspace gray \
    -threshold 30% txt:- |
    awk -F'[,: ]+' -v top="$((Y + vtop + 15))" '/#000000|gray\(0\)/ && $1 == 0 {
        if (s == "") s = $2; else if ($2 != e + 1) exit; e = $2 }
      END { if (s != "") printf "%d\n", top + (s + e) / 2 }'
}
yl="$(line_row start "$xl")"; yr="$(line_row start "$xr")"
[ -n "$yl" ] && [ -n "$yr" ] || fail "the line is not shown ($yl, $yr)"
[ $((yl - yr)) -gt 20 ] || fail "the line does not rise on the screen ($yl, $yr)"

# ---- 水平補正 from the edit menu ---------------------------------------------------------
menu alt+e
settle
shot menu
menu h
settle
# Two clicks on the line, left and right.
xdotool mousemove "$xl" "$yl"
settle
xdotool click 1
settle
xdotool mousemove $(((xl + xr) / 2)) $(((yl + yr) / 2))
settle
xdotool mousemove "$xr" "$yr"
settle
xdotool mousemove "$xr" $((yr + 80))
settle
shot band
view="${VW}x${vh}+${VX}+$((Y + vtop))"
cmp -s <(convert "$work/start.png" -crop "$view" rgb:-) <(convert "$work/band.png" -crop "$view" rgb:-) &&
  fail "no rubber band follows the mouse: the tool did not start"
xdotool mousemove "$xr" "$yr"
settle
xdotool click 1
settle
# The rubber band is gone with the second click; the mouse leaves the view's middle.
xdotool mousemove $((VX + 10)) $((Y + vtop + 10))
settle
shot level
zl="$(line_row level "$xl")"; zr="$(line_row level "$xr")"
[ -n "$zl" ] && [ -n "$zr" ] || fail "the line is gone after the correction ($zl, $zr)"
d=$((zl - zr)); [ "$d" -lt 0 ] && d=$((-d))
[ "$d" -le 1 ] || fail "the line is not level: rows $zl and $zr (before $yl and $yr)"
# It turned about the first point: the left end of the picked line stays where it was.
dl=$((zl - yl)); [ "$dl" -lt 0 ] && dl=$((-dl))
[ "$dl" -le 2 ] || fail "the line moved at the first point ($yl -> $zl)"
echo "line rows $yl, $yr -> $zl, $zr"

quit_unsaved
echo "1 passed, 0 failed"
