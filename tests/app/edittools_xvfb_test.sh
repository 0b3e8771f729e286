#!/usr/bin/env bash
# The editing tools as a new user meets them, in a real window under a virtual X server,
# driven by real keys and clicks on a blank sheet and checked on screenshots:
#  - two lines typed into the command bar; 指示要素に伸縮 lengthens one to the other, and
#    Ctrl+Z takes the change back while the tool still runs (Ctrl+Y brings it again);
#  - Ctrl+A in the command line of a running line tool selects nothing of the drawing and
#    leaves the tool running: the next typed points still make a line;
#  - 基点移動 moves the picked line and Ctrl+Z puts it back;
#  - 角処理 on two crossing lines tells why it cannot corner them;
#  - on a new A3 drawing, オフセット picks a typed rectangle by a click exactly on its left
#    edge, places an offset 5 mm out for the distance typed and two more by 配置;
#  - 多角形 shows no band before the cursor is over the view;
#  - 連結 keeps both lines when 全解除 or Delete comes between its picks, joins two lines
#    sharing an end into one, and Ctrl+Z gives the two back; 基点コピー is taken back by
#    Ctrl+Z while the tool runs;
#  - ３点補正 from the 編集 menu names itself in the command bar, and 多点補正 starts on a
#    raster selection.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# A 1600 x 1200 sheet at 200 dpi (203.2 x 152.4 mm), blank but for a square of raster ink
# in its lower right corner, away from the lines the script draws.
convert -size 1600x1200 xc:white -stroke black -strokewidth 6 -fill none \
  -draw "rectangle 1300,900 1500,1100" -monochrome -density 200 -units PixelsPerInch \
  -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"

# Pixels that are not white in a region.
inked() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 90% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
# How many pixels differ between two screenshots in a region.
differ() {
  convert "$work/$1.png" "$work/$2.png" -crop "$3" +repage -compose difference -composite \
    -colorspace gray -threshold 5% -format "%[fx:round(mean*w*h)]" info:
}
typed() {
  local p
  for p in "$@"; do
    xdotool type "$p"
    xdotool key Return
    settle
  done
}
# The line tool 単直線入力 from 描画 › 直線.
line_tool() {
  menu alt+d l Down Return
  settle
}
end_tool() {
  xdotool key Escape
  settle
}

start "$work/sheet.tif"
wait_title "Varnelquist - [sheet.tif]" || fail "title '$title'"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start
vector_mode start
vl="$(view_left start)"; vl="${vl:-0}"
VX=$((X + vl)); VW=$((WIDTH - vl)); VY=$((Y + 140)); VH=$((HEIGHT - 170))
view="${VW}x${VH}+${VX}+${VY}"
passed=0

# ---- the drawing: a long upright line and a short level one left of it ------------------------
line_tool
typed "100,20" "100,120"
line_tool
typed "40,70" "70,70"
end_tool
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot lines
# Where the typed elements of screenshot $1 show: the black of the view (the raster shows
# grey in vector mode, the sheet's border red), its box lw x lh + lx + ly on the screen.
# Their ink spans the document's $2..$3 across and $4..$5 up, which at below maps.
ink_frame() {
  read -r lw lh lx ly <<<"$(convert "$work/$1.png" -crop "$view" +repage -separate \
    -evaluate-sequence max -threshold 60% -negate -format "%@" info: |
    sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
  lx=$((${lx:-0} + VX)); ly=$((${ly:-0} + VY))
  frame="$2 $3 $4 $5"
}
# A document point typed as x,y (y up from the sheet's foot) on the screen.
at() {
  local x0 x1 y0 y1
  read -r x0 x1 y0 y1 <<<"$frame"
  awk -v x="$1" -v y="$2" -v lx="$lx" -v ly="$ly" -v lw="$lw" -v lh="$lh" -v x0="$x0" \
    -v x1="$x1" -v y0="$y0" -v y1="$y1" 'BEGIN { printf "%d %d",
      lx + (x - x0) * (lw - 1) / (x1 - x0) + 0.5, ly + (y1 - y) * (lh - 1) / (y1 - y0) + 0.5 }'
}
# The ink spans 40..100 across and 20..120 up.
ink_frame lines 40 100 20 120
[ "${lw:-0}" -gt 50 ] && [ "${lh:-0}" -gt 50 ] || fail "the typed lines do not show ($lw x $lh)"
spot() {
  read -r sx sy <<<"$(at "$1" "$2")"
  echo "7x7+$((sx - 3))+$((sy - 3))"
}
click_at() {
  read -r cx cy <<<"$(at "$1" "$2")"
  xdotool mousemove "$cx" "$cy"
  settle
  xdotool click "${3:-1}"
  settle
}
# Ctrl+Z into screenshot $1; where the spot ($2, $3) does not yet show $4 ("ink" or
# "blank"), the step is taken back at the latest when the tool ends: end it and undo again.
undo_into() {
  xdotool key ctrl+z
  settle
  shot "$1"
  local n
  n="$(inked "$1" "$(spot "$2" "$3")")"
  if { [ "$4" = ink ] && [ "$n" -eq 0 ]; } || { [ "$4" = blank ] && [ "$n" -gt 0 ]; }; then
    end_tool
    xdotool key ctrl+z
    settle
    shot "$1"
  fi
}
[ "$(inked lines "$(spot 85 70)")" -eq 0 ] || fail "ink between the lines before the extension"

# ---- 1. 指示要素に伸縮, then undo and redo while the tool runs --------------------------------
menu alt+h k x
settle
click_at 100 50
click_at 68 70
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot extended
[ "$(inked extended "$(spot 85 70)")" -gt 0 ] || fail "指示要素に伸縮 did not lengthen the line"
xdotool key ctrl+z
settle
shot extend_undone
[ "$(inked extend_undone "$(spot 85 70)")" -eq 0 ] || fail "Ctrl+Z did not take the extension back"
xdotool key ctrl+y
settle
shot extend_redone
[ "$(inked extend_redone "$(spot 85 70)")" -gt 0 ] || fail "Ctrl+Y did not bring the extension back"
xdotool key ctrl+z
settle
end_tool
passed=$((passed + 1))

# ---- 2. Ctrl+A in the command line of a running line tool -----------------------------------
line_tool
shot line_tool
xdotool type "12"
xdotool key ctrl+a
xdotool type "20,40"
xdotool key Return
settle
xdotool key ctrl+a
settle
shot ctrl_a
# Nothing of the drawing turned the selection's green.
sel="$(count_colour ctrl_a "$view" "r<30 g>70 b<30")"
[ "$sel" -eq 0 ] || fail "Ctrl+A in the command line selected the drawing ($sel pixels)"
typed "60,40"
end_tool
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot ctrl_a_line
[ "$(inked ctrl_a_line "$(spot 50 40)")" -gt 0 ] ||
  fail "the points typed after Ctrl+A made no line: the tool did not keep running"
passed=$((passed + 1))

# ---- 3. 基点移動 of the short line and undo ------------------------------------------------------
click_at 55 70
settle
menu alt+e m r
settle
click_at 55 70
click_at 55 90
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot moved
[ "$(inked moved "$(spot 50 90)")" -gt 0 ] && [ "$(inked moved "$(spot 50 70)")" -eq 0 ] ||
  fail "基点移動 did not move the line"
undo_into move_undone 50 70 ink
[ "$(inked move_undone "$(spot 50 70)")" -gt 0 ] && [ "$(inked move_undone "$(spot 50 90)")" -eq 0 ] ||
  fail "Ctrl+Z did not put the moved line back"
end_tool
passed=$((passed + 1))

# ---- 4. 角処理 on crossing lines says why ----------------------------------------------------------
line_tool
typed "80,30" "80,60"
line_tool
typed "70,45" "95,45"
end_tool
menu alt+h o
settle
click_at 80 35
click_at 90 45
box="$(msgbox)"
[ -n "$box" ] || { shot no_corner_message; fail "角処理 of crossing lines said nothing"; }
shot corner_message
answer Return
end_tool
passed=$((passed + 1))

# ---- 5. オフセット on a new A3 drawing: a click exactly on the rectangle's left edge ------------
# 矩形入力 "100,100" "250,200"; the offset tool picks the rectangle with a click on the ink of
# its left edge (no box), an empty Enter finishes the pick, a click left of it chooses the
# side, 5 places the first offset and 配置 twice the next two: four rectangles 5 mm apart.
# The drawing is closed unsaved, and the sheet's drawing is the active one again.
xdotool key ctrl+n
wait_shown 新規作成
give_focus "$shown"
key_to "$shown" A5 Tab
key_to "$shown" A3 Right Right
xdotool key space
settle
shot new_a3
xdotool key Return
wait_closed 新規作成
give_focus "$win"
wait_title "Varnelquist - [Varnquis1]" || fail "no new drawing (title '$title')"
menu alt+d l Down Down Down Down Down Return
settle
typed "100,100" "250,200"
end_tool
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot a3_rect
# Until the drawing is closed, at maps its points: the rectangle's ink spans 100..250 across
# and 100..200 up.
ink_frame a3_rect 100 250 100 200
[ "${lw:-0}" -gt 150 ] && [ "${lh:-0}" -gt 100 ] || fail "the typed rectangle does not show ($lw x $lh)"
# Dark runs along a line of pixels from the document point ($2, $3) to ($4, $5), level or
# upright, in screenshot $1.
dark_runs() {
  local x1 y1 x2 y2
  read -r x1 y1 <<<"$(at "$2" "$3")"
  read -r x2 y2 <<<"$(at "$4" "$5")"
  [ "$x1" -le "$x2" ] || { local t="$x1"; x1="$x2"; x2="$t"; }
  [ "$y1" -le "$y2" ] || { local t="$y1"; y1="$y2"; y2="$t"; }
  convert "$work/$1.png" -crop "$((x2 - x1 + 1))x$((y2 - y1 + 1))+$x1+$y1" +repage \
    -colorspace gray -threshold 30% -depth 8 txt:- |
    awk 'NR > 1 { d = /#000000/; if (d && !prev) n++; prev = d } END { print n + 0 }'
}
menu alt+d f
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot offset_start
# Exactly on the left edge: its leftmost column of ink, half way down.
[ "$(inked a3_rect "1x1+$lx+$((ly + lh / 2))")" -gt 0 ] || fail "no ink where the left edge is clicked"
xdotool mousemove "$lx" $((ly + lh / 2))
settle
xdotool click 1
settle
no_msgbox || { shot offset_edge_box; fail "a click on the rectangle's left edge showed a box"; }
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot offset_picked
[ "$(differ offset_start offset_picked "$view")" -gt 0 ] || fail "the click on the left edge picked nothing"
xdotool key Return
settle
read -r cx cy <<<"$(at 80 150)"
xdotool mousemove "$cx" "$cy"
settle
xdotool click 1
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot offset_side
xdotool type "5"
xdotool key Return
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot offset_placed
# The bar's new button 配置: the right end of what changed in the bars above the view.
bars="${WIDTH}x$((VY - Y))+${X}+${Y}"
read -r fw fh fx fy <<<"$(convert "$work/offset_side.png" "$work/offset_placed.png" -crop "$bars" \
  +repage -compose difference -composite -colorspace gray -threshold 5% -format "%@" info: |
  sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')"
[ "${fw:-0}" -gt 0 ] || fail "placing the offset changed nothing in the command bar"
for _ in 1 2; do
  xdotool mousemove $((X + fx + fw - 20)) $((Y + fy + fh / 2))
  settle
  xdotool click 1
  settle
done
end_tool
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot offset_three
# Across each side of the rectangle: its edge and three offsets outside it.
for side in "70 150 110 150" "240 150 280 150" "175 220 175 190" "175 110 175 80"; do
  # shellcheck disable=SC2086
  n="$(dark_runs offset_three $side)"
  [ "$n" -eq 4 ] || fail "$n lines across ($side) where the rectangle and three offsets should be"
done
menu alt+f c
answer alt+n
wait_title "Varnelquist - [sheet.tif*]" || fail "the sheet's drawing is not active again (title '$title')"
ink_frame lines 40 100 20 120
passed=$((passed + 1))

# ---- 6. 多角形: no band before the cursor is over the view ----------------------------------------
shot polygon_before
menu alt+d l Down Down Down Down Down Down Return
d="$(dialog '多角形')"
[ -n "$d" ] || fail "the polygon dialog did not open"
give_focus "$d"
settle
xdotool key Return
settle
give_focus "$win"
shot polygon_waiting
n="$(differ polygon_before polygon_waiting "$view")"
[ "$n" -eq 0 ] || fail "a band shows before the cursor is over the view ($n pixels)"
read -r cx cy <<<"$(at 70 100)"
xdotool mousemove "$cx" "$cy"
settle
shot polygon_band
[ "$(differ polygon_before polygon_band "$view")" -gt 0 ] || fail "no band at the cursor"
end_tool
passed=$((passed + 1))

# ---- 7. 連結 survives a lost pick; lines sharing an end join into one; undo takes it back ------
line_tool
typed "110,85" "150,85"
line_tool
typed "110,77" "150,77"
line_tool
typed "110,50" "130,50"
line_tool
typed "130,50" "160,58"
end_tool
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot join_lines
alive() { kill -0 "$app_pid" 2>/dev/null || fail "the program died: $1"; }
join_tool() {
  menu alt+h j
  settle
}
# The first pick, then 編集 > 全解除, then a click on the other line. The keys of a menu skip
# its greyed items, so the item is clicked where it sits: the eighth row, below two
# separators, 179 px under the window's top.
join_tool
click_at 130 85
shot join_first
[ "$(count_colour join_first "$view" "r<30 g>70 b<30")" -gt 0 ] || fail "連結's first pick shows no selection"
menu alt+e
settle
xdotool mousemove $((X + 140)) $((Y + 179))
settle
xdotool click 1
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot join_deselected
[ "$(count_colour join_deselected "$view" "r<30 g>70 b<30")" -eq 0 ] ||
  fail "全解除 from the menu left the first pick selected"
# Nor do the red marks of the pick's end points stay.
read -r x0 y0 <<<"$(at 105 89)"
read -r x1 y1 <<<"$(at 155 81)"
marks="$((x1 - x0))x$((y1 - y0))+$x0+$y0"
[ "$(count_colour join_first "$marks" "r>60 g<30 b<30")" -gt 0 ] || fail "連結's first pick shows no end marks"
[ "$(count_colour join_deselected "$marks" "r>60 g<30 b<30")" -eq 0 ] ||
  fail "the end marks of 連結's first pick stay after 全解除"
click_at 130 77
alive "連結 after 全解除 between the picks"
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot join_after_deselect
[ "$(inked join_after_deselect "$(spot 120 85)")" -gt 0 ] && [ "$(inked join_after_deselect "$(spot 120 77)")" -gt 0 ] ||
  fail "a line went after 全解除 between the picks of 連結"
end_tool
# The first pick, then Delete (through the empty command line), then a click on the other.
join_tool
click_at 130 85
xdotool key Delete
settle
click_at 130 77
alive "連結 after Delete between the picks"
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot join_after_delete
[ "$(inked join_after_delete "$(spot 120 85)")" -eq 0 ] || fail "Delete between the picks of 連結 kept the line"
[ "$(inked join_after_delete "$(spot 120 77)")" -gt 0 ] || fail "the other line went with the deleted pick"
end_tool
# Two lines sharing an end: the first, then the middle of the second. One line goes from
# the first's far end to the second's, and Ctrl+Z gives the two back.
join_tool
click_at 115 50
click_at 145 54
alive "連結 of lines sharing an end"
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot joined
[ "$(inked joined "$(spot 130 53.2)")" -gt 0 ] && [ "$(inked joined "$(spot 130 50)")" -eq 0 ] ||
  fail "連結 of lines sharing an end did not make one line between their far ends"
undo_into join_undone 130 50 ink
[ "$(inked join_undone "$(spot 130 50)")" -gt 0 ] && [ "$(inked join_undone "$(spot 130 53.2)")" -eq 0 ] ||
  fail "Ctrl+Z did not give back the two joined lines"
end_tool
passed=$((passed + 1))

# ---- 8. 基点コピー, then undo while the tool runs ---------------------------------------------
click_at 140 77
menu alt+e c r
settle
click_at 140 77
click_at 140 69
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot base_copied
[ "$(inked base_copied "$(spot 120 69)")" -gt 0 ] && [ "$(inked base_copied "$(spot 120 77)")" -gt 0 ] ||
  fail "基点コピー did not copy the line"
undo_into base_copy_undone 120 69 blank
[ "$(inked base_copy_undone "$(spot 120 69)")" -eq 0 ] && [ "$(inked base_copy_undone "$(spot 120 77)")" -gt 0 ] ||
  fail "Ctrl+Z did not take the copy back"
end_tool
passed=$((passed + 1))

# ---- 9. ３点補正 and 多点補正 on the raster ------------------------------------------------------
shot raster_mode
vector_mode raster_mode
shot correct_before
menu alt+e 3
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot three_point
[ "$(differ correct_before three_point "$bars")" -gt 0 ] ||
  fail "３点補正 from the menu changed nothing in the command bar"
# A third corner on the line of the first side: the tool says why it cannot correct.
click_at 40 20
click_at 100 20
click_at 120 20
box="$(msgbox)"
[ -n "$box" ] || { shot no_three_point_message; fail "３点補正 on a line said nothing"; }
shot three_point_message
answer Return
end_tool
# The raster selected, 多点補正 starts.
xdotool key ctrl+a
settle
shot raster_selected
menu alt+e p
settle
xdotool mousemove $((VX + 5)) $((VY + VH - 5))
settle
shot multi_point
[ "$(differ raster_selected multi_point "$bars")" -gt 0 ] ||
  fail "多点補正 did not start on a raster selection"
end_tool
passed=$((passed + 1))

echo "$passed passed, 0 failed"
quit_discarding
