#!/usr/bin/env bash
# The DXF add tool as a user runs it, in a real window under a virtual X server: a blank
# sheet is opened, 編集 - DXF/DWGファイル追加 starts the tool, and a broken DXF chosen first
# is refused with a message while the tool stays, waiting for a file: a click in the view
# opens the file dialog again. There a DXF written here (a square with a diagonal and a
# circle inside) is chosen, and a click in the view places it: the drawing shows with its
# insertion base, the square's lower left corner, on the clicked pixel. Undo takes it away
# again.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A blank 1600 x 1200 sheet at 200 dpi: 203.2 x 152.4 mm.
convert -size 1600x1200 xc:white -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# The drawing: a 40 mm square from the origin, its diagonal and a circle of radius 10 in
# its middle.
{
  printf '0\nSECTION\n2\nHEADER\n9\n$INSBASE\n10\n0\n20\n0\n30\n0\n'
  printf '9\n$EXTMIN\n10\n0\n20\n0\n30\n0\n9\n$EXTMAX\n10\n40\n20\n40\n30\n0\n0\nENDSEC\n'
  printf '0\nSECTION\n2\nENTITIES\n'
  line() { printf '0\nLINE\n8\n0\n10\n%s\n20\n%s\n30\n0\n11\n%s\n21\n%s\n31\n0\n' "$@"; }
  line 0 0 40 0
  line 40 0 40 40
  line 40 40 0 40
  line 0 40 0 0
  line 0 0 40 40
  printf '0\nCIRCLE\n8\n0\n10\n20\n20\n20\n30\n0\n40\n10\n'
  printf '0\nENDSEC\n0\nEOF\n'
} >"$work/square.dxf"
# The same drawing cut off in its entities.
head -c 300 "$work/square.dxf" >"$work/broken.dxf"

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
shot start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((wx + vl)); VW=$((ww - vl)); VY=$((wy + 140)); VH=$((wh - 170))
view="${VW}x${VH}+${VX}+${VY}"
# The mouse rests in a corner of the view for every screenshot.
rest() { xdotool mousemove $((VX + VW - 8)) $((VY + VH - 8)); settle; }
rest
shot before

# ---- the tool from the edit menu, a broken file refused ----------------------------------------
menu alt+e f
file_name 'DXF/DWGファイル追加' "$work/broken.dxf"
box="$(msgbox)"
[ -n "$box" ] || { shot no_box; fail "the broken file was taken without a word"; }
shot refused
answer Return
no_msgbox || { shot second_box; fail "a second message box after the broken file"; }
rest
shot waiting
# The tool waits for a file: a click in the view opens the file dialog again, where the
# intact file is chosen.
xdotool mousemove $((VX + VW / 2)) $((VY + VH / 2)) click 1
[ -n "$(dialog 'DXF/DWGファイル追加')" ] || { shot no_dialog; fail "a click after the broken file opened no file dialog"; }
file_name 'DXF/DWGファイル追加' "$work/square.dxf"

# The extents hang at the cursor: a box follows the mouse before anything is placed.
ax=$((VX + VW * 3 / 10)); ay=$((VY + VH * 7 / 10))
xdotool mousemove $((ax - 30)) $((ay - 20))
settle
xdotool mousemove "$ax" "$ay"
settle
shot hanging
read -r hw hh hx hy <<<"$(diffbox before hanging "$view")"
[ -n "${hw:-}" ] && [ "$hw" -gt 20 ] || fail "no extents box follows the mouse"

# ---- a click places the drawing ------------------------------------------------------------------
xdotool click 1
settle
give_focus "$win"
xdotool key Escape
settle
rest
shot placed
read -r pw ph px py <<<"$(diffbox before placed "$view")"
[ "${pw:-0}" -gt 0 ] || fail "nothing was placed"
echo "placed: ${pw}x${ph} at $px,$py; clicked $ax,$ay"
# The square's lower left corner on the click, its sides equal, up and to the right.
awk -v w="$pw" -v h="$ph" -v x="$px" -v y="$py" -v ax="$ax" -v ay="$ay" \
  'function d(a, b) { return a > b ? a - b : b - a }
   BEGIN { exit !(d(x, ax) <= 2 && d(y + h - 1, ay) <= 2 && d(w, h) <= 2 && w > 40) }' ||
  fail "the drawing covers ${pw}x${ph}+${px}+${py}, clicked at $ax,$ay"
# Ink along the square's sides, its diagonal and the circle: far more than the box's
# outline alone; inside the circle below the diagonal it stays white.
ink="$(dark placed "${pw}x${ph}+${px}+${py}")"
[ "$ink" -gt $((pw * 4)) ] || fail "too little of the drawing shows ($ink dark pixels)"
s=$((pw / 16)); cx=$((px + pw / 2)); cy=$((py + ph / 2))
inner="$(dark placed "${s}x${s}+$((cx + pw / 8 - s / 2))+$((cy + ph / 8 - s / 2))")"
[ "$inner" -eq 0 ] || fail "the circle's inside is inked ($inner pixels)"
# The circle crosses the square's vertical middle a quarter of the side from its top.
mid="$(dark placed "5x$((ph / 8))+$((px + pw / 2 - 2))+$((py + ph / 4 - ph / 16))")"
[ "$mid" -gt 0 ] || fail "the circle does not show"

# ---- undo takes the drawing away ----------------------------------------------------------------
xdotool key ctrl+z
settle
rest
shot undone
read -r uw _ <<<"$(diffbox before undone "$view" 2>/dev/null)"
[ "${uw:-0}" -eq 0 ] || fail "undo left something of the drawing"

quit_discarding
echo "1 passed, 0 failed"
