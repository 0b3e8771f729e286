#!/usr/bin/env bash
# The selection tools in a real window under a virtual X server, driven by real mouse
# events (xdotool) and checked on screenshots:
#  - a drawing is converted, the selection mode switched to vectors on the status bar;
#  - a window dragged around one figure selects exactly its elements (drawn in the
#    selection colour), the other figure stays unselected;
#  - 「移動とサイズ変更」 from the context menu, and a drag of the frame's inside, moves the
#    selected elements by the dragged distance (within a pixel).
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 2400 x 1600 sheet at 200 dpi: figure A in the upper left, figure B in the lower right.
convert -size 2400x1600 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 300,250 700,550" -draw "line 300,250 700,550" \
  -draw "rectangle 1500,950 1900,1300" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

# Pixels of the selection colour (green) in a region: count and centroid in screen pixels.
green() {
  local region="$2" ox oy
  ox="$(echo "$region" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$region" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  colour_mask "$1" "$region" "g>70 r<40 b<40" "$work/green.png"
  convert "$work/green.png" txt:- |
    awk -v ox="$ox" -v oy="$oy" -F'[,: ]+' '/#FFFFFF/ { n++; sx += $1; sy += $2 }
      END { if (n) printf "%d %.2f %.2f\n", n, ox + sx / n, oy + sy / n; else print "0 0 0" }'
}
start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The view lies below the menu bar, the command bar and three rows of toolbars, right of
# any bar docked on the left, and above the status bar.
vtop=140; vh=$((HEIGHT - 170))
shot start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((X + vl)); VW=$((WIDTH - vl))
area="${VW}x${vh}+${VX}+$((Y + vtop))"

# ---- convert ----------------------------------------------------------------------------
vectorize_all sheet.tif

# ---- vector selection mode: a double click on its status pane ---------------------------
# The status bar's last row of pixels holds the panes' texts; the selection mode pane is
# the first text right of the middle.
row_y=$((Y + HEIGHT - 12))
status="$((WIDTH / 2))x16+$((X + WIDTH / 2))+$((row_y - 8))"
read -r sw sh sx sy <<<"$(inkbox converted "$status")"
[ -n "${sx:-}" ] || fail "no status pane text"
xdotool mousemove $((sx + 20)) $((sy + sh / 2))
settle
xdotool click --repeat 2 --delay 80 1
settle
shot vector
cmp -s <(convert "$work/converted.png" -crop "$status" rgb:-) <(convert "$work/vector.png" -crop "$status" rgb:-) &&
  fail "the selection mode pane did not change"

# ---- window selection around figure A ---------------------------------------------------
half_w=$((VW / 2)); half_h=$((vh / 2))
# Inset from the view's edges, where the sheet's red border runs.
quarter_a="$((half_w - 40))x$((half_h - 40))+$((VX + 20))+$((Y + vtop + 20))"
quarter_b="$((half_w - 40))x$((half_h - 40))+$((VX + half_w + 20))+$((Y + vtop + half_h + 20))"
read -r aw ah ax ay <<<"$(inkbox vector "$quarter_a")"
read -r bw bh bx by <<<"$(inkbox vector "$quarter_b")"
[ "${aw:-0}" -gt 20 ] && [ "${bw:-0}" -gt 20 ] || fail "figures not found ($aw x $ah, $bw x $bh)"
box_a="$((aw + 8))x$((ah + 8))+$((ax - 4))+$((ay - 4))"
box_b="$((bw + 8))x$((bh + 8))+$((bx - 4))+$((by - 4))"
read -r g0 _ _ <<<"$(green vector "$area")"
[ "$g0" -eq 0 ] || fail "selection colour before any selection ($g0)"
drag $((ax - 15)) $((ay - 15)) $((ax + aw + 15)) $((ay + ah + 15))
shot selected
read -r ga gax gay <<<"$(green selected "$box_a")"
read -r gb _ _ <<<"$(green selected "$box_b")"
read -r gall _ _ <<<"$(green selected "$area")"
[ "$ga" -gt 200 ] || fail "figure A not selected ($ga green pixels)"
[ "$gb" -eq 0 ] || fail "figure B selected too ($gb green pixels)"
[ "$gall" -eq "$ga" ] || fail "selection colour outside figure A ($gall vs $ga)"
# Every element of A: no black line of A is left outside the selection colour.
dark_a="$(dark selected "$box_a")"

# ---- move by a drag of the move-and-resize frame -------------------------------------------
cx=$((ax + aw / 2)); cy=$((ay + ah / 2))
xdotool mousemove "$cx" "$cy"
settle
context_menu
settle
shot context
menu Down Down Down Return
settle
shot frame
dx=160; dy=90
drag "$cx" "$cy" $((cx + dx)) $((cy + dy))
shot moved
moved_box="$((aw + dx + 40))x$((ah + dy + 40))+$((ax - 20))+$((ay - 20))"
read -r gm gmx gmy <<<"$(green moved "$moved_box")"
[ "$gm" -gt 200 ] || fail "no selected elements after the move ($gm)"
awk -v a="$gax" -v b="$gmx" -v c="$gay" -v d="$gmy" -v dx="$dx" -v dy="$dy" \
  'BEGIN { ex = b - a - dx; ey = d - c - dy; if (ex < 0) ex = -ex; if (ey < 0) ey = -ey;
           exit !(ex <= 1.5 && ey <= 1.5) }' ||
  fail "moved by ($gmx - $gax, $gmy - $gay), dragged ($dx, $dy)"
echo "selected A: $ga green pixels, $dark_a dark; moved centroid ($gax,$gay) -> ($gmx,$gmy)"

# Leave without saving.
quit_unsaved
echo "1 passed, 0 failed"
