#!/usr/bin/env bash
# 全ラスタのベクタ化 of an A3 page at 400 dpi from the menu, in a real window under a virtual
# X server: the progress window shows with its 中止 button, a real click on the button
# stops the run, and the page is as it was before the command (the view's pixels, the
# title without the modified mark). Run again and left alone, the conversion goes to its
# end and the view changes. The second argument is tests_app, which writes the page.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_CONVPROGRESS_PAGE="$work/page.tif" "$tests_app" --gtest_filter='ConvProgressPage.*' \
  >"$work/page.log" 2>&1 || fail "cannot write the page"

# The first run waits at a tenth of the way until 中止 is pressed, so that the click lands
# while the run is under way however fast the machine converts the page.
export VARNELQUIST_PROGRESS_HOLD_AT=10
start "$work/page.tif"
unset VARNELQUIST_PROGRESS_HOLD_AT
wait_title "Varnelquist - [page.tif]" || fail "title '$title'"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The view lies below the menu bar, the command bar and three rows of toolbars, and above
# the status bar; bars may be docked left of it too.
vtop=140; vh=$((HEIGHT - 170))
# The pointer rests outside the window for every picture compared: where it rests, the
# view may show it.
rest() { xdotool mousemove 1279 1023; settle; }
rest
shot before
vl="$(view_left before)"; vl="${vl:-0}"
area="$((WIDTH - vl))x${vh}+$((X + vl))+$((Y + vtop))"
[ "$(dark before "$area")" -gt 2000 ] || fail "no ink in the window"

# The vector menu's first item, 全ラスタのベクタ化; the progress window's id is left in
# $shown.
convert_page() {
  give_focus "$win"
  menu alt+c Return
  wait_shown 変換中
}

# ---- 1. stopped: the page stays as it was --------------------------------------------------
convert_page
# Idle with the progress window up: the run waits at its tenth for 中止 (it cannot end
# before).
settle
has_window 変換中 || fail "the run ended before 中止"
eval "$(xdotool getwindowgeometry --shell "$shown" | sed 's/^/P/')"
# 中止 sits in the window's lower right corner.
xdotool mousemove $((PX + PWIDTH - 50)) $((PY + PHEIGHT - 24))
settle
shot progress
xdotool click 1
wait_closed 変換中
rest
shot stopped
[ "$(xdotool getwindowname "$win")" = "Varnelquist - [page.tif]" ] ||
  fail "the stopped conversion changed the drawing (title '$(xdotool getwindowname "$win")')"
cmp -s <(convert "$work/before.png" -crop "$area" rgb:-) <(convert "$work/stopped.png" -crop "$area" rgb:-) ||
  fail "the page is not as it was before the stopped conversion"

# ---- 2. left alone: the run goes to its end --------------------------------------------
convert_page
wait_closed 変換中
wait_title "Varnelquist - [page.tif*]" || fail "the conversion did not change the drawing (title '$title')"
rest
shot converted
cmp -s <(convert "$work/before.png" -crop "$area" rgb:-) <(convert "$work/converted.png" -crop "$area" rgb:-) &&
  fail "the window did not change after the conversion"

# Leave without saving.
give_focus "$win"
menu alt+f Up Return
answer alt+n
stop
echo "1 passed, 0 failed"
