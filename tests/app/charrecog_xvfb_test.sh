#!/usr/bin/env bash
# The recognition tool in a real window under a virtual X server, on a scanned drawing
# whose raster holds a printed string (drawn with the IPA Gothic font):
#  - the tool starts from its button on the 変換ツールバー; three clicks (the base line's
#    ends, then the height) frame the string;
#  - "文字認識イメージ" opens with the area's picture and the recognised string; the string
#    is corrected, stored with 文字列更新 and accepted with 了解;
#  - the recognised raster is left selected (削除 is on), Delete removes it and the text
#    element shows alone where the string was; undo brings the raster back as it was;
#  - saved, the drawing holds one text element with the corrected string.
# The second argument is tests_app, which writes the drawing and lists its texts.
# Exits 77 (skipped) when the X tools or the Japanese recognition data are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/recog_xvfb_lib.sh"
ls /usr/share/tesseract-ocr/*/tessdata/jpn.traineddata >/dev/null 2>&1 ||
  { echo "skipped: no Japanese recognition data"; exit 77; }
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
[ -f "$font" ] || { echo "skipped: the IPA Gothic font is not installed"; exit 77; }

drawn="図面番号 A-12"
corrected="図面番号 B-34"

# A 2400 x 1600 sheet at 200 dpi with the string in its upper left quarter, large enough
# to read on the screen.
convert -size 2400x1600 xc:white -font "$font" -pointsize 150 -fill black \
  -annotate +250+500 "$drawn" -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"
VQ_CHARRECOG_DOCS="$work" "$tests_app" --gtest_filter='CharRecogDocuments.Write' \
  >"$work/docs.log" 2>&1 || fail "cannot write the drawing"
[ -f "$work/sheet.rvx" ] || fail "no drawing sheet.rvx"

start "$work/sheet.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start
view="$(view_region start)"
read -r tw th tx ty <<<"$(box_below 10% start "$view")"
[ -n "${tw:-}" ] && [ "$tw" -gt 60 ] || fail "the string does not show (${tw:-none})"
# The string's region on the screen, with room round it.
area="$((tw + 40))x$((th + 40))+$((tx - 20))+$((ty - 20))"
ink0="$(black start "$area")"

# ---- the tool from its button, framing the string -----------------------------------------
click_recognition_tool start
frame_with_tool "$tw $th $tx $ty"
open_review 3

# The dialog opens in the recognised string: it is replaced, stored and accepted.
give_focus "$dlg" field4045
settle
xdotool key ctrl+a
settle
type_text "$corrected" --delay 80
settle
key_to "$dlg" 文字列更新 Tab
xdotool key space
settle
shot corrected
xdotool key alt+o
wait_gone 文字認識イメージ || { shot stuck; fail "了解 did not close 文字認識イメージ"; }
give_focus "$win"
xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 60))
settle
shot placed
# The recognised raster shows in the selection colour, over it the text element.
[ "$(diffbox start placed "$area")" != "0 0 $((tx - 20)) $((ty - 20))" ] ||
  fail "nothing changed where the string was"

# ---- Delete removes the selected raster; the text element stays -----------------------------
xdotool key Delete
settle
shot deleted
[ "$(black deleted "$area")" -lt $((ink0 / 10)) ] || fail "the recognised raster is still there"
ink_del="$(ink deleted "$area")"
[ "${ink_del:-0}" -gt $((ink0 / 4)) ] || fail "no text element where the string was ($ink_del)"
read -r dw dh dx dy <<<"$(box_below 80% deleted "$area")"
[ "${dx:-0}" -lt $((tx + tw / 2)) ] && [ $((dx + dw)) -gt $((tx + tw / 2)) ] ||
  fail "the text element lies away from the string (${dw}x${dh}+${dx}+${dy})"

# ---- undo brings the deleted raster back as it was ---------------------------------------------
xdotool key ctrl+z
settle
xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 60))
settle
shot undone
read -r uw uh ux uy <<<"$(diffbox placed undone "$area" 2>/dev/null)"
[ "${uw:-0}" -le 2 ] && [ "${uh:-0}" -le 2 ] ||
  fail "undo did not bring the raster back (${uw}x${uh} differ)"

# ---- saved: the drawing holds the corrected string ---------------------------------------------
xdotool key ctrl+s
settle
quit_discarding
VQ_CHARRECOG_TEXTS="$work/sheet.rvx" "$tests_app" --gtest_filter='CharRecogDocuments.Texts' \
  >"$work/export.log" 2>&1 || fail "cannot list the drawing's texts"
[ "$(cat "$work/sheet.txt")" = "$corrected" ] ||
  fail "the drawing holds '$(cat "$work/sheet.txt")', not '$corrected'"
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
