#!/usr/bin/env bash
# The view's keys and the open path in a real window under a virtual X server:
#  - Ctrl+W (全表示) fits the drawing again after zooming in, and is not taken by the
#    document window's own close key;
#  - Ctrl+wheel zooms about the mouse cursor: what lies under it stays under it;
#  - a file that is not there gives one message, which says so, and no window.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 2400 x 1600 sheet at 200 dpi: a block in the upper left quarter, one in the lower right.
convert -size 2400x1600 xc:white -fill black -draw "rectangle 400,300 599,449" \
  -draw "rectangle 1700,1100 1899,1249" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
vtop=140; vh=$((HEIGHT - 170))
shot fit
vl="$(view_left fit)"; vl="${vl:-0}"
X=$((X + vl)); WIDTH=$((WIDTH - vl))
area="${WIDTH}x${vh}+${X}+$((Y + vtop))"
ink_fit="$(dark fit "$area")"
[ "$ink_fit" -gt 500 ] || fail "no ink in the window ($ink_fit)"

# ---- Ctrl+W -----------------------------------------------------------------------------
xdotool mousemove $((X + WIDTH / 2)) $((Y + vtop + vh / 2))
xdotool key Prior Prior
settle
shot zoomed
ink_zoom="$(dark zoomed "$area")"
[ "$ink_zoom" != "$ink_fit" ] || fail "PageUp did not zoom"
xdotool key ctrl+w
settle
shot ctrlw
[ "$(dark ctrlw "$area")" = "$ink_fit" ] ||
  fail "Ctrl+W did not fit the drawing ($ink_fit -> $ink_zoom -> $(dark ctrlw "$area"))"
title="$(xdotool getwindowname "$win")"
[ "$title" = "Varnelquist - [sheet.tif]" ] || fail "Ctrl+W closed the drawing ($title)"
grep -q "Ambiguous shortcut" "$work/app.log" && fail "a shortcut is ambiguous: $(grep Ambiguous "$work/app.log")"

# ---- Ctrl+wheel about the cursor ----------------------------------------------------------
# The middle of the upper left block as the fitted window shows it: the box of its black
# pixels (the page's dotted red edge stays lighter than the threshold).
block="$((WIDTH / 2))x$((vh / 2))+${X}+$((Y + vtop))"
read -r bw bh bx by <<<"$(convert "$work/fit.png" -crop "$block" +repage -colorspace gray \
  -threshold 10% -format "%@" info: | tr 'x+' '  ')"
[ -n "${by:-}" ] || fail "no block in the upper left quarter"
mx=$((X + bx + bw / 2)); my=$((Y + vtop + by + bh / 2))
xdotool mousemove "$mx" "$my"
settle
xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl
settle
shot wheel
# The block has grown about the cursor: 60 pixels around it are all ink.
near="60x60+$((mx - 30))+$((my - 30))"
[ "$(dark wheel "$near")" -gt 3400 ] || fail "the block left the cursor ($(dark wheel "$near") dark of 3600)"
xdotool key ctrl+w
settle

# ---- a missing file ---------------------------------------------------------------------
menu alt+f Up Return
stop
start "$work/gone.tif"
shot missing
box="$(msgbox)"
[ -n "$box" ] || fail "no message for the missing file"
answer Return
no_msgbox || fail "a second message box for the missing file"
give_focus "$win"
title="$(xdotool getwindowname "$win")"
[ "$title" = "Varnelquist" ] || fail "a child window was left ($title)"
menu alt+f Up Return
stop
echo "passed"
