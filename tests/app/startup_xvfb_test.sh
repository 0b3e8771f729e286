#!/usr/bin/env bash
# The program as the desktop starts it, under a virtual X server with real processes:
#  - a second start with a file hands the file to the running program and ends with 0;
#  - two modified drawings saved temporarily (33302) come back after the program was
#    killed (SIGKILL) through the restore (33303), with their titles, paths and the
#    modified mark;
#  - a temporary save cut short leaves the previous set restorable, whole;
#  - the recent-file list keeps eight entries across restarts, and a vanished file
#    chosen from it is told and leaves the list.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

settings="$XDG_CONFIG_HOME/varnelquist"
sheet() {  # name, x of a filled block
  convert -size 800x600 xc:white -fill black -draw "rectangle $2,200 $(($2 + 150)),350" \
    -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/$1" ||
    fail "cannot make $1"
}
sheet a.tif 100
sheet b.tif 500
title() { xdotool getwindowname "$win"; }
wait_title() { poll_until "$wait_default" title_is "$1" || fail "title '$title', expected '$1'"; }
# The second start: hands its files over and must end, with status 0.
second_start() {
  timeout 30 "$prog" "$@" >"$work/second.log" 2>&1
  local rc=$?
  [ "$rc" = 0 ] || fail "the second start ended with $rc"
}
convert_active() {
  local before
  before="$(title)"
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key alt+c
  settle
  xdotool key Return
  wait_title "${before%]}*]"
  # The mark comes when the run begins; keys sent before it ends go to its progress window.
  settle
}
# File > 一時保存(&B) > 保存(&S) or 復帰(&L).
backup_menu() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key alt+f
  settle
  xdotool key b
  settle
  xdotool key "$1"
}
# The counted entries of Backup.dat.
entries() { od -An -t d4 -j 18 -N 4 "$settings/Backup.dat" | tr -d ' '; }
quit() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key alt+f Up Return
}

# ---- 1. a second start hands its file over --------------------------------------------------
start "$work/a.tif"
wait_title "Varnelquist - [a.tif]"
first_pid="$app_pid"
second_start "$work/b.tif"
wait_title "Varnelquist - [b.tif]"
kill -0 "$first_pid" 2>/dev/null || fail "the first program ended"
shot handed
convert_active
# A file that is open already comes forward.
second_start "$work/a.tif"
wait_title "Varnelquist - [a.tif]"
convert_active

# ---- 2. temporary save, killed, restored ----------------------------------------------------
backup_menu s
settle
shot ask_save
answer Return  # 一時保存します ... よろしいですか？ OK
settle
answer Return  # 一時保存しました
[ "$(entries)" = 2 ] || fail "Backup.dat holds $(entries) entries"
[ -f "$settings/Backup/Backup0.rvx" ] && [ -f "$settings/Backup/Backup1.rvx" ] ||
  fail "the saved drawings are missing"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""

start
wait_title "Varnelquist"
backup_menu l
settle
shot restored
# Restored in their order, the last one active.
wait_title "Varnelquist - [b.tif*]"
# The other drawing has its own path again: asked to open it, the program brings it up.
second_start "$work/a.tif"
wait_title "Varnelquist - [a.tif*]"
# Only the user's files joined the recent list, never the backup copies.
grep -q "Backup[0-9]*.rvx" "$settings/ZOZOVEZI.INI" && fail "a backup copy is on the recent list"
quit
answer alt+n
settle
answer alt+n
stop

# ---- 3. a temporary save cut short ------------------------------------------------------------
export VARNELQUIST_BACKUP_STOP_AFTER=1
start
unset VARNELQUIST_BACKUP_STOP_AFTER
backup_menu l
wait_title "Varnelquist - [b.tif*]"
# One drawing closed (its prompt answered いいえ): a new set would hold one entry.
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f
settle
xdotool key c
settle
shot close_prompt
answer alt+n
wait_title "Varnelquist - [a.tif*]"
backup_menu s
settle
answer Return
# The save ends the program after its first drawing, before the list is switched.
poll_until "$wait_default" program_ended || fail "the cut-short save did not end the program"
wait "$app_pid" 2>/dev/null
rc=$?
app_pid=""
[ "$rc" = 137 ] || fail "the cut-short save ended with $rc"
[ "$(entries)" = 2 ] || fail "the previous list was replaced ($(entries) entries)"
start
backup_menu l
settle
wait_title "Varnelquist - [b.tif*]"
second_start "$work/a.tif"
wait_title "Varnelquist - [a.tif*]"
shot restored_again
quit
answer alt+n
settle
answer alt+n
stop

# ---- 4. the recent-file list -------------------------------------------------------------------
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
xdotool key alt+f
settle
shot recent_menu
xdotool key Escape
rm "$work/r8.tif"
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f
settle
xdotool key 2
settle
shot vanished
answer Return
settle
[ "$(recent)" = 7 ] || fail "the vanished file stayed on the list ($(recent) entries)"
grep -q "r8.tif" "$settings/ZOZOVEZI.INI" && fail "r8.tif is still listed"
[ "$(title)" = "Varnelquist" ] || fail "a window opened for the vanished file ($(title))"

# ---- 5. the new-drawing and page set-up dialogs in a real window ---------------------------
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key ctrl+n
settle
shot new_dialog
xdotool key Escape
settle
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f
settle
xdotool key u
settle
shot page_dialog
xdotool key Escape
settle
[ "$(title)" = "Varnelquist" ] || fail "a dialog left a window ($(title))"
quit
stop

# ---- 6. two starts at once: one runs, the other hands its file over ----------------------------
sheet c.tif 200
sheet d.tif 300
"$prog" "$work/c.tif" >"$work/c.log" 2>&1 &
pid_c=$!
"$prog" "$work/d.tif" >"$work/d.log" 2>&1 &
pid_d=$!
one_ended() { ! kill -0 "$pid_c" 2>/dev/null || ! kill -0 "$pid_d" 2>/dev/null; }
poll_until "$wait_default" one_ended || fail "neither start handed its file over"
if kill -0 "$pid_c" 2>/dev/null; then app_pid="$pid_c" gone="$pid_d"; else app_pid="$pid_d" gone="$pid_c"; fi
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
