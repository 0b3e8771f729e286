#!/usr/bin/env bash
# 「全ラスタのベクタ化」 with erase on, in a real window under a virtual X server, on a sheet
# of thin lines and a big bold block that gives the conversion no element:
#  - the lines become elements (drawn thin and grey) and leave the raster; the block stays
#    raster (black), pixel for pixel;
#  - Undo (Ctrl+Z) gives the page back pixel for pixel (selected, so in the selection
#    colour), Redo (Ctrl+Y) converts it again;
#  - saved into its TIFF (Ctrl+S), the drawing still asks before it closes, so that the
#    vectors are not dropped unasked.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# 2400 x 1600 at 200 dpi: a frame and a diagonal 6 pixels wide on the left, a filled block
# of 200 x 250 on the right.
convert -size 2400x1600 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 100,100 1200,1500" -draw "line 200,200 1100,1400" \
  -stroke none -fill black -draw "rectangle 1700,600 1899,849" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

start "$work/sheet.tif"
view_geometry open
# The sheet is fitted and centred: its left half holds the lines, the block lies between
# 0.70 and 0.80 of its width.
# The sheet is fitted and centred: the lines lie in the window's left half, the block in
# its right two fifths.
left="$((WIDTH / 2))x${vh}+${X}+$((Y + vtop))"
right="$((WIDTH * 2 / 5))x${vh}+$((X + WIDTH * 3 / 5))+$((Y + vtop))"
lines_open="$(dark open "$left")"
block_open="$(dark open "$right")"
[ "$lines_open" -gt 1000 ] || fail "no lines in the window ($lines_open)"
[ "$block_open" -gt 1000 ] || fail "no block in the window ($block_open)"
# Not-white pixels of a region as a mask, to compare shapes whatever their colour.
mask() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 95% -depth 8 gray:-
}

# 変換 > 全ラスタのベクタ化.
vectorize_all sheet.tif
lines_after="$(dark converted "$left")"
[ "$lines_after" -lt $((lines_open / 10)) ] ||
  fail "the converted lines are still raster ($lines_open -> $lines_after dark pixels)"
cmp -s <(mask open "$left") <(mask converted "$left") &&
  fail "no elements where the lines were"
cmp -s <(convert "$work/open.png" -crop "$right" rgb:-) <(convert "$work/converted.png" -crop "$right" rgb:-) ||
  fail "the block did not stay raster as it was ($block_open -> $(dark converted "$right") dark pixels)"

# Undo: the page as it was, pixel for pixel, and nothing selected, as before the command.
xdotool key ctrl+z
settle
shot undone
cmp -s <(mask open "$area") <(mask undone "$area") || fail "Undo did not give the page back"
cmp -s <(convert "$work/open.png" -crop "$area" rgb:-) <(convert "$work/undone.png" -crop "$area" rgb:-) ||
  fail "the undone page does not show as it did before the command (left selected?)"
xdotool key ctrl+y
settle
shot redone
cmp -s <(convert "$work/converted.png" -crop "$area" rgb:-) <(convert "$work/redone.png" -crop "$area" rgb:-) ||
  fail "Redo did not give the converted page"

# Saved into its TIFF, the vectors live only in the program: closing asks.
xdotool key ctrl+s
no_msgbox || { shot save_box; fail "saving into the TIFF asked something"; }
menu alt+f Up Return
settle
box="$(msgbox)"
[ -n "$box" ] || fail "closing after the TIFF save did not ask about the vectors"
shot close_prompt
answer alt+n
stop
echo "1 passed, 0 failed"
