#!/usr/bin/env bash
# The program as the desktop starts it, under a virtual X server with real processes:
#  - a second start with a file hands the file to the running program and ends with 0;
#  - two modified drawings saved temporarily (kCmdBackupSave) come back after the program was
#    killed (SIGKILL) through the restore (kCmdBackupRestore), with their titles, paths and the
#    modified mark;
#  - a temporary save cut short leaves the previous set restorable, whole.
# The recent-file list and two starts at once are recentfiles_xvfb_test.sh.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/startup_xvfb_lib.sh"

convert_active() {
  local before
  before="$(title)"
  give_focus "$win"
  menu alt+c Return
  wait_title "${before%]}*]"
  # The mark comes when the run begins; keys sent before it ends go to its progress window.
  settle
}
# File > 一時保存(&B) > 保存(&S) or 復帰(&L).
backup_menu() {
  give_focus "$win"
  menu alt+f b "$1"
}
# The counted entries of Backup.dat.
entries() { od -An -t d4 -j 18 -N 4 "$settings/Backup.dat" | tr -d ' '; }

sheet a.tif 100
sheet b.tif 500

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
give_focus "$win"
menu alt+f c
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
echo "1 passed, 0 failed"
