#!/usr/bin/env bash
# 「全ラスタのベクタ化」 with erase on, in a real window under a virtual X server, on a title
# sheet whose frame carries solid ▼ ▲ ▶ ◀ marks and whose title block has a rule ending in a
# ▶: the rules become elements, and the marks, which no element stands for, stay on the
# layer as raster:
#  - zoomed on the ▼ of the top edge (Ctrl+wheel about it), the window shows it solid;
#  - 単一 output with the image's file name on writes a DXF that ezdxf reads with an IMAGE,
#    and the image beside it holds the ▼ pixel for pixel.
# Exits 77 (skipped) when the X tools or ezdxf are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || { echo "skipped: ezdxf is not installed"; exit 77; }

# 2400 x 1600 at 200 dpi: the frame 6 pixels wide, a mark on the middle of each edge, the
# title block with a rule ending in a ▶.
convert -size 2400x1600 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 100,100 2300,1500" -draw "rectangle 1500,1200 2300,1500" \
  -draw "line 1550,1350 1800,1350" \
  -stroke none -fill black \
  -draw "polygon 1160,103 1240,103 1200,173" -draw "polygon 1160,1497 1240,1497 1200,1427" \
  -draw "polygon 103,760 103,840 173,800" -draw "polygon 2297,760 2297,840 2227,800" \
  -draw "polygon 1800,1330 1800,1370 1850,1350" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"
# Black pixels of the sheet (or an image) in a box WxH+X+Y of its own pixels.
black_in() {
  convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
# The box "W H X Y" of the black pixels of a region WxH+X+Y of a screenshot, in screen
# pixels; the page's dotted red edge and the grey elements are lighter.
blackbox() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 10% -negate \
    -format "%@" info: | tr 'x+' '  ' |
    awk -v ox="$(echo "$2" | cut -d+ -f2)" -v oy="$(echo "$2" | cut -d+ -f3)" \
      '{ print $1, $2, $3 + ox, $4 + oy }'
}
mark_box="84x74+1158+101"
mark_drawn="$(black_in "$work/sheet.tif" "$mark_box")"

start "$work/sheet.tif"
view_geometry open
[ "$(dark open "$area")" -gt 1000 ] || fail "no sheet in the window"

# 変換 > 全ラスタのベクタ化.
vectorize_all sheet.tif
# The elements show grey; what stays black is raster. The upper quarter of the sheet holds
# one mark, the ▼ of the top edge.
top="${WIDTH}x$((vh / 4))+${X}+$((Y + vtop))"
read -r mw mh mx0 my0 <<<"$(blackbox converted "$top")"
[ -n "${my0:-}" ] && [ "$mw" -gt 4 ] && [ "$mh" -gt 4 ] && [ "$mw" -lt 200 ] ||
  fail "no ▼ left in the window after the conversion ($(dark converted "$top") dark pixels)"
mx=$((mx0 + mw / 2)); my=$((my0 + mh / 3))

# Zoomed about the ▼: the window is dark all round the cursor.
give_focus "$win"
xdotool mousemove "$mx" "$my"
settle
xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl
settle
shot zoomed
near="20x20+$((mx - 10))+$((my - 10))"
[ "$(dark zoomed "$near")" -gt 360 ] ||
  fail "the ▼ is gone after the conversion ($(dark zoomed "$near") dark pixels of 400 about it)"
read -r zw _ <<<"$(blackbox zoomed "$area")"
[ "${zw:-0}" -gt $((mw * 2)) ] || fail "the view did not zoom on the ▼ (${mw} -> ${zw:-0} pixels wide)"
xdotool key ctrl+w
settle

# 単一 as R14 DXF with the image's file name (the raster beside the DXF).
output_dialog s "単一ファイル出力"
wait_focus "$d" ファイル名
xdotool key ctrl+a
xdotool type --delay 20 "$work/out.dxf"
key_to "$d" ｲﾒｰｼﾞのﾌｧｲﾙ名 alt+e
settle
shot single
xdotool key Return
wait_file "$work/out.dxf"
wait_closed 単一ファイル出力
settle
/usr/bin/python3 - "$work/out.dxf" <<'PY' || fail "the DXF holds no image: $(cat "$work/dxf.txt" 2>/dev/null)"
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
types = {}
for e in doc.modelspace():
    types[e.dxftype()] = types.get(e.dxftype(), 0) + 1
print("entities:", sorted(types.items()))
sys.exit(0 if types.get("IMAGE", 0) >= 1 and types.get("LINE", 0) >= 4 else 1)
PY
[ -s "$work/out.tif" ] || fail "no image beside the DXF: $(ls "$work")"
mark_out="$(black_in "$work/out.tif" "$mark_box")"
echo "▼ pixels: drawn $mark_drawn, in the image beside the DXF $mark_out"
[ "$mark_out" -ge $((mark_drawn * 9 / 10)) ] || fail "the image beside the DXF lost the ▼"
# The frame went into the DXF's lines, not into the image.
[ "$(black_in "$work/out.tif" "600x12+300+94")" -lt 100 ] ||
  fail "the frame's top line stayed raster too"

quit_discarding
echo "1 passed, 0 failed"
