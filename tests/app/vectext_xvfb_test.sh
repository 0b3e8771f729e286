#!/usr/bin/env bash
# ベクタ化－文字列 (変換 menu) in a real window under a virtual X server, on a scanned drawing
# whose raster holds printed capitals (drawn with the IPA Gothic font), selected whole:
#  - with the trainable recogniser (the recognition engine's data out of reach), every
#    character is asked about in "文字単位認識" with its picture (the character in the
#    selection colour over its surroundings); the user names the first two and ignores
#    the third, and "認識文字列" shows the string they make; accepted, it becomes the text
#    element, the recognised raster is erased and undo brings it back;
#  - with the recognition engine (when its Japanese data is installed), the command shows
#    the engine's lines in "文字認識イメージ"; accepted, the recognised raster stays
#    selected (削除 is on), Delete removes it and undo brings it back.
# The second argument is tests_app, which writes the drawing and lists its texts.
# Exits 77 (skipped) when the X tools or the IPA font are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/recog_xvfb_lib.sh"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
[ -f "$font" ] || { echo "skipped: the IPA Gothic font is not installed"; exit 77; }

# A 1000 x 400 sheet at 200 dpi: three capitals of about 50 pixels, a character's size
# for the trainable recogniser, large on the screen, left of where the dialogs open.
convert -size 1000x400 xc:white -font "$font" -pointsize 24 -fill black \
  -annotate +80+230 "KXW" -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"
VQ_CHARRECOG_DOCS="$work" "$tests_app" --gtest_filter='CharRecogDocuments.Write' \
  >"$work/docs.log" 2>&1 || fail "cannot write the drawing"
[ -f "$work/sheet.rvx" ] || fail "no drawing sheet.rvx"

# Pixels of a colour (channel rules, as count_colour) in a region WxH+X+Y of a screenshot;
# "raster" is the raster, selected (green) or not (black).
green="r<30 g>70 b<30"
blackpx="r<20 g<20 b<20"
raster=raster
count() {
  if [ "$3" = raster ]; then
    echo $(($(count_colour "$1" "$2" "$blackpx") + $(count_colour "$1" "$2" "$green")))
  else
    count_colour "$1" "$2" "$3"
  fi
}
# Selects all raster and runs 変換 > ベクタ化－文字列 (the menu's third entry).
vectorize_text() {
  give_focus "$win"
  xdotool key ctrl+a
  settle
  menu alt+c Down Down Return
}
# The last dialog of a run, $1, photographed as $2 and accepted with 了解; then the
# drawing, photographed as $3.
accept_last() {
  local d
  d="$(wait_window "$1")"
  [ -n "$d" ] || { shot "no_$2"; fail "$1 did not open"; }
  settle
  shot "$2"
  give_focus "$d"
  xdotool key alt+o
  wait_window_gone "$1" "$d" || { shot stuck; fail "了解 did not close $1"; }
  give_focus "$win"
  xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 60))
  settle
  shot "$3"
}

# ---- the trainable recogniser -----------------------------------------------------------------
TESSDATA_PREFIX="$work/no-data" start "$work/sheet.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot kit_start
view="$(view_region kit_start)"
ink0="$(count kit_start "$view" "$blackpx")"
[ "${ink0:-0}" -gt 300 ] || fail "the capitals do not show ($ink0)"
vectorize_text

asked=0
for typed in K X ignore; do
  dlg="$(wait_window 文字単位認識)"
  [ -n "$dlg" ] || { shot nochar; fail "文字単位認識 did not open (character $((asked + 1)))"; }
  asked=$((asked + 1))
  settle
  shot "char$asked"
  eval "$(xdotool getwindowgeometry --shell "$dlg" | sed 's/^/D_/')"
  # The picture fills the dialog's upper half: the character in the selection colour,
  # its surroundings in black.
  pic="$((D_WIDTH - 20))x$((D_HEIGHT / 2))+$((D_X + 10))+$((D_Y + 10))"
  [ "$(count "char$asked" "$pic" "$green")" -gt 20 ] ||
    fail "character $asked: no character in the selection colour"
  [ "$(count "char$asked" "$pic" "$blackpx")" -gt 20 ] ||
    fail "character $asked: no surroundings"
  # The drawing stays in sight while the recogniser holds its raster: a picture of the
  # view stands in for it.
  left="$((D_X - X - 20))x$((HEIGHT - 190))+$((X + 10))+$((Y + 150))"
  [ "$(count "char$asked" "$left" "$raster")" -gt $((ink0 / 2)) ] ||
    fail "character $asked: the drawing does not show behind the dialog"
  give_focus "$dlg" "文字(S)"
  settle
  if [ "$typed" = ignore ]; then
    xdotool key alt+q
  else
    # The character field holds the focus: whatever the recogniser read is replaced.
    xdotool key ctrl+a
    type_text "$typed" --delay 80
    settle
    shot "typed$asked"
    xdotool key alt+o
  fi
  wait_window_gone 文字単位認識 "$dlg" || { shot stuck; fail "文字単位認識 did not close"; }
done

accept_last 認識文字列 string kit_placed
# The raster is erased; the text element (in its layer's grey) shows where it was.
[ "$(count kit_placed "$view" "$blackpx")" -lt $((ink0 / 10)) ] ||
  fail "the recognised raster is still there"
xdotool key ctrl+z
settle
shot kit_undone
# Back as it was before the command: selected.
[ "$(count kit_undone "$view" "$raster")" -ge $((ink0 * 9 / 10)) ] ||
  fail "undo did not bring the raster back"
xdotool key ctrl+y
settle
xdotool key ctrl+s
settle
quit_discarding
VQ_CHARRECOG_TEXTS="$work/sheet.rvx" "$tests_app" --gtest_filter='CharRecogDocuments.Texts' \
  >"$work/export.log" 2>&1 || fail "cannot list the drawing's texts"
[ "$(cat "$work/sheet.txt")" = "KX" ] ||
  fail "the drawing holds '$(cat "$work/sheet.txt")', not 'KX'"

# ---- the recognition engine -------------------------------------------------------------------
if ! ls /usr/share/tesseract-ocr/*/tessdata/jpn.traineddata >/dev/null 2>&1; then
  echo "the engine's part skipped: no Japanese recognition data"
  echo "1 passed, 0 failed"
  exit 0
fi
VQ_CHARRECOG_DOCS="$work" "$tests_app" --gtest_filter='CharRecogDocuments.Write' \
  >"$work/docs.log" 2>&1 || fail "cannot write the drawing again"
start "$work/sheet.rvx"
shot engine_start
vectorize_text
accept_last 文字認識イメージ review engine_placed
# The recognised raster stays, drawn in the selection colour; the text element lies on it
# as large as its ink and hides much of it.
[ "$(count engine_placed "$view" "$green")" -gt $((ink0 / 4)) ] ||
  fail "the recognised raster is not left selected"
xdotool key Delete
settle
shot engine_deleted
[ "$(count engine_deleted "$view" "$green")" -lt $((ink0 / 20)) ] &&
  [ "$(count engine_deleted "$view" "$blackpx")" -lt $((ink0 / 10)) ] ||
  fail "Delete did not remove the recognised raster"
xdotool key ctrl+z
settle
shot engine_undone
[ "$(count engine_undone "$view" "$green")" -gt $((ink0 / 4)) ] ||
  fail "undo did not bring the raster back"
quit_discarding
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
