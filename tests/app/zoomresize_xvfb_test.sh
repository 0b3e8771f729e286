#!/usr/bin/env bash
# A zoomed view in the sizes where showing its scroll bar would take away the need for it,
# in a real window under a virtual X server, driven by real events:
#  - an A3 landscape drawing, a scan and an A4 drawing opened in that order, the main window
#    1600 x 1000, ウィンドウ > 並べて表示, the A3 drawing's title bar clicked, PgUp (拡大表示):
#    the window menu opens within a second and the program goes idle, the view with its
#    horizontal scroll bar;
#  - the A3 drawing maximised and zoomed once, the main window made a pixel lower at a time
#    from 975 to 935 (through the height where its view is twice as wide as high): the
#    program goes idle at every height, and the menu still opens within a second.
# The second argument is tests_view, which writes the two drawings.
# Exits 77 (skipped) when the X tools are missing.
tests_view="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows_xvfb_lib.sh"

make_drawings

# The first and last white rows of the first white run of the column at x ($2) of
# screenshot $1, from the row $3 (the window's top by default) down: "top bottom".
white_rows() {
  local from="${3:-$Y}"
  convert "$work/$1.png" -crop "1x$((Y + HEIGHT - from))+$2+${from}" +repage -depth 8 txt:- |
    awk -F'[,: ]+' -v y0="$from" 'NR > 1 { w = ($0 ~ /#FFFFFF/)
      if (w && s == "") s = $2 + y0
      if (!w && s != "") { print s, $2 + y0 - 1; exit } }'
}
start "$work/a3.rvx" "$work/scan.tif" "$work/a4.rvx"
xdotool windowsize --sync "$win" 1600 1000
settle
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1000 ] || fail "the main window is ${WIDTH}x${HEIGHT}"
# The document area: the maximised drawing's white, from its left edge down its column.
shot maximised
vl="$(view_left maximised)"
read -r mt mb <<<"$(white_rows maximised $((X + vl + 3)))"
[ -n "${mb:-}" ] || fail "no document area"
ml=$((X + vl)); mw=$((WIDTH - vl)); mh=$((mb - mt + 1))

# ---- tiled, the A3 drawing's title bar clicked, PgUp -------------------------------------
menu alt+w Down Return
settle
shot tiled
# Tiled, the active drawing takes the left half; the A3 drawing, first opened, the lower
# right quarter.
tx=$((ml + mw / 2 + 60)); ty=$((mt + mh / 2 + 11))
strip="300x6+$((tx - 40))+$((ty - 3))"
[ "$(count_colour tiled "$strip" "$active_rule")" -lt 100 ] ||
  fail "the lower right window is active already"
xdotool mousemove "$tx" "$ty"
settle
xdotool click 1
a3_active() { shot clicked; [ "$(count_colour clicked "$strip" "$active_rule")" -gt 1000 ]; }
poll_until "$wait_default" a3_active || fail "the click on the A3 drawing's title bar did not activate it"
settle
xdotool key Prior
settle
menu_opens "after PgUp in the tiled A3 drawing"
shot tiled_zoomed
# Zoomed, the view has its horizontal bar: near its left edge, left of the drawing's lines,
# the white ends a bar's height higher than before.
read -r _ before <<<"$(white_rows tiled $((tx - 40)) $((ty + 15)))"
read -r _ zoomed <<<"$(white_rows tiled_zoomed $((tx - 40)) $((ty + 15)))"
[ -n "${before:-}" ] && [ -n "${zoomed:-}" ] && [ "$zoomed" -lt $((before - 8)) ] ||
  fail "no horizontal scroll bar under the zoomed A3 drawing (white down to ${before:-none}, zoomed ${zoomed:-none})"

# ---- maximised, zoomed once, the main window lowered a pixel at a time --------------------
xdotool key Home
settle
xdotool mousemove "$tx" "$ty"
settle
xdotool click --repeat 2 --delay 80 1
wait_title "Varnelquist - [a3.rvx]" || fail "a double click on its title bar did not maximise the A3 drawing ('$title')"
settle
xdotool key Prior
settle
for h in $(seq 975 -1 935); do
  xdotool windowsize --sync "$win" 1600 "$h"
  settle
done
menu_opens "after lowering the maximised A3 drawing"
shot lowered
quit_discarding
echo "passed"
