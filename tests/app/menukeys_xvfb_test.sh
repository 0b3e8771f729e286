#!/usr/bin/env bash
# The menus' access keys in a real window under a virtual X server: Alt+H opens 変形, P its
# submenu 測定変更 and H starts 水平 (not only moves to it); three clicks in the view of a
# converted page then measure a distance, and the tool asks for the new value in its
# dialog 測定変更.
# The file menu answers its keys too: Alt+F, T runs 全て閉じる (the drawing goes, after its
# save prompt).
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

convert -size 1600x1200 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 300,250 900,650" -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif"
start "$work/sheet.tif"
wait_title "Varnelquist - [sheet.tif]" || fail "title '$title'"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The 変形 tools work on vectors: the page is converted (ベクタ › 全ラスタのベクタ化), then
# the selection mode switched.
menu alt+c Return
wait_title "Varnelquist - [sheet.tif*]" || fail "the page was not converted (title '$title')"
settle
shot start
vector_mode start

menu alt+h p
settle
shot submenu
menu h
settle
# A menu still open would take the clicks below: the key must have closed it.
shot after_key
cx=$((X + WIDTH / 2)); cy=$((Y + HEIGHT / 2 + 40))
for p in "$((cx - 120)) $cy" "$((cx + 120)) $cy" "$cx $((cy - 60))"; do
  read -r px py <<<"$p"
  xdotool mousemove "$px" "$py"
  settle
  xdotool click 1
  settle
done
d="$(dialog '測定変更')"
[ -n "$d" ] || { shot no_dialog; fail "Alt+H, P, H did not start the horizontal measure change"; }
shot dialog
give_focus "$d"
settle
xdotool key Escape
settle
[ -z "$(xdotool search --onlyvisible --name '^測定変更$' 2>/dev/null)" ] ||
  fail "the dialog stayed open"
give_focus "$win"

# The file menu by its key (the screenshot shows the items' key letters), and T closes
# every drawing.
menu alt+f
settle
shot filemenu
menu t
settle
[ -n "$(msgbox)" ] || { shot no_prompt; fail "Alt+F, T did not run 全て閉じる (no save prompt)"; }
answer alt+n
wait_title "Varnelquist" || { shot not_closed; fail "全て閉じる left '$title'"; }
quit_discarding
echo "1 passed, 0 failed"
