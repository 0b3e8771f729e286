#!/usr/bin/env bash
# The text tool in a real window under a virtual X server: on an empty drawing the tool is
# started from the 描画 menu, a frame is drawn with three clicks, a Japanese text is typed
# into "文字入力と置換" with real key events (no input method) and placed with 入力; the text
# must show inside the frame (photographed: the IPA face, no boxes of missing glyphs). It
# is selected and changed in place with 文字の編集 (from the menu), saved, shown again
# after reopening, and exported to DXF, where ezdxf must read the same string.
# The second argument is tests_app, which writes the drawing and exports it.
# Exits 77 (skipped) when the X tools are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

VQ_TEXT_DOCS="$work" "$tests_app" --gtest_filter='TextDocuments.Write' >"$work/docs.log" 2>&1 ||
  fail "cannot write the drawing"
[ -f "$work/blank.rvx" ] || fail "no drawing blank.rvx"

first="図面名称ＡＢ１２"
second="改訂図面サ"

# Drawn pixels (grey below 80 %: texts show in their layer's grey) in a region WxH+X+Y.
ink() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 80% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
click_at() {
  xdotool mousemove "$1" "$2"
  settle
  xdotool click 1
  settle
}

start "$work/blank.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start

# The frame: a baseline of 360 pixels in the middle of the view, 50 pixels high.
bx=$((X + WIDTH / 2 - 180)); by=$((Y + HEIGHT / 2 + 40))
frame="360x60+${bx}+$((by - 55))"
before="$(ink start "$frame")"

menu alt+d e
settle
click_at "$bx" "$by"
click_at $((bx + 360)) "$by"
click_at $((bx + 360)) $((by - 50))
dlg="$(dialog '文字入力と置換')"
[ -n "$dlg" ] || { shot nodialog; fail "文字入力と置換 did not open"; }
give_focus "$dlg" 文字列
settle
type_text "$first" --delay 80
settle
shot typed
xdotool key alt+i
settle
[ -z "$(xdotool search --onlyvisible --name '^文字入力と置換$' 2>/dev/null)" ] ||
  { shot stuck; fail "入力 did not close the dialog"; }
give_focus "$win"
xdotool key Escape
settle
shot placed
placed="$(ink placed "$frame")"
[ "$placed" -gt $((before + 400)) ] || fail "no text in the frame ($before -> $placed dark pixels)"
convert "$work/placed.png" -crop "$frame" +repage "$work/placed_text.png"

# A new drawing selects vectors: a window round the text takes it.
drag $((bx - 30)) $((by - 90)) $((bx + 400)) $((by + 30))
shot selected

# 文字の編集 from the ベクタ menu: the item right before the 計測 submenu (opened by its
# mnemonic and closed again).
menu alt+c c Left Up Return
settle
edit="$(dialog '文字編集')"
[ -n "$edit" ] || { shot noedit; fail "文字の編集 did not open its dialog"; }
give_focus "$edit" 文字列
settle
shot edit_dialog
xdotool key ctrl+a
settle
type_text "$second" --delay 80
settle
xdotool key alt+o
settle
[ -z "$(xdotool search --onlyvisible --name '^文字編集$' 2>/dev/null)" ] ||
  { shot edit_stuck; fail "了解 did not close 文字編集"; }
give_focus "$win"
# A click beside the text ends the selection, which shows in its own colour.
click_at "$bx" $((by + 120))
shot edited
edited="$(ink edited "$frame")"
[ "$edited" -gt $((before + 300)) ] || fail "the edited text does not show ($edited)"

# Saved into the drawing it came from, then shown again after reopening.
xdotool key ctrl+s
settle
menu alt+f Up Return
poll_until "$wait_default" ends_or_asks
[ -z "$(window_titled Varnelquist)" ] || { shot asks; fail "the saved drawing still asks to be saved"; }
stop

start "$work/blank.rvx"
shot reopened
again="$(ink reopened "$frame")"
[ "$again" -gt $((before + 300)) ] || fail "the text is gone after reopening ($again)"
convert "$work/reopened.png" -crop "$frame" +repage "$work/reopened_text.png"
quit_discarding

VQ_TEXT_EXPORT="$work/blank.rvx" "$tests_app" --gtest_filter='TextDocuments.Export' \
  >"$work/export.log" 2>&1 || fail "cannot export the drawing"
[ "$(cat "$work/blank.txt")" = "$second" ] || fail "the drawing holds '$(cat "$work/blank.txt")'"
read_back="$(PYTHONIOENCODING=utf-8 /usr/bin/python3 - "$work/blank.dxf" <<'EOF'
import sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    if e.dxftype() in ("TEXT", "MTEXT"):
        print(e.dxf.text)
EOF
)" || fail "ezdxf cannot read the DXF"
[ "$read_back" = "$second" ] || fail "ezdxf reads '$read_back'"
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
