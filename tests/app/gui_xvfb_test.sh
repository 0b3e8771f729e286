#!/usr/bin/env bash
# The editor in a real window under a virtual X server, driven with real key and mouse
# events (xdotool) and checked on screenshots (ImageMagick's import):
#  - started on a Group 4 TIFF it shows the drawing fitted in a maximized child window;
#  - 「全ラスタのベクタ化」 chosen from the menu converts it;
#  - Ctrl+wheel zooms, the wheel scrolls;
#  - the window placement survives closing and starting again;
#  - a file that cannot be read gives a message box and no child window;
#  - the colour settings chosen in their dialog from the 設定 menu redraw the drawing, and
#    the conversion settings of their dialog are the ones the next conversion uses.
# Exits 77 (skipped) when the X tools are missing.
set -uo pipefail
prog="$1"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# ImageMagick's own convert (another program of that name may come first on the path).
convert() { /usr/bin/convert "$@"; }
[ -x /usr/bin/convert ] || { echo "skipped: ImageMagick is not installed"; exit 77; }

work="$(mktemp -d)"
keep="${VQ_GUI_KEEP:-}"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -z "$keep" ] && rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "screenshots in $work"; keep=1; exit 1; }

# A free display number.
for n in $(seq 91 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { disp=":$n"; break; }
done
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$disp"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME

# A 2400 x 1600 sheet at 200 dpi: a frame, a filled block in the middle and a smaller
# one in the upper left quarter.
convert -size 2400x1600 xc:white -fill black -draw "rectangle 1000,650 1399,949" \
  -draw "rectangle 300,250 499,399" \
  -stroke black -strokewidth 6 -fill none -draw "rectangle 3,3 2396,1596" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

# The program's widest visible window: the main window rather than a message box.
mainwin() {
  local best="" area=0 w
  for w in $(xdotool search --onlyvisible --name '^Varnelquist' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ $((WIDTH * HEIGHT)) -gt "$area" ] && { area=$((WIDTH * HEIGHT)); best="$w"; }
  done
  echo "$best"
}
# A message box of the program (titled with the product name alone), or nothing.
msgbox() {
  local w
  for _ in $(seq 50); do
    w="$(xdotool search --onlyvisible --name '^Varnelquist$' 2>/dev/null | grep -v "^$win$" | head -1)"
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
# Answers the message box with keys.
answer() {
  local box
  box="$(msgbox)"
  [ -n "$box" ] || fail "no message box to answer"
  xdotool windowfocus --sync "$box" 2>/dev/null
  sleep 0.2
  xdotool key "$@"
}
start() {
  "$prog" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  win=""
  for _ in $(seq 100); do
    win="$(mainwin)"
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "no main window"
  sleep 1.5
  # Without a window manager the keyboard focus is given by hand.
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 0.3
}
stop() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
  app_pid=""
}
shot() { import -window root "$work/$1.png"; }
# Dark pixels (grey below 30 %) in a region WxH+X+Y of a screenshot.
dark() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 30% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
# The mean x and y of the dark pixels of a region, as fractions of the region.
centroid() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 30% -negate \
    -format "%[fx:mean.x] %[fx:mean.y]" info: 2>/dev/null
}

# ---- 1. open fitted ---------------------------------------------------------------------
start "$work/sheet.tif"
title="$(xdotool getwindowname "$win")"
[ "$title" = "Varnelquist - [sheet.tif]" ] || fail "title '$title'"
eval "$(xdotool getwindowgeometry --shell "$win")"
area="${WIDTH}x$((HEIGHT - 80))+${X}+$((Y + 40))"
shot open
ink_open="$(dark open "$area")"
[ "$ink_open" -gt 2000 ] || fail "no ink in the window ($ink_open)"
# Where the raster has ink: more in the upper left quarter of the window, which holds the
# small block and a quarter of the middle one, than in the lower right.
left_q="$((WIDTH / 2))x$(((HEIGHT - 80) / 2))+${X}+$((Y + 40))"
right_q="$((WIDTH / 2))x$(((HEIGHT - 80) / 2))+$((X + WIDTH / 2))+$((Y + 40 + (HEIGHT - 80) / 2))"
ink_ul="$(dark open "$left_q")"
ink_lr="$(dark open "$right_q")"
[ "$ink_ul" -gt $((ink_lr * 3 / 2)) ] || fail "ink not where the raster has it ($ink_ul vs $ink_lr)"

# ---- 2. wheel: Ctrl zooms, plain scrolls ----------------------------------------------
cx=$((X + WIDTH / 2)); cy=$((Y + HEIGHT / 2))
xdotool mousemove "$cx" "$cy"
xdotool keydown ctrl click 4 click 4 keyup ctrl
sleep 0.8
shot zoomed
ink_zoom="$(dark zoomed "$area")"
# Zoom 2 about the middle: the middle block alone has twice the ink of the whole sheet.
[ "$ink_zoom" -gt $((ink_open * 2)) ] || fail "Ctrl+wheel did not zoom ($ink_open -> $ink_zoom)"
read -r zx zy <<<"$(centroid zoomed "$area")"
xdotool click 5 click 5 click 5
sleep 0.8
shot scrolled
read -r sx sy <<<"$(centroid scrolled "$area")"
awk -v a="$zy" -v b="$sy" 'BEGIN { exit !(b < a - 0.01) }' ||
  fail "the wheel did not scroll down (centroid y $zy -> $sy)"
# Home: the whole drawing again.
xdotool key Home
sleep 0.8

# ---- 3. convert from the menu -------------------------------------------------------------
xdotool key alt+c
sleep 0.5
shot menu
xdotool key Return
for _ in $(seq 300); do
  title="$(xdotool getwindowname "$win")"
  [ "$title" = "Varnelquist - [sheet.tif*]" ] && break
  sleep 0.1
done
[ "$title" = "Varnelquist - [sheet.tif*]" ] || fail "the conversion did not run (title '$title')"
sleep 1
shot converted
cmp -s <(convert "$work/open.png" -crop "$area" rgb:-) <(convert "$work/converted.png" -crop "$area" rgb:-) &&
  fail "the window did not change after the conversion"
# Leave without saving: the close prompt is answered "いいえ" (No).
xdotool key alt+f Up Return
sleep 0.5
answer alt+n
stop

# ---- 4. placement survives a restart -------------------------------------------------------
start
xdotool windowmove "$win" 60 70 windowsize "$win" 900 650
sleep 0.8
eval "$(xdotool getwindowgeometry --shell "$win")"
before="$X,$Y,$WIDTH,$HEIGHT"
xdotool key alt+f Up Return
stop
start
eval "$(xdotool getwindowgeometry --shell "$win")"
after="$X,$Y,$WIDTH,$HEIGHT"
[ "$before" = "$after" ] || fail "placement $before came back as $after"

# ---- 5. a file that cannot be read --------------------------------------------------------
printf 'II*\0not an image' >"$work/broken.tif"
xdotool key alt+f Up Return
stop
start "$work/broken.tif"
shot broken
# The reader's message, then the open command's.
answer Return
sleep 0.3
answer Return
sleep 0.5
xdotool windowfocus --sync "$win" 2>/dev/null
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the broken file"
title="$(xdotool getwindowname "$win")"
[ "$title" = "Varnelquist" ] || fail "a child window was left ($title)"
xdotool key alt+f Up Return
stop
# ---- 6. settings dialogs -------------------------------------------------------------------
# Two pages: opened whole they become two layers, the second one red.
convert -size 800x600 xc:white -fill black -draw "rectangle 40,40 300,300" \
  -monochrome -density 200 -units PixelsPerInch "$work/p1.tif" &&
convert -size 800x600 xc:white -fill black -draw "rectangle 420,240 760,560" \
  -monochrome -density 200 -units PixelsPerInch "$work/p2.tif" &&
convert "$work/p1.tif" "$work/p2.tif" -adjoin -compress Group4 "$work/two.tif" ||
  fail "cannot make the two-page file"
# Pixels of a colour class in a screenshot region (sampled at a quarter for speed).
colour() {
  convert "$work/$1.png" -crop "$2" +repage -sample 25% -fx "$3" \
    -format "%[fx:round(mean*w*h)]" info:
}
red='r>0.8 && g<0.3 && b<0.3'
pink='r>0.9 && g>0.7 && g<0.9 && b>0.7 && b<0.9'
# A dialog of the program by its title.
dialog() {
  local w
  for _ in $(seq 50); do
    w="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)"
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
start "$work/two.tif"
# "All pages?" Yes.
answer Return
sleep 1.5
xdotool windowfocus --sync "$win" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$win")"
area="${WIDTH}x$((HEIGHT - 80))+${X}+$((Y + 40))"
shot layers
red_before="$(colour layers "$area" "$red")"
[ "$red_before" -gt 200 ] || fail "the second layer is not drawn red ($red_before)"
# 設定 > 色の設定: raster figures in the system colours, OK.
xdotool key alt+o
sleep 0.5
xdotool key c
dlg="$(dialog '色の設定')"
[ -n "$dlg" ] || fail "no colour dialog"
xdotool windowfocus --sync "$dlg" 2>/dev/null
sleep 0.3
shot colour_dialog
# The focus starts on the chosen raster radio; Left picks システム色.
xdotool key Left
sleep 0.2
shot colour_chosen
xdotool key Return
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^色の設定$' 2>/dev/null)" ] || fail "the colour dialog stayed open"
shot recoloured
red_after="$(colour recoloured "$area" "$red")"
pink_after="$(colour recoloured "$area" "$pink")"
[ "$red_after" -lt $((red_before / 10)) ] && [ "$pink_after" -gt $((red_before / 2)) ] ||
  fail "the drawing was not redrawn in the new colours (red $red_before -> $red_after, pale $pink_after)"
# 設定 > 変換設定: MAP, OK; the next conversion runs in MAP mode, which says so.
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 0.3
xdotool key alt+o
sleep 0.5
xdotool key v
dlg="$(dialog '変換設定')"
[ -n "$dlg" ] || fail "no conversion dialog"
xdotool windowfocus --sync "$dlg" 2>/dev/null
sleep 0.3
xdotool key Right
sleep 0.2
shot convert_dialog
xdotool key Return
sleep 0.8
xdotool windowfocus --sync "$win" 2>/dev/null
shot before_map
xdotool key alt+c
sleep 0.5
xdotool key Return
box="$(msgbox)"
[ -n "$box" ] || fail "the conversion did not run in the dialog's MAP mode"
shot map_message
answer Return
sleep 0.8
shot after_map
cmp -s <(convert "$work/before_map.png" -crop "$area" rgb:-) <(convert "$work/after_map.png" -crop "$area" rgb:-) ||
  fail "the MAP run changed the drawing"
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f Up Return
sleep 0.5
box="$(msgbox)"
[ -n "$box" ] && answer alt+n
stop
echo "1 passed, 0 failed"
