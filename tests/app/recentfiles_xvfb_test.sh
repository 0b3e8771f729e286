#!/usr/bin/env bash
# The program's recent files and starts, under a virtual X server with real processes:
#  - the recent-file list keeps eight entries across restarts, and a vanished file
#    chosen from it is told and leaves the list;
#  - the new-drawing and page set-up dialogs open and close in a real window;
#  - of two starts at once, one runs and the other hands its file over.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/startup_xvfb_lib.sh"

# ---- 1. the recent-file list -------------------------------------------------------------------
for i in 1 2 3 4 5 6 7 8 9; do sheet "r$i.tif" $((i * 50)); done
start "$work/r1.tif"
for i in 2 3 4 5 6 7 8 9; do
  second_start "$work/r$i.tif"
  wait_title "Varnelquist - [r$i.tif]"
done
quit
stop
start
recent() { sed -n "/^\[Recent File List\]/,/^\[/p" "$settings/ZOZOVEZI.INI" | grep -c '^File'; }
[ "$(recent)" = 8 ] || fail "the recent list holds $(recent) entries"
grep -q "^File1=$work/r9.tif" "$settings/ZOZOVEZI.INI" || fail "r9.tif is not the first"
grep -q "r1.tif" "$settings/ZOZOVEZI.INI" && fail "the ninth file stayed on the list"
menu alt+f
settle
shot recent_menu
menu Escape
rm "$work/r8.tif"
give_focus "$win"
menu alt+f 2
settle
shot vanished
answer Return
settle
[ "$(recent)" = 7 ] || fail "the vanished file stayed on the list ($(recent) entries)"
grep -q "r8.tif" "$settings/ZOZOVEZI.INI" && fail "r8.tif is still listed"
[ "$(title)" = "Varnelquist" ] || fail "a window opened for the vanished file ($(title))"

# ---- 2. the new-drawing and page set-up dialogs in a real window ---------------------------
give_focus "$win"
xdotool key ctrl+n
wait_shown 新規作成
give_focus "$shown"
settle
shot new_dialog
xdotool key Escape
wait_closed 新規作成
give_focus "$win"
menu alt+f u
wait_shown ページレイアウト
give_focus "$shown"
settle
shot page_dialog
xdotool key Escape
wait_closed ページレイアウト
settle
[ "$(title)" = "Varnelquist" ] || fail "a dialog left a window ($(title))"
quit
stop

# ---- 3. two starts at once: one runs, the other hands its file over ----------------------------
sheet c.tif 200
sheet d.tif 300
"$prog" "$work/c.tif" >"$work/c.log" 2>&1 &
pid_c=$!
"$prog" "$work/d.tif" >"$work/d.log" 2>&1 &
pid_d=$!
one_ended() { ! kill -0 "$pid_c" 2>/dev/null || ! kill -0 "$pid_d" 2>/dev/null; }
poll_until "$wait_default" one_ended || fail "neither start handed its file over"
if kill -0 "$pid_c" 2>/dev/null; then
  app_pid="$pid_c" gone="$pid_d" app_log="$work/c.log"
else
  app_pid="$pid_d" gone="$pid_c" app_log="$work/d.log"
fi
wait "$gone"
rc=$?
[ "$rc" = 0 ] || fail "the start that handed over ended with $rc"
kill -0 "$app_pid" 2>/dev/null || fail "no program runs"
both_opened() {
  win="$(mainwin)"
  [ -n "$win" ] && sed -n "/^\[Recent File List\]/,/^\[/p" "$settings/ZOZOVEZI.INI" |
    grep -q "^File2=$work/[cd].tif"
}
poll_until "$wait_default" both_opened
shot both_starts
sed -n "/^\[Recent File List\]/,/^\[/p" "$settings/ZOZOVEZI.INI" | head -3 | grep -c "$work/[cd].tif" |
  grep -qx 2 || fail "the running program did not open both files"
quit
stop
echo "1 passed, 0 failed"
