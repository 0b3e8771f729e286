#!/usr/bin/env bash
# The layer commands in a real window under a virtual X server, driven by keys and clicks:
#  - レイヤ追加 from the 編集 menu adds a blue layer under the typed name; the active layer
#    stays the first;
#  - アクティブレイヤ設定 chooses the new layer: the layer box shows its blue swatch;
#  - レイヤイメージ shows one tile per layer; clicking the first and OK makes it active again.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

convert -size 800x600 xc:white -fill black -draw "rectangle 100,100 300,300" \
  -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" ||
  fail "cannot make the sheet"

# Pixels of pure blue (the blue layer's swatch) in a region.
blue() {
  count_colour "$1" "$2" "b>90 r<10 g<10"
}

# 編集 > レイヤ > the item of access key $1.
layer_menu() {
  menu alt+e l "$1"
}

start "$work/sheet.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X; wy=$Y; ww=$WIDTH
bars="${ww}x100+${wx}+$((wy + 45))"
shot start
[ "$(blue start "$bars")" -eq 0 ] || fail "blue in the bars before any blue layer"

# ---- add a layer ----------------------------------------------------------------------------
layer_menu a
add="$(dialog 'ﾚｲﾔ追加')"
[ -n "$add" ] || fail "no add-layer dialog"
give_focus "$add" ﾚｲﾔ名
settle
shot add
# The name field has the focus with LAYER2 proposed; the colour box follows it.
xdotool key ctrl+a
xdotool type --delay 50 "BLUE"
key_to "$add" ﾚｲﾔ色 Tab
xdotool key Down Down Down
settle
shot add_filled
xdotool key Return
settle
[ -z "$(xdotool search --onlyvisible --name '^ﾚｲﾔ追加$' 2>/dev/null)" ] || fail "the add dialog stayed open"
give_focus "$win"
settle
shot added
[ "$(blue added "$bars")" -eq 0 ] || fail "the new layer became the active one"

# ---- make it active -------------------------------------------------------------------------
layer_menu s
sel="$(dialog 'ｱｸﾃｨﾌﾞﾚｲﾔ設定')"
[ -n "$sel" ] || fail "no active-layer dialog"
give_focus "$sel"
settle
xdotool key Down
settle
shot select
xdotool key Return
settle
give_focus "$win"
settle
shot active
n="$(blue active "$bars")"
[ "$n" -gt 20 ] || fail "the layer box does not show the blue layer ($n blue pixels)"

# ---- the layer list -------------------------------------------------------------------------
layer_menu i
list="$(dialog 'ﾚｲﾔ設定')"
[ -n "$list" ] || fail "no layer list"
settle
eval "$(xdotool getwindowgeometry --shell "$list")"
shot list
# The first tile's picture shows the black square of the first layer.
tiles="$((WIDTH / 2))x$((HEIGHT / 2))+${X}+${Y}"
ink="$(dark list "$tiles")"
[ "$ink" -gt 30 ] || fail "the tiles show no layer pictures ($ink)"
xdotool mousemove $((X + 60)) $((Y + 50)) click 1
settle
shot list_clicked
wait_focus "$list"
xdotool key Return
settle
give_focus "$win"
settle
shot back
n="$(blue back "$bars")"
[ "$n" -eq 0 ] || fail "the first layer is not active again ($n blue pixels)"

menu alt+f Up Return
settle
answer alt+n
stop
echo "ok"
