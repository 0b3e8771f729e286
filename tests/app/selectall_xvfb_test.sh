#!/usr/bin/env bash
# 全選択 by Ctrl+A in a real window under a virtual X server, on a drawing of guidelines and
# on one of a polyline, in vector selection mode: the running tool keeps the keyboard in the
# command line, and Ctrl+A there must select the drawing (guidelines too) while the line is
# empty, and only the typed text while it holds some. The second argument is tests_app,
# which writes the drawings. Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_PANEL_DOCS="$work" "$tests_app" --gtest_filter='PanelDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawings"

# Pixels of a colour (rules of count_colour) in the view of a screenshot.
count() {
  count_colour "$1" "${WIDTH}x$((HEIGHT - 170))+${X}+$((Y + 140))" "$2"
}
selected="r<30 g>70 b<30"

passed=0
for d in guides poly; do
  start "$work/$d.rvx"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  shot "${d}_start"
  # Vector selection mode: a double click on its status pane, the first text right of the
  # middle of the status bar.
  status="$((WIDTH / 2))x16+$((X + WIDTH / 2))+$((Y + HEIGHT - 20))"
  read -r sx sy <<<"$(convert "$work/${d}_start.png" -crop "$status" +repage -colorspace gray \
    -threshold 30% -negate -format "%@" info: |
    sed -E 's/^[0-9]+x([0-9]+)\+([0-9]+)\+([0-9]+)$/\2 \3 \1/' | awk '{ print $1, int($2 + $3 / 2) }')"
  [ -n "${sy:-}" ] || fail "$d: no status pane text"
  xdotool mousemove $((X + WIDTH / 2 + sx + 20)) $((Y + HEIGHT - 20 + sy))
  settle
  xdotool click --repeat 2 --delay 80 1
  settle
  give_focus "$win"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  settle
  # Typed text first: Ctrl+A selects it in the command line, not the drawing.
  xdotool type 12
  xdotool key ctrl+a
  settle
  shot "${d}_typed"
  [ "$(count "${d}_typed" "$selected")" -eq 0 ] || fail "$d: Ctrl+A over typed text selected the drawing"
  xdotool key BackSpace
  settle
  xdotool key ctrl+a
  settle
  shot "${d}_all"
  n="$(count "${d}_all" "$selected")"
  [ "$n" -gt 100 ] || fail "$d: Ctrl+A selected nothing ($n selected pixels)"
  if [ "$d" = guides ]; then
    [ "$(count "${d}_all" "r<30 g>70 b>70")" -eq 0 ] || fail "$d: a guideline stayed unselected"
  fi
  xdotool key Escape
  settle
  quit_discarding
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
