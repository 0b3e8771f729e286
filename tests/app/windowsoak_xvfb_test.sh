#!/usr/bin/env bash
# Random window operations on three drawings for a while, in a real window under a virtual
# X server: ウィンドウ > 並べて表示 and 重ねて表示, a drawing maximised by a double click on
# its title bar and restored, another drawing chosen from the window menu, PgUp, PgDn and
# Home (拡大表示, 縮小表示, 全表示), the main window resized (a jump or a few pixels). After
# every operation the program must go idle; at the end the window menu opens within a
# second and the log holds no sanitizer report.
# VQ_SOAK_SECONDS is how long it runs (60 by default), VQ_SOAK_SEED the seed of its choices
# (printed, to run the same operations again). The second argument is tests_view, which
# writes the drawings.
# Exits 77 (skipped) when the X tools are missing.
tests_view="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows_xvfb_lib.sh"

seconds="${VQ_SOAK_SECONDS:-60}"
seed="${VQ_SOAK_SEED:-$((SRANDOM % 100000))}"
RANDOM="$seed"
echo "soak of $seconds s, seed $seed"

make_drawings

# The program alive and idle after an operation.
after() {
  kill -0 "$app_pid" 2>/dev/null || { tail -n 40 "$app_log"; fail "the program ended after $1"; }
  settle
  ops=$((ops + 1))
  done_kinds[$1]=$((${done_kinds[$1]:-0} + 1))
}
# Whether a drawing fills the document area (its title is in the main window's).
maximised() { [[ "$(xdotool getwindowname "$win")" == *" - ["* ]]; }
# The middle of the active drawing's title bar, "X Y", when one shows: the box of the
# highlight in the document area of a screenshot (right of the bar docked at the left, whose
# pictures have blue in them too, and below the bars at the top).
active_title() {
  local box
  shot title
  box="$(colour_mask title "$((WIDTH - 40))x$((HEIGHT - 170))+$((X + 40))+$((Y + 140))" \
    "$active_rule" info: -format "%@")"
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  local w="${BASH_REMATCH[1]}" h="${BASH_REMATCH[2]}" x="${BASH_REMATCH[3]}" y="${BASH_REMATCH[4]}"
  [ "$w" -gt 60 ] && [ "$h" -lt 40 ] || return 1
  echo "$((X + 40 + x + 40)) $((Y + 140 + y + h / 2))"
}

start "$work/a3.rvx" "$work/scan.tif" "$work/a4.rvx"
xdotool windowsize --sync "$win" 1200 900
settle
declare -A done_kinds
ops=0
t0="${EPOCHREALTIME/[.,]/}"
kinds=(tile cascade switch zoomin zoomin zoomout fit resize nudge maximise restore)
until elapsed "$t0" "$seconds"; do
  kind="${kinds[RANDOM % ${#kinds[@]}]}"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  case "$kind" in
    tile) menu alt+w Down Return ;;
    cascade) menu alt+w Return ;;
    switch) menu alt+w $((RANDOM % 3 + 1)) ;;
    zoomin) xdotool key Prior ;;
    zoomout) xdotool key Next ;;
    fit) xdotool key Home ;;
    resize)
      xdotool windowsize --sync "$win" $((900 + RANDOM % 381)) $((650 + RANDOM % 351))
      ;;
    nudge)
      # A few pixels at a time, as a frame edge dragged slowly.
      dw=$((RANDOM % 3 - 1)); dh=$((RANDOM % 3 - 1))
      [ "$dw$dh" = 00 ] && dh=-1
      for _ in 1 2 3 4 5 6; do
        WIDTH=$((WIDTH + dw)); HEIGHT=$((HEIGHT + dh))
        xdotool windowsize --sync "$win" "$WIDTH" "$HEIGHT"
        settle
      done
      ;;
    maximise)
      maximised && continue
      read -r mx my <<<"$(active_title)"
      [ -n "${my:-}" ] || continue
      xdotool mousemove "$mx" "$my"
      settle
      xdotool click --repeat 2 --delay 80 1
      ;;
    restore)
      maximised || continue
      # The maximised drawing's buttons at the right end of the menu bar: minimise, restore,
      # close.
      xdotool mousemove $((X + WIDTH - 28)) $((Y + 10))
      settle
      xdotool click 1
      ;;
  esac
  after "$kind"
done
summary=""
for k in "${!done_kinds[@]}"; do summary+=" $k ${done_kinds[$k]}"; done
echo "operations: $ops ($summary )"
menu_opens "after the soak"
grep -E "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer" "$app_log" &&
  fail "a sanitizer report"
quit_discarding
echo "passed"
