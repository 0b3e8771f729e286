#!/usr/bin/env bash
# The file dialogs in a real window under a virtual X server, which has no window manager
# to hand the keyboard back:
#  - 開く from the file menu, closed with Escape: Alt+F opens the file menu again at once;
#  - the target chooser of 単一, the input chooser (登録) and the folder chooser (参照) of
#    連続 are the program's Japanese dialogs, as wide as the open dialog, and closing each
#    gives the keyboard back to the dialog under it.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

convert -size 800x600 xc:white -fill black -draw "rectangle 100,100 700,110" \
  -monochrome -units PixelsPerInch -density 200 -compress Group4 "$work/scan.tif"
mkdir -p "$work/folder/sub"
start "$work/scan.tif"
wait_title "Varnelquist - [scan.tif]" || fail "title '$title'"
eval "$(xdotool getwindowgeometry --shell "$win")"
fx=$X; fy=$Y

# The visible windows titled $1: "WIDTH X Y" of each, widest first.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$WIDTH $X $Y $w"
  done | sort -rn
}
# Waits for the $2-th window titled $1 (1 by default); its id.
nth_window() {
  local n="${2:-1}" list
  for _ in $(seq 50); do
    list="$(windows "$1")"
    [ "$(echo "$list" | grep -c .)" -ge "$n" ] && { echo "$list" | head -1 | awk '{ print $4 }'; return; }
    command sleep 0.1
  done
}
# Whether the file menu shows: the screen below the menu bar's left end changed against
# screenshot $1 as a dropped menu changes it.
menu_shows() {
  shot "$2"
  local w h
  read -r w h _ _ <<<"$(diffbox "$1" "$2" "400x400+$fx+$((fy + 20))")"
  [ -n "${w:-}" ] && [ "$w" -ge 80 ] && [ "$h" -ge 100 ]
}

# ---- the keyboard after a file dialog closed with Escape --------------------------------
menu alt+f Down Return
d="$(dialog '開く')"
[ -n "$d" ] || { shot no_open; fail "the file menu's second entry opened no 開く dialog"; }
give_focus "$d"
settle
shot open_dialog
xdotool key Escape
settle
[ -z "$(xdotool search --onlyvisible --name '^開く$' 2>/dev/null)" ] || fail "Escape left 開く open"
shot after_escape
# No focus given by hand: the program must have taken the keyboard back itself.
wait_focus "$win"
menu alt+f
settle
menu_shows after_escape menu_after_escape ||
  fail "Alt+F opened no menu after the dialog closed (see menu_after_escape.png)"
menu Escape
xdotool key Escape
settle

# ---- the choosers of 単一 and 連続 ---------------------------------------------------------
# $1 title, $2 screenshot name: the chooser shows, wide enough for its texts, and Escape
# closes it into the dialog under it, which then takes keys again.
chooser() {
  local c width
  c="$(nth_window "$1" "${3:-1}")"
  [ -n "$c" ] || { shot "no_$2"; fail "no chooser '$1'"; }
  settle
  shot "$2"
  eval "$(xdotool getwindowgeometry --shell "$c")"
  width=$WIDTH
  [ "$width" -ge 860 ] || fail "the chooser '$1' is $width pixels wide (see $2.png)"
  give_focus "$c"
  settle
  xdotool key Escape
  settle
}

# 単一: its 参照... button, next to the output path, opens the target chooser.
output_dialog s '単一ファイル出力'
wait_focus "$d" ファイル名
xdotool key ctrl+a
xdotool type --delay 20 "$work/folder/out"
key_to "$d" 参照 Tab
xdotool key space
chooser '単一ファイル出力' single_chooser 2
[ "$(windows '単一ファイル出力' | grep -c .)" -eq 1 ] || fail "Escape left the target chooser open"
# The keyboard is back in 単一: Escape closes it.
wait_focus "$d"
xdotool key Escape
settle
[ -z "$(xdotool search --onlyvisible --name '^単一ファイル出力$' 2>/dev/null)" ] ||
  fail "単一 did not take Escape after its chooser closed"

# 連続: 登録 opens the input chooser, 参照 the folder chooser.
output_dialog n '連続ﾌｧｲﾙ出力'
wait_focus "$d" 出力先
xdotool key ctrl+a
xdotool type --delay 20 "$work/folder"
xdotool key alt+s
chooser 'ﾌｧｲﾙを開く' input_chooser
wait_focus "$d"
xdotool key alt+r
chooser '作業ﾃﾞｨﾚｸﾄﾘ' folder_chooser
wait_focus "$d"
xdotool key Escape
settle
[ -z "$(xdotool search --onlyvisible --name '^連続ﾌｧｲﾙ出力$' 2>/dev/null)" ] ||
  fail "連続 did not take Escape after its choosers closed"

quit_discarding
echo "1 passed, 0 failed"
