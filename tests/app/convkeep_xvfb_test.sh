#!/usr/bin/env bash
# 「全ラスタのベクタ化」 with erase on, in a real window under a virtual X server: a sheet of
# thin lines and a big bold blob that gives the conversion no element. The lines become
# elements and leave the raster; the blob stays raster; Undo (Ctrl+Z) gives the page back
# pixel for pixel. The raster is drawn in the system colours (設定 > 色の設定) so that it
# and the elements show apart. Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# 2400 x 1600 at 200 dpi: a frame and a diagonal 6 pixels wide on the left, a filled
# block of 200 x 250 on the right.
convert -size 2400x1600 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 100,100 1200,1500" -draw "line 200,200 1100,1400" \
  -stroke none -fill black -draw "rectangle 1700,600 1899,849" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
# 設定 > 色の設定: raster figures in the system colours, OK.
xdotool key alt+o
sleep 0.5
xdotool key c
dlg="$(dialog '色の設定')"
[ -n "$dlg" ] || fail "no colour dialog"
xdotool windowfocus --sync "$dlg" 2>/dev/null
sleep 0.3
xdotool key alt+r
sleep 0.2
xdotool key Left
sleep 0.2
xdotool key Return
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 0.3
shot open
vl="$(view_left open)"; vl="${vl:-0}"
X=$((X + vl)); WIDTH=$((WIDTH - vl))
area="${WIDTH}x$((HEIGHT - 170))+${X}+$((Y + 140))"
# Pixels of a colour class (an -fx condition) in a region of a screenshot.
colour() {
  convert "$work/$1.png" -crop "$2" +repage -fx "$3" -format "%[fx:round(mean*w*h)]" info:
}
ink='r<0.5 && g<0.5 && b<0.5'
# The raster in the system colours, as the colour dialog chose them.
raster="$RASTER_COLOUR"

# 変換 > 全ラスタのベクタ化.
xdotool key alt+c
sleep 0.5
xdotool key Return
wait_title "Varnelquist - [sheet.tif*]" || fail "the conversion did not run (title '$title')"
sleep 1
shot converted
