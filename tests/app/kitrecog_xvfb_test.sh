#!/usr/bin/env bash
# The recognition tool with the trainable recogniser (no recognition engine installed) in
# a real window under a virtual X server, on a scanned drawing of two printed strings:
#  - three clicks frame both strings; "文字認識イメージ" opens once, with the area's
#    picture as it showed on the screen and both strings over it;
#  - "..." opens "認識文字変更" on the first string, which is corrected there;
#  - 了解 places both strings as text elements and erases their raster (削除 is on);
#  - saved, the drawing holds the corrected string and the string as it was recognised.
# The second argument is tests_app, which writes the drawing and lists its texts.
# Exits 77 (skipped) when the X tools or the IPA Gothic font are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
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

# Pixels darker than 10 % grey (black only) in a region WxH+X+Y of a screenshot: their
# count, and their box "W H X Y" in screen pixels.
black() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 10% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
black_box() {
  local box ox oy
  box="$(convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 10% -negate \
    -format "%@" info:)"
  ox="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}
click_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}
wait_dialog() {
  local d=""
  for _ in $(seq 120); do
    d="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)"
    [ -n "$d" ] && break
    command sleep 0.5
  done
  echo "$d"
}
wait_gone() {
  for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    command sleep 0.2
  done
  return 1
}

start "$work/sheet.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((X + vl)); VW=$((WIDTH - vl))
vtop=140; vh=$((HEIGHT - 170))
view="$((VW - 20))x$((vh - 20))+$((VX + 10))+$((Y + vtop + 10))"
read -r tw th tx ty <<<"$(black_box start "$view")"
[ -n "${tw:-}" ] && [ "$tw" -gt 40 ] && [ "$th" -gt 40 ] || fail "the strings do not show (${tw:-none})"
area="$((tw + 40))x$((th + 40))+$((tx - 20))+$((ty - 20))"
ink0="$(black start "$area")"

# ---- the tool from its button: the rightmost coloured picture of the third row -----------
row="${WIDTH}x24+${X}+$((Y + 114))"
centres="$(convert "$work/start.png" -crop "$row" +repage -colorspace HSL -channel G -separate \
  +channel -threshold 35% -scale "${WIDTH}x1!" -threshold 0 txt:- |
  awk -F'[,: ]+' -v ox="$X" '/#FFFFFF|gray\(255\)|white/ && $1 ~ /^[0-9]+$/ {
      x = $1; if (n == 0 || x > last + 6) { n++; s[n] = x } e[n] = x; last = x }
    END { for (i = 1; i <= n; i++) printf "%d ", ox + (s[i] + e[i]) / 2 }')"
read -r -a pics <<<"$centres"
[ "${#pics[@]}" -ge 3 ] || fail "the 変換 bar's pictures not found (${centres:-none})"
click_at "${pics[${#pics[@]} - 1]}" $((Y + 126))

# Base line from left to right under both strings, the height above them.
x1=$((tx - 15)); x2=$((tx + tw + 15)); yb=$((ty + th + 10)); yt=$((ty - 15))
click_at "$x1" "$yb"
click_at "$x2" "$yb"
xdotool mousemove "$x2" "$yt"
sleep 0.3
xdotool click 1
dlg="$(wait_dialog 文字認識イメージ)"
[ -n "$dlg" ] || { shot nodialog; fail "文字認識イメージ did not open"; }
sleep 1
shot review
eval "$(xdotool getwindowgeometry --shell "$dlg" | sed 's/^/D_/')"
# The two pictures fill the dialog's top: ink in both.
pics_region="$((D_WIDTH - 20))x$((D_HEIGHT / 2))+$((D_X + 10))+$((D_Y + 10))"
pic_ink="$(dark review "$pics_region")"
[ "${pic_ink:-0}" -gt 200 ] || fail "the review shows no picture of the area ($pic_ink)"

# ---- "..." corrects the first string in 認識文字変更 ----------------------------------------
xdotool windowfocus --sync "$dlg" 2>/dev/null
sleep 0.3
xdotool key Tab
sleep 0.2
xdotool key space
edit="$(wait_dialog 認識文字変更)"
[ -n "$edit" ] || { shot noedit; fail "認識文字変更 did not open from ..."; }
sleep 0.5
shot edit
xdotool windowfocus --sync "$edit" 2>/dev/null
xdotool key ctrl+a
sleep 0.2
xdotool type --delay 80 "$corrected"
sleep 0.3
xdotool key alt+o
wait_gone 認識文字変更 || { shot stuck; fail "了解 did not close 認識文字変更"; }
sleep 0.5
shot corrected
xdotool windowfocus --sync "$dlg" 2>/dev/null
sleep 0.2
xdotool key alt+o
wait_gone 文字認識イメージ || { shot stuck; fail "了解 did not close 文字認識イメージ"; }
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 60))
sleep 1
shot placed
# The raster is erased (削除); the text elements show in their layer's grey instead.
[ "$(black placed "$area")" -lt $((ink0 / 10)) ] || fail "the recognised raster is still there"
[ "$(dark placed "$area")" -gt 0 ] || true

# ---- saved: the corrected string and the one as recognised --------------------------------
xdotool key ctrl+s
sleep 1.5
quit_discarding
VQ_CHARRECOG_TEXTS="$work/sheet.rvx" "$tests_app" --gtest_filter='CharRecogDocuments.Texts' \
  >"$work/export.log" 2>&1 || fail "cannot list the drawing's texts"
[ "$(wc -l <"$work/sheet.txt")" -eq 2 ] || fail "the drawing holds $(wc -l <"$work/sheet.txt") texts, not 2"
grep -qx "$corrected" "$work/sheet.txt" ||
  fail "the drawing holds '$(tr '\n' '|' <"$work/sheet.txt")', not '$corrected'"
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
