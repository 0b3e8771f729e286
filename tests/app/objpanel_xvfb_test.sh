#!/usr/bin/env bash
# The object panel in a real window under a virtual X server: for drawings of guidelines,
# of one polyline, of a text and of a fill, the element is selected in vector mode by a
# click or a window and オブジェクトパネル is opened from the ベクタ menu; the panel must show and is
# photographed (to be looked at: the pages' texts whole, no overlapping controls); Esc
# closes it. The second argument is tests_app, which writes the drawings.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_PANEL_DOCS="$work" "$tests_app" --gtest_filter='PanelDocuments.*' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawings"
for d in guides poly text fill; do
  [ -f "$work/$d.rvx" ] || fail "no drawing $d.rvx"
done

# The drawing closed (ファイル > 閉じる), its question answered いいえ when it asks.
closed_or_asks() { title_is Varnelquist || has_window Varnelquist; }
close_drawing() {
  give_focus "$win"
  menu alt+f c
  poll_until "$wait_default" closed_or_asks
  has_window Varnelquist && answer alt+n
  wait_title Varnelquist || fail "the drawing did not close (title '$title')"
}

# One program for every drawing: each after the first is handed to it by a second start,
# which ends at once.
start
passed=0
for d in guides poly text fill; do
  timeout 60 "$prog" "$work/$d.rvx" >"$work/second.log" 2>&1 || fail "$d: the second start ended with $?"
  wait_title "Varnelquist - [$d.rvx]" || fail "$d: title '$title'"
  settle
  eval "$(xdotool getwindowgeometry --shell "$win")"
  shot "${d}_start"
  vector_mode "${d}_start"
  # The drawing's element is clicked (on a cyan dash of the first guideline, on the
  # polyline's first black pixel) or taken in a window.
  shot "${d}_vector"
  # Only the view is searched: the bars docked on its left have dark pictures too.
  vy=$((Y + 140)); vh=$((HEIGHT - 170))
  vl="$(view_left "${d}_vector")"; vl="${vl:-0}"
  # The element's colour: black, or cyan for guidelines; its first pixel is the first of
  # the top row of the mask.
  colour="r<30 g<30 b<30"
  [ "$d" = guides ] && colour="r<30 g>70 b>70"
  colour_mask "${d}_vector" "$((WIDTH - vl))x${vh}+$((X + vl))+${vy}" "$colour" "$work/${d}_mask.png"
  gy="$(convert "$work/${d}_mask.png" -format '%@' info: | sed -E 's/.*\+//')"
  gx=""
  [ -n "$gy" ] && gx="$(convert "$work/${d}_mask.png" -crop "$((WIDTH - vl))x1+0+$gy" +repage \
    txt:- | awk -F'[,: ]+' '/#FFFFFF/ { print $1 + '"$vl"'; exit }')"
  [ -n "$gx" ] || gy=""
  [ -n "${gy:-}" ] || fail "$d: no element on the screen"
  if [ "$d" = text ] || [ "$d" = fill ]; then
    # A window round the whole view.
    drag $((X + 50)) $((vy + 5)) $((X + WIDTH - 20)) $((vy + vh - 5))
  else
    xdotool mousemove $((X + gx + 1)) $((vy + gy))
    settle
    xdotool click 1
  fi
  settle
  menu alt+c o
  panel="$(dialog 'オブジェクトパネル')"
  [ -n "$panel" ] || { shot "${d}_nopanel"; fail "$d: the object panel did not open"; }
  settle
  shot "${d}_panel"
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  [ "$WIDTH" -gt 150 ] && [ "$HEIGHT" -gt 100 ] || fail "$d: panel of ${WIDTH}x$HEIGHT"
  convert "$work/${d}_panel.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/${d}_dialog.png"
  give_focus "$panel"
  settle
  xdotool key Escape
  settle
  [ -z "$(xdotool search --onlyvisible --name '^オブジェクトパネル$' 2>/dev/null)" ] ||
    fail "$d: Esc did not close the panel"
  close_drawing
  passed=$((passed + 1))
done
quit_discarding
echo "panels in $work (kept with VQ_GUI_KEEP=1)"
echo "$passed passed, 0 failed"
