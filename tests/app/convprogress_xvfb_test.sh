#!/usr/bin/env bash
# 全ラスタのベクタ化 of an A0 page at 400 dpi from the menu, in a real window under a virtual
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
sleep 1
shot before
vl="$(view_left before)"; vl="${vl:-0}"
area="$((WIDTH - vl))x${vh}+$((X + vl))+$((Y + vtop))"
[ "$(dark before "$area")" -gt 2000 ] || fail "no ink in the window"

# The vector menu's first item, 全ラスタのベクタ化; $progress is the progress window once it
# shows (empty when it never does).
convert_page() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key alt+c
  command sleep 0.5
  xdotool key Return
  progress=""
  for _ in $(seq 600); do
    progress="$(xdotool search --onlyvisible --name '^変換中$' 2>/dev/null | head -1)"
    [ -n "$progress" ] && break
    command sleep 0.05
  done
}
# Waits up to 120 s for the progress window to go.
wait_progress_gone() {
  for _ in $(seq 1200); do
    xdotool search --onlyvisible --name '^変換中$' >/dev/null 2>&1 || return 0
    command sleep 0.1
  done
  return 1
}

# ---- 1. stopped: the page stays as it was --------------------------------------------------
convert_page
[ -n "$progress" ] || { shot no_progress; fail "no progress window"; }
# The run cannot end before 中止: it waits for it once it passes a tenth of the way.
command sleep 1
xdotool search --onlyvisible --name '^変換中$' >/dev/null 2>&1 || fail "the run ended before 中止"
eval "$(xdotool getwindowgeometry --shell "$progress" | sed 's/^/P/')"
# 中止 sits in the window's lower right corner.
xdotool mousemove $((PX + PWIDTH - 50)) $((PY + PHEIGHT - 24))
command sleep 0.05
shot progress
xdotool click 1
wait_progress_gone || { shot stuck; fail "the progress window stayed after 中止"; }
sleep 2
shot stopped
[ "$(xdotool getwindowname "$win")" = "Varnelquist - [page.tif]" ] ||
  fail "the stopped conversion changed the drawing (title '$(xdotool getwindowname "$win")')"
cmp -s <(convert "$work/before.png" -crop "$area" rgb:-) <(convert "$work/stopped.png" -crop "$area" rgb:-) ||
  fail "the page is not as it was before the stopped conversion"

# ---- 2. left alone: the run goes to its end --------------------------------------------
convert_page
[ -n "$progress" ] || { shot no_progress2; fail "no progress window the second time"; }
wait_progress_gone || fail "the conversion did not end"
wait_title "Varnelquist - [page.tif*]" || fail "the conversion did not change the drawing (title '$title')"
sleep 2
shot converted
cmp -s <(convert "$work/before.png" -crop "$area" rgb:-) <(convert "$work/converted.png" -crop "$area" rgb:-) &&
  fail "the window did not change after the conversion"

# Leave without saving; freeing a converted A0 page takes its time.
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f Up Return
sleep 0.5
box="$(msgbox)"
[ -n "$box" ] || { shot no_prompt; fail "no prompt to save the converted page"; }
xdotool windowfocus --sync "$box" 2>/dev/null
command sleep 0.2
xdotool key alt+n
for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; command sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && { shot not_ended; fail "the program did not end"; }
app_pid=""
echo "1 passed, 0 failed"
