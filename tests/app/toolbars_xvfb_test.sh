#!/usr/bin/env bash
# The toolbars of the main window in a real window under a virtual X server:
#  - the bars show their pictures;
#  - 表示ﾂｰﾙﾊﾞｰ(&M) of the 表示 menu hides and shows the view toolbar, and its check mark
#    alone changes;
#  - a toolbar dragged to the bottom edge is there again after closing and starting again.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# Coloured pixels (saturation above 35 %) in a region WxH+X+Y of a screenshot: the
# pictures are drawn in colour, the rest of the window in greys.
colour() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace HSL -channel G -separate +channel \
    -threshold 35% -format "%[fx:round(mean*w*h)]" info:
}
# The bounding box (WxH+X+Y) of the pixels that differ between two screenshots in a region.
diffbox() {
  convert "$work/$1.png" "$work/$2.png" -crop "$3" +repage -compose difference -composite \
    -colorspace gray -threshold 1% -format "%@" info:
}

convert -size 800x600 xc:white -fill black -draw "rectangle 100,100 300,300" \
  -monochrome -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# ---- 1. the bars and their pictures ------------------------------------------------------
start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
shot bars
# The rows under the menu bar and the command bar: edit and view, line type and layer,
# measure and convert.
rows="${ww}x110+${wx}+$((wy + 45))"
pics="$(colour bars "$rows")"
[ "$pics" -gt 400 ] || fail "the toolbars show no pictures ($pics coloured pixels)"
# The first and third rows hold pictures; the second the boxes with their texts, the
# line sample and the layer's swatch.
for row in 0 2; do
  n="$(colour bars "${ww}x28+${wx}+$((wy + 48 + row * 30))")"
  [ "$n" -gt 20 ] || fail "toolbar row $row shows no pictures ($n)"
done
n="$(dark bars "400x24+$((wx + 10))+$((wy + 82))")"
[ "$n" -gt 150 ] || fail "the boxes show nothing ($n)"

# ---- 2. hide and show a bar from the 表示 menu ------------------------------------------
menu alt+v
settle
shot menu_before
menu Escape
settle
menu alt+v m
settle
shot hidden
menu alt+v
settle
shot menu_after
menu Escape
settle
# The view bar's magnifiers (blue) have gone from the first row; the edit bar stays.
before_row="$(colour bars "${ww}x28+${wx}+$((wy + 48))")"
after_row="$(colour hidden "${ww}x28+${wx}+$((wy + 48))")"
[ "$after_row" -lt "$before_row" ] && [ "$after_row" -gt 20 ] ||
  fail "the view bar did not hide alone ($before_row -> $after_row)"
# In the menu only one item changed: the band of differing pixels is one item high.
menu="330x330+${wx}+$((wy + 15))"
box="$(diffbox menu_before menu_after "$menu")"
h="$(echo "$box" | sed -E 's/^[0-9]+x([0-9]+).*/\1/')"
[ -n "$h" ] && [ "$h" -gt 2 ] && [ "$h" -lt 22 ] || fail "the menu changed in '$box', not one check mark"
# Shown again: the row is as before.
menu alt+v m
settle
shot shown
again="$(colour shown "${ww}x28+${wx}+$((wy + 48))")"
[ "$again" -eq "$before_row" ] || fail "the view bar did not come back ($before_row -> $again)"

# ---- 3. the docking layout survives a restart ------------------------------------------
# The measure bar (third row, its handle at the left end) goes to the bottom edge.
bottom="${ww}x40+${wx}+$((wy + wh - 70))"
base_bottom="$(colour shown "$bottom")"
xdotool mousemove $((wx + 6)) $((wy + 130)) mousedown 1
settle
for y in 250 450 650 $((wh - 45)); do
  xdotool mousemove $((wx + 300)) $((wy + y))
  sleep 0.1
done
xdotool mouseup 1
settle
shot docked
moved="$(colour docked "$bottom")"
[ "$moved" -gt $((base_bottom + 20)) ] || fail "the drag did not dock the bar at the bottom ($moved)"
menu alt+f Up Return
stop
start "$work/sheet.tif"
shot restarted
eval "$(xdotool getwindowgeometry --shell "$win")"
back="$(colour restarted "${WIDTH}x40+${X}+$((Y + HEIGHT - 70))")"
[ "$back" -gt $((base_bottom + 20)) ] || fail "the bar is not at the bottom after a restart ($back)"
menu alt+f Up Return
stop
echo "ok"
