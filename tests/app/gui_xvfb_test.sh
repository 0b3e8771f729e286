#!/usr/bin/env bash
# The editor in a real window under a virtual X server, driven with real key and mouse
# events (xdotool) and checked on screenshots (ImageMagick's import):
#  - started on a Group 4 TIFF it shows the drawing fitted in a maximized child window;
#  - 「全ラスタのベクタ化」 chosen from the menu converts it;
#  - Ctrl+wheel zooms, the wheel scrolls;
#  - 「部分拡大」 chosen from the menu and given two corners with the mouse shows its band
#    while the mouse moves and zooms the view onto the rectangle;
#  - 「２点間距離」 from the menu takes two points typed into the command bar and shows the
#    distance in its result dialog;
#  - the window placement survives closing and starting again;
#  - a file that cannot be read gives one message box and no child window;
#  - the colour settings chosen in their dialog from the 設定 menu redraw the drawing, and
#    the conversion settings of their dialog are the ones the next conversion uses.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 2400 x 1600 sheet at 200 dpi: a frame, a filled block in the middle and a smaller
# one in the upper left quarter.
convert -size 2400x1600 xc:white -fill black -draw "rectangle 1000,650 1399,949" \
  -draw "rectangle 300,250 499,399" \
  -stroke black -strokewidth 6 -fill none -draw "rectangle 3,3 2396,1596" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

# ---- 1. open fitted ---------------------------------------------------------------------
start "$work/sheet.tif"
title="$(xdotool getwindowname "$win")"
[ "$title" = "Varnelquist - [sheet.tif]" ] || fail "title '$title'"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The view lies below the menu bar, the command bar and three rows of toolbars, and above
# the status bar.
vtop=140; vh=$((HEIGHT - 170))
shot open
# Bars may be docked left of the view too.
vl="$(view_left open)"; vl="${vl:-0}"
X=$((X + vl)); WIDTH=$((WIDTH - vl))
area="${WIDTH}x${vh}+${X}+$((Y + vtop))"
ink_open="$(dark open "$area")"
[ "$ink_open" -gt 2000 ] || fail "no ink in the window ($ink_open)"
# Where the raster has ink: more in the upper left quarter of the window, which holds the
# small block and a quarter of the middle one, than in the lower right.
left_q="$((WIDTH / 2))x$((vh / 2))+${X}+$((Y + vtop))"
right_q="$((WIDTH / 2))x$((vh / 2))+$((X + WIDTH / 2))+$((Y + vtop + vh / 2))"
ink_ul="$(dark open "$left_q")"
ink_lr="$(dark open "$right_q")"
[ "$ink_ul" -gt $((ink_lr * 3 / 2)) ] || fail "ink not where the raster has it ($ink_ul vs $ink_lr)"

# ---- 2. wheel: Ctrl zooms, plain scrolls ----------------------------------------------
cx=$((X + WIDTH / 2)); cy=$((Y + vtop + vh / 2))
xdotool mousemove "$cx" "$cy"
xdotool keydown ctrl click 4 click 4 keyup ctrl
settle
shot zoomed
ink_zoom="$(dark zoomed "$area")"
# Zoom 2 about the middle: the middle block alone has twice the ink of the whole sheet.
[ "$ink_zoom" -gt $((ink_open * 2)) ] || fail "Ctrl+wheel did not zoom ($ink_open -> $ink_zoom)"
read -r zx zy <<<"$(centroid zoomed "$area")"
xdotool click 5 click 5 click 5
settle
shot scrolled
read -r sx sy <<<"$(centroid scrolled "$area")"
awk -v a="$zy" -v b="$sy" 'BEGIN { exit !(b < a - 0.01) }' ||
  fail "the wheel did not scroll down (centroid y $zy -> $sy)"
# Home: the whole drawing again.
xdotool key Home
settle

# ---- 2b. zoom to a rectangle from the view menu ---------------------------------------
# The middle block sits in the middle of the sheet, which the window shows centred: two
# corners 30 pixels about the window's middle lie inside it.
shot fitted
ink_fit="$(dark fitted "$area")"
menu alt+v r
settle
x1=$((cx - 30)); y1=$((cy - 30)); x2=$((cx + 30)); y2=$((cy + 30))
xdotool mousemove "$x1" "$y1"
settle
xdotool click 1
settle
shot corner1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((x1 + 10 * step)) $((y1 + 10 * step))
  sleep 0.05
done
settle
shot band
band_area="100x100+$((x1 - 20))+$((y1 - 20))"
cmp -s <(convert "$work/corner1.png" -crop "$band_area" rgb:-) <(convert "$work/band.png" -crop "$band_area" rgb:-) &&
  fail "no band while the second corner moves"
xdotool click 1
settle
shot zoomrect
ink_rect="$(dark zoomrect "$area")"
# Zoomed into the block: the window is nearly all ink.
total=$((WIDTH * vh))
[ "$ink_rect" -gt $((total * 6 / 10)) ] || fail "the zoom tool did not zoom ($ink_fit -> $ink_rect of $total)"
xdotool key Home
settle

# ---- 2c. measure a distance from typed points --------------------------------------------
menu alt+c c l
wait_focus "$win" edit
xdotool type --delay 30 "10,10"
xdotool key Return
settle
xdotool type --delay 30 "40,50"
xdotool key Return
wait_shown 2点間距離計測結果
result="$shown"
settle
shot measured
give_focus "$result"
xdotool key Return
settle
xdotool search --onlyvisible --name '^2点間距離計測結果$' >/dev/null 2>&1 && fail "the result dialog stayed"
give_focus "$win"

# ---- 3. convert from the menu -------------------------------------------------------------
menu alt+c
shot menu
menu Return
wait_title "Varnelquist - [sheet.tif*]" || fail "the conversion did not run (title '$title')"
settle
shot converted
cmp -s <(convert "$work/open.png" -crop "$area" rgb:-) <(convert "$work/converted.png" -crop "$area" rgb:-) &&
  fail "the window did not change after the conversion"

# ---- 4. placement survives a restart -------------------------------------------------------
xdotool windowmove "$win" 60 70 windowsize "$win" 900 650
settle
eval "$(xdotool getwindowgeometry --shell "$win")"
before="$X,$Y,$WIDTH,$HEIGHT"
# Leave without saving: the close prompt is answered "いいえ" (No).
menu alt+f Up Return
answer alt+n
stop
# The restart is given a file that cannot be read (5.).
printf 'II*\0not an image' >"$work/broken.tif"
start "$work/broken.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
after="$X,$Y,$WIDTH,$HEIGHT"
[ "$before" = "$after" ] || fail "placement $before came back as $after"

# ---- 5. a file that cannot be read --------------------------------------------------------
shot broken
# The reader's message alone: the open command does not tell it again.
answer Return
no_msgbox || fail "a second message box after the broken file"
give_focus "$win"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the broken file"
title="$(xdotool getwindowname "$win")"
[ "$title" = "Varnelquist" ] || fail "a child window was left ($title)"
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
# Handed to the running program by a second start, which ends at once.
timeout 60 "$prog" "$work/two.tif" >"$work/second.log" 2>&1 || fail "the second start ended with $?"
# "All pages?" Yes.
answer Return
settle
give_focus "$win"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot layers
vl="$(view_left layers)"; vl="${vl:-0}"
area="$((WIDTH - vl))x$((HEIGHT - 170))+$((X + vl))+$((Y + 140))"
red_before="$(colour layers "$area" "$red")"
[ "$red_before" -gt 200 ] || fail "the second layer is not drawn red ($red_before)"
# 設定 > 色の設定: raster figures in the system colours, OK.
menu alt+o c
dlg="$(dialog '色の設定')"
[ -n "$dlg" ] || fail "no colour dialog"
give_focus "$dlg"
settle
shot colour_dialog
# The raster colour's access key puts the focus on its chosen radio; Left picks システム色.
key_to "$dlg" QRadioButton alt+r
xdotool key Left
settle
shot colour_chosen
xdotool key Return
settle
[ -z "$(xdotool search --onlyvisible --name '^色の設定$' 2>/dev/null)" ] || fail "the colour dialog stayed open"
shot recoloured
red_after="$(colour recoloured "$area" "$red")"
pink_after="$(colour recoloured "$area" "$pink")"
[ "$red_after" -lt $((red_before / 10)) ] && [ "$pink_after" -gt $((red_before / 2)) ] ||
  fail "the drawing was not redrawn in the new colours (red $red_before -> $red_after, pale $pink_after)"
# 設定 > 変換設定: MAP, OK; the next conversion runs in MAP mode, which says so.
give_focus "$win"
settle
menu alt+o v
dlg="$(dialog '変換設定')"
[ -n "$dlg" ] || fail "no conversion dialog"
give_focus "$dlg"
settle
xdotool key Right
settle
shot convert_dialog
xdotool key Return
settle
give_focus "$win"
shot before_map
menu alt+c Return
# The MAP run converts the drawing: the title takes the modified mark, and the status
# bar's conversion-mode pane shows the mode the run used.
wait_title "Varnelquist - [two.tif*]" || fail "the MAP conversion did not run (title '$title')"
settle
shot after_map
modes="$((WIDTH / 4))x16+$((X + WIDTH / 2))+$((Y + HEIGHT - 20))"
cmp -s <(convert "$work/layers.png" -crop "$modes" rgb:-) <(convert "$work/after_map.png" -crop "$modes" rgb:-) &&
  fail "the conversion-mode pane did not change to MAP"
give_focus "$win"
menu alt+f Up Return
settle
box="$(msgbox)"
[ -n "$box" ] && answer alt+n
stop
echo "1 passed, 0 failed"
