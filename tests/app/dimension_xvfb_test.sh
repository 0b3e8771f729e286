#!/usr/bin/env bash
# A horizontal and a radius dimension drawn with real mouse events in a real window under
# a virtual X server, on a drawing of one circle: both tools are started from the 描画
# menu by its keys (the horizontal one from the nested submenu 通常寸法), the points are clicked, the text dialog is confirmed with Enter; the arrows and the
# value must show on the screen. The drawing is then saved, printed into a PDF whose page
# must show every line and both values, and written as DXF, which ezdxf must read with both
# value texts. The second argument is tests_tools, which writes the drawing and exports it;
# the third tests_app, which prints it.
# Exits 77 (skipped) when the X tools are missing.
tests_tools="$2"
tests_app="$3"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
dump_py="$(dirname "${BASH_SOURCE[0]}")/../exchange/data/ezdxf_dump.py"

VQ_DIM_DOCS="$work" "$tests_tools" --gtest_filter='DimensionDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawing"
[ -f "$work/circle.rvx" ] || fail "no drawing circle.rvx"

# The drawing's ink: pixels of grey or darker in every channel (the red frame of the sheet
# and the white paper are not).
ink_rule="r<75 g<75 b<75"
# The box WxH+X+Y of the ink of a region, in screen pixels: "w h x y".
inkbox() {
  local box ox oy
  colour_mask "$1" "$2" "$ink_rule" "$work/inkmask.png"
  box="$(convert "$work/inkmask.png" -format "%@" info:)"
  ox="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}
# Ink pixels in a region WxH+X+Y of a screenshot.
ink() {
  count_colour "$1" "$2" "$ink_rule"
}
# Ink pixels of a square of side 2 * $4 + 1 about ($2, $3) in screenshot $1.
ink_at() { ink "$1" "$(($4 * 2 + 1))x$(($4 * 2 + 1))+$(($2 - $4))+$(($3 - $4))"; }
# A dimension command of the 描画 menu: its submenu 寸法形状線(&D), then the mnemonics of
# the items below it (a nested submenu's, then its item's).
dimension_tool() {
  give_focus "$win"
  menu alt+d d "$@"
  settle
}
click_at() {
  xdotool mousemove "$1" "$2"
  settle
  xdotool click 1
  settle
}
confirm_text() {
  local d
  d="$(dialog '寸法文字入力')"
  [ -n "$d" ] || { shot "$1_nodialog"; fail "$1: no dimension text dialog"; }
  give_focus "$d"
  settle
  xdotool key Return
  settle
  [ -z "$(xdotool search --onlyvisible --name '^寸法文字入力$' 2>/dev/null)" ] ||
    fail "$1: the dialog stayed open"
}

start "$work/circle.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start
# The circle: the dark pixels in the middle of the view.
read -r cw ch cx0 cy0 <<<"$(inkbox start "$((WIDTH - 240))x$((HEIGHT - 300))+$((X + 120))+$((Y + 170))")"
[ -n "${ch:-}" ] && [ "$cw" -gt 40 ] || fail "no circle on the screen (${cw:-none})"
[ $((cw - ch)) -le 2 ] && [ $((ch - cw)) -le 2 ] || fail "the circle is ${cw}x$ch"
r=$((cw / 2)); cx=$((cx0 + r)); cy=$((cy0 + r))
echo "circle about $cx,$cy radius $r px"

# The linear dimensions sit one level further down, in 通常寸法(&N): its key opens a third
# menu beside the dimension submenu (a box of new pixels right of the one that was open).
give_focus "$win"
menu alt+d d
settle
shot menu_dimensions
menu n
settle
shot menu_linear
menu Escape Escape Escape
settle
read -r dw dh dx dy <<<"$(convert "$work/menu_dimensions.png" "$work/menu_linear.png" -compose difference \
  -composite -threshold 10% -format "%@" info: |
  sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
echo "nested submenu: ${dw:-none}x${dh:-} at ${dx:-},${dy:-}"
[ -n "${dh:-}" ] && [ "$dw" -ge 60 ] && [ "$dh" -ge 45 ] || fail "通常寸法(&N) opened no submenu"
opened="$(count_colour menu_linear "${dw}x${dh}+${dx}+${dy}" "$ink_rule")"
[ "$opened" -gt 100 ] || fail "the nested submenu shows no item texts ($opened dark pixels)"

# Horizontal: two points below the circle, the dimension line further down.
y0=$((cy + r + 30)); yd=$((cy + r + 70))
dimension_tool n h
click_at $((cx - r)) "$y0"
click_at $((cx + r)) "$y0"
xdotool mousemove "$cx" "$yd"
settle
shot horizontal_band
xdotool click 1
confirm_text horizontal
shot horizontal
for end in $((cx - r)) $((cx + r)); do
  before="$(ink_at start "$end" "$yd" 6)"
  after="$(ink_at horizontal "$end" "$yd" 6)"
  [ "$after" -gt $((before + 8)) ] || fail "no arrow at $end,$yd ($before -> $after dark pixels)"
done
text_region="$((r + 20))x24+$((cx - r / 2 - 10))+$((yd - 24))"
before="$(ink start "$text_region")"
after="$(ink horizontal "$text_region")"
[ "$after" -gt $((before + 15)) ] || fail "no value above the dimension line ($before -> $after)"

# Radius: the circle picked at its lower right, the line out toward the lower right.
dimension_tool r
px=$((cx + r * 707 / 1000)); py=$((cy + r * 707 / 1000))
click_at "$px" "$py"
xdotool mousemove $((cx + r * 2)) $((cy + r * 2))
settle
xdotool click 1
confirm_text radius
shot radius
before="$(ink_at horizontal "$px" "$py" 7)"
after="$(ink_at radius "$px" "$py" 7)"
[ "$after" -gt $((before + 6)) ] || fail "no arrow on the circle ($before -> $after)"
mid_region="$((r / 2 + 30))x$((r / 2 + 30))+$((cx + r / 4 - 15))+$((cy + r / 4 - 15))"
before="$(ink horizontal "$mid_region")"
after="$(ink radius "$mid_region")"
[ "$after" -gt $((before + 20)) ] || fail "no radius line and value ($before -> $after)"

# Saved, then written as DXF and read back by ezdxf.
stamp="$(stat -c %Y "$work/circle.rvx")"
settle
give_focus "$win"
xdotool key Escape
settle
xdotool key ctrl+s
settle
shot saved
no_msgbox || { shot save_box; fail "saving asked something"; }
[ "$(stat -c %Y "$work/circle.rvx")" != "$stamp" ] || fail "the drawing was not saved"
quit_discarding
# Printed as the print command prints, into a PDF: the arrows, lines and values on the page.
VQ_PRINT_DRAWING="$work/circle.rvx" "$tests_app" --gtest_filter='PrintedDrawing.*' \
  >"$work/print.log" 2>&1 || { tail -n 30 "$work/print.log"; fail "the printed drawing misses ink"; }
grep -q '^PRINTED lines=1[0-9] texts=2 ' "$work/print.log" ||
  { grep PRINTED "$work/print.log"; fail "the print checked other elements than two dimensions"; }
VQ_DIM_EXPORT="$work/circle.rvx" "$tests_tools" --gtest_filter='DimensionDocuments.*' \
  >"$work/export.log" 2>&1 || { cat "$work/export.log"; fail "cannot export the drawing"; }
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import ezdxf' 2>/dev/null ||
  { echo "skipped: ezdxf is not installed"; exit 77; }
PYTHONIOENCODING=utf-8 /usr/bin/python3 "$dump_py" "$work/circle.dxf" >"$work/dump.txt" 2>"$work/dump.err" ||
  { cat "$work/dump.err"; fail "ezdxf cannot read the DXF"; }
texts="$(grep '^TEXT' "$work/dump.txt" | sed -E 's/.* text=//')"
echo "texts: $(echo "$texts" | tr '\n' ' ')"
[ "$(echo "$texts" | grep -c .)" -eq 2 ] || fail "$(echo "$texts" | grep -c .) texts in the DXF"
echo "$texts" | grep -qx 'R30.000000' || fail "no radius value R30.000000"
value="$(echo "$texts" | grep -v '^R' | head -1)"
awk -v v="$value" 'BEGIN { exit !(v > 57 && v < 63) }' || fail "horizontal value $value, not about 60"
lines="$(grep -c '^LINE' "$work/dump.txt")"
[ "$lines" -ge 10 ] || fail "$lines lines in the DXF, a dimension has 7 and a radius 3"
grep -q '^CIRCLE' "$work/dump.txt" || fail "the circle is missing from the DXF"
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
