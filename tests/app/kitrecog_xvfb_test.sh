#!/usr/bin/env bash
# The recognition tool with the trainable recogniser (no recognition engine installed) in
# a real window under a virtual X server, on a scanned drawing of two printed strings:
#  - three clicks frame both strings; each character is confirmed in "文字単位認識",
#    then "文字認識イメージ" opens once, with the area's picture as it showed on the
#    screen and both strings over it;
#  - "..." opens "認識文字変更" on the first string, which is corrected there;
#  - 了解 places both strings as text elements and erases their raster (削除 is on);
#  - saved, the drawing holds the corrected string and the string as it was recognised.
# The second argument is tests_app, which writes the drawing and lists its texts.
# Exits 77 (skipped) when the X tools or the IPA Gothic font are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/recog_xvfb_lib.sh"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
[ -f "$font" ] || { echo "skipped: the IPA Gothic font is not installed"; exit 77; }
# No recognition data: the program recognises with its trainable recogniser.
mkdir -p "$work/tessdata"
export TESSDATA_PREFIX="$work/tessdata"

upper="AB-12"
corrected="XY-34"

# A 1200 x 800 sheet at 200 dpi with two strings of characters about 45 pixels high,
# within the character sizes the recogniser takes.
convert -size 1200x800 xc:white -font "$font" -pointsize 60 -fill black \
  -annotate +300+330 "$upper" -annotate +300+430 "CD-56" -monochrome -density 200 \
  -units PixelsPerInch -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"
VQ_CHARRECOG_DOCS="$work" "$tests_app" --gtest_filter='CharRecogDocuments.Write' \
  >"$work/docs.log" 2>&1 || fail "cannot write the drawing"
[ -f "$work/sheet.rvx" ] || fail "no drawing sheet.rvx"

start "$work/sheet.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start
view="$(view_region start)"
read -r tw th tx ty <<<"$(box_below 10% start "$view")"
[ -n "${tw:-}" ] && [ "$tw" -gt 40 ] && [ "$th" -gt 40 ] || fail "the strings do not show (${tw:-none})"
area="$((tw + 40))x$((th + 40))+$((tx - 20))+$((ty - 20))"
ink0="$(black start "$area")"

# ---- the tool from its button, framing both strings ----------------------------------------
click_recognition_tool start
frame_with_tool "$tw $th $tx $ty" 15
# Every character is confirmed first (the confidence check is off).
confirm_characters Q
[ "$confirmed" -ge 10 ] || fail "only $confirmed characters were confirmed"
open_review 2

# ---- "..." corrects the first string in 認識文字変更 ----------------------------------------
give_focus "$dlg"
key_to "$dlg" 認識文字 alt+v
key_to "$dlg" ... Tab
xdotool key space
edit="$(wait_window 認識文字変更)"
[ -n "$edit" ] || { shot noedit; fail "認識文字変更 did not open from ..."; }
settle
shot edit
give_focus "$edit" 認識文字
xdotool key ctrl+a
settle
type_text "$corrected" --delay 80
settle
xdotool key alt+o
wait_gone 認識文字変更 || { shot stuck; fail "了解 did not close 認識文字変更"; }
settle
shot corrected
give_focus "$dlg"
settle
xdotool key alt+o
wait_gone 文字認識イメージ || { shot stuck; fail "了解 did not close 文字認識イメージ"; }
give_focus "$win"
xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 60))
settle
shot placed
# The raster is erased (削除); the text elements show in their layer's grey instead.
[ "$(black placed "$area")" -lt $((ink0 / 10)) ] || fail "the recognised raster is still there"

# ---- saved: the corrected string and the one as recognised --------------------------------
xdotool key ctrl+s
settle
quit_discarding
VQ_CHARRECOG_TEXTS="$work/sheet.rvx" "$tests_app" --gtest_filter='CharRecogDocuments.Texts' \
  >"$work/export.log" 2>&1 || fail "cannot list the drawing's texts"
[ "$(wc -l <"$work/sheet.txt")" -eq 2 ] || fail "the drawing holds $(wc -l <"$work/sheet.txt") texts, not 2"
grep -qx "$corrected" "$work/sheet.txt" ||
  fail "the drawing holds '$(tr '\n' '|' <"$work/sheet.txt")', not '$corrected'"
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
