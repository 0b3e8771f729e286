#!/usr/bin/env bash
# The line tools in a real window under a virtual X server, driven by real events:
#  - the 描画 toolbar shows with its pictures (hidden and shown again from the 表示 menu);
#  - its 連続直線 button starts the tool; a line drawn with two mouse clicks and one typed
#    into the command bar as coordinates appear in the view (screenshots compared);
#  - 名前をつけて保存 to .rvx and a new start on that file show both lines again;
#  - the drawing exported to DXF (through tests_app, the second argument) reads back with
#    ezdxf with the same lines, the typed one exactly where it was typed.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || { echo "skipped: no ezdxf"; exit 77; }

# A blank 1600 x 1200 sheet at 200 dpi: 203.2 x 152.4 mm.
convert -size 1600x1200 xc:white -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# Coloured pixels (saturation above 35 %) in a region of a screenshot.
colour() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace HSL -channel G -separate +channel \
    -threshold 35% -format "%[fx:round(mean*w*h)]" info:
}
# The box "W H X Y" (screen pixels) of the pixels that differ between two screenshots in a
# region WxH+X+Y, and their number as a fifth field; nothing when none differ.
changed() {
  local ox oy
  ox="$(echo "$3" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$3" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  convert "$work/$1.png" "$work/$2.png" -crop "$3" +repage -compose difference -composite \
    -colorspace gray -threshold 5% -format "%@ %[fx:round(mean*w*h)]" info: |
    sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+) ([0-9]+)$/\1 \2 \3 \4 \5/' |
    awk -v ox="$ox" -v oy="$oy" 'NF == 5 && $5 > 0 { print $1, $2, $3 + ox, $4 + oy, $5 }'
}
# Pixels that are not white in a region.
inked() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 90% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
whole="${ww}x${wh}+${wx}+${wy}"
shot start

# ---- 1. the 描画 toolbar: 描画ﾂｰﾙﾊﾞｰ(&D) hides it and shows it again ------------------------
menu alt+v d
settle
shot no_draw_bar
read -r bw bh bx by _ <<<"$(changed start no_draw_bar "$whole")"
[ -n "${bw:-}" ] || fail "hiding the 描画 toolbar changed nothing"
[ "$bx" -lt $((wx + 120)) ] && [ "$bh" -gt "$bw" ] ||
  fail "the 描画 toolbar is not the bar down the left edge ($bw x $bh at $bx,$by)"
bar="${bw}x${bh}+${bx}+${by}"
pics="$(colour start "$bar")"
[ "$pics" -gt 30 ] || fail "the 描画 toolbar shows no pictures ($pics coloured pixels)"
menu alt+v d
settle
shot draw_bar
[ "$(colour draw_bar "$bar")" -eq "$pics" ] || fail "the 描画 toolbar did not come back"

# ---- 2. 連続直線 from its button: the first picture of the bar --------------------------------
top="$(convert "$work/draw_bar.png" -crop "$bar" +repage -colorspace HSL -channel G -separate \
  +channel -threshold 35% -format "%@" info: | sed -E 's/^[0-9]+x[0-9]+\+[0-9]+\+([0-9]+)$/\1/')"
[ -n "$top" ] || fail "no picture on the 描画 toolbar"
xdotool mousemove $((bx + bw / 2)) $((by + top + 6))
settle
xdotool click 1
settle

# The view: below the menu bar, the command bar and the toolbar rows, right of the bars on
# the left, above the status bar.
vl="$(view_left draw_bar)"; vl="${vl:-0}"
VX=$((wx + vl)); VW=$((ww - vl)); VY=$((wy + 140)); VH=$((wh - 170))
view="${VW}x${VH}+${VX}+${VY}"
shot before_lines

# ---- 3. a line by two clicks ------------------------------------------------------------------
ax=$((VX + VW * 3 / 10)); ay=$((VY + VH * 3 / 10))
bx2=$((VX + VW * 6 / 10)); by2=$((VY + VH / 2))
xdotool mousemove "$ax" "$ay"
settle
xdotool click 1
settle
xdotool mousemove $(((ax + bx2) / 2)) $((ay + 5))
settle
xdotool mousemove "$bx2" "$by2"
settle
xdotool click 1
settle
# A right click ends the chain; the line stays.
xdotool click 3
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot mouse_line
read -r mw mh mx my mn <<<"$(changed before_lines mouse_line "$view")"
[ -n "${mw:-}" ] || fail "the clicked line does not show"
# The changed pixels span the two clicks (within two pixels) and nothing else.
awk -v w="$mw" -v h="$mh" -v x="$mx" -v y="$my" -v ax="$ax" -v ay="$ay" -v bx="$bx2" -v by="$by2" \
  'function d(a, b) { return a > b ? a - b : b - a }
   BEGIN { exit !(d(x, ax) <= 2 && d(y, ay) <= 2 && d(x + w - 1, bx) <= 2 && d(y + h - 1, by) <= 2) }' ||
  fail "the clicked line covers ${mw}x${mh}+${mx}+${my}, clicked ($ax,$ay)-($bx2,$by2)"
[ "$mn" -ge $(((bx2 - ax) * 8 / 10)) ] || fail "the clicked line is broken ($mn pixels)"

# ---- 4. a line typed into the command bar ------------------------------------------------------
# Absolute coordinates count up from the sheet's bottom: 20 mm above it, 20 to 180 mm across.
xdotool type "20,20"
xdotool key Return
settle
xdotool type "180,20"
xdotool key Return
settle
xdotool key Escape
settle
shot typed_line
read -r tw th tx ty tn <<<"$(changed mouse_line typed_line "$view")"
[ -n "${tw:-}" ] || fail "the typed line does not show"
# Level, 160 / 203.2 of the sheet's width: longer than the clicked line's run across, and
# below it near the sheet's foot.
[ "$th" -le 3 ] && [ "$tw" -gt $((bx2 - ax)) ] && [ "$ty" -gt "$by2" ] ||
  fail "the typed line covers ${tw}x${th}+${tx}+${ty}"
[ "$tn" -ge $((tw * 8 / 10)) ] || fail "the typed line is broken ($tn pixels)"
mouse_box="$((mw + 6))x$((mh + 6))+$((mx - 3))+$((my - 3))"
typed_box="$((tw + 6))x$((th + 6))+$((tx - 3))+$((ty - 3))"
ink_mouse="$(inked typed_line "$mouse_box")"
ink_typed="$(inked typed_line "$typed_box")"

# ---- 5. 名前をつけて保存 to .rvx, then a new start on that file -----------------------------
menu alt+f Down Down Down Down Down
settle
shot file_menu
xdotool key Return
file_name 名前を付けて保存 "$work/drawn.rvx"
wait_title "Varnelquist - [drawn.rvx]" || fail "not saved as drawn.rvx (title '$title')"
[ -s "$work/drawn.rvx" ] || fail "no drawn.rvx"
# Without a window manager the keyboard stays with the closed dialog: back to the window.
give_focus "$win"
settle
shot saved
quit_discarding

start "$work/drawn.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot reopened
again_mouse="$(inked reopened "$mouse_box")"
again_typed="$(inked reopened "$typed_box")"
awk -v a="$ink_mouse" -v b="$again_mouse" -v c="$ink_typed" -v d="$again_typed" \
  'BEGIN { exit !(b >= a * 0.9 && b <= a * 1.1 + 2 && d >= c * 0.9 && d <= c * 1.1 + 2) }' ||
  fail "the reopened drawing shows other lines ($ink_mouse/$ink_typed -> $again_mouse/$again_typed)"
quit_discarding

# ---- 6. the DXF, read by ezdxf -------------------------------------------------------------------
VQ_DRAWLINE_RVX="$work/drawn.rvx" VQ_DRAWLINE_DXF="$work/drawn.dxf" \
  "$tests_app" --gtest_filter='DrawnLines.*' >"$work/export.log" 2>&1 ||
  { tail -n 20 "$work/export.log"; fail "the drawing did not export"; }
grep '^LINE ' "$work/export.log" | sort >"$work/rvx_lines.txt"
/usr/bin/python3 - "$work/drawn.dxf" >"$work/dxf_lines.txt" <<'EOF' || fail "ezdxf cannot read the DXF"
import sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query("LINE"):
    s, t = e.dxf.start, e.dxf.end
    print("LINE %.6f %.6f %.6f %.6f" % (s[0], s[1], t[0], t[1]))
EOF
sort -o "$work/dxf_lines.txt" "$work/dxf_lines.txt"
[ "$(wc -l <"$work/rvx_lines.txt")" -eq 2 ] || fail "the drawing holds $(wc -l <"$work/rvx_lines.txt") lines"
paste "$work/rvx_lines.txt" "$work/dxf_lines.txt" | awk '
  { for (i = 2; i <= 5; i++) { d = $i - $(i + 5); if (d < 0) d = -d; if (d > 1e-6) bad = 1 } }
  END { exit bad }' || { cat "$work/rvx_lines.txt" "$work/dxf_lines.txt"; fail "the DXF holds other lines"; }
grep -q '^LINE 20.000000 20.000000 180.000000 20.000000$' "$work/dxf_lines.txt" ||
  { cat "$work/dxf_lines.txt"; fail "the typed line is not where it was typed"; }
echo "bar: $pics coloured pixels; lines: clicked ${mw}x${mh}, typed ${tw}x${th}; DXF:"
cat "$work/dxf_lines.txt"
echo "1 passed, 0 failed"
