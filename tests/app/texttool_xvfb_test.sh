#!/usr/bin/env bash
# The text tool in a real window under a virtual X server: on an empty drawing the tool is
# started from the ベクタ menu, a frame is drawn with three clicks, a Japanese text is typed
# into "文字入力と置換" with real key events (no input method) and placed with 入力; the text
# must show inside the frame (photographed: the IPA face, no boxes of missing glyphs). It
# is selected and changed in place with 文字の編集 (its toolbar button), saved, shown again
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

# The box WxH+X+Y of the dark pixels of a region, in screen pixels.
inkbox() {
  local box ox oy
  box="$(convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 30% -negate \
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
  sleep 0.4
}

start "$work/blank.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
shot start

# The frame: a baseline of 360 pixels in the middle of the view, 50 pixels high.
bx=$((X + WIDTH / 2 - 180)); by=$((Y + HEIGHT / 2 + 40))
frame="360x60+${bx}+$((by - 55))"
before="$(dark start "$frame")"

xdotool key alt+c
sleep 0.4
xdotool key d
sleep 0.3
xdotool key e
sleep 0.6
click_at "$bx" "$by"
click_at $((bx + 360)) "$by"
click_at $((bx + 360)) $((by - 50))
dlg="$(dialog '文字入力と置換')"
[ -n "$dlg" ] || { shot nodialog; fail "文字入力と置換 did not open"; }
xdotool windowfocus --sync "$dlg" 2>/dev/null
sleep 0.3
xdotool type --delay 80 "$first"
sleep 0.8
shot typed
xdotool key alt+i
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^文字入力と置換$' 2>/dev/null)" ] ||
  { shot stuck; fail "入力 did not close the dialog"; }
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key Escape
sleep 0.5
shot placed
placed="$(dark placed "$frame")"
[ "$placed" -gt $((before + 400)) ] || fail "no text in the frame ($before -> $placed dark pixels)"
convert "$work/placed.png" -crop "$frame" +repage "$work/placed_text.png"

# Vector selection mode: a double click on its status pane (the first text right of the
# middle of the status bar), then a window round the text.
row_y=$((Y + HEIGHT - 12))
status="$((WIDTH / 2))x16+$((X + WIDTH / 2))+$((row_y - 8))"
read -r _ sh sx sy <<<"$(inkbox placed "$status")"
[ -n "${sx:-}" ] || fail "no status pane text"
xdotool mousemove $((sx + 20)) $((sy + sh / 2))
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.8
xdotool windowfocus --sync "$win" 2>/dev/null
drag $((bx - 30)) $((by - 90)) $((bx + 400)) $((by + 30))
shot selected

# 文字の編集 from the edit toolbar: its picture is the only one with this gold.
read -r ex ey <<<"$(convert "$work/selected.png" -crop "${WIDTH}x160+${X}+${Y}" +repage \
  -fx "(abs(r-0.91)<0.04&&abs(g-0.72)<0.04&&abs(b-0.29)<0.05)" txt:- |
  awk -F'[,: ]+' '/#FFFFFF/ { print $1, $2; exit }')"
[ -n "${ey:-}" ] || fail "no 文字の編集 button on the toolbars"
click_at $((X + ex)) $((Y + ey))
edit="$(dialog '文字編集')"
[ -n "$edit" ] || { shot noedit; fail "文字の編集 did not open its dialog"; }
xdotool windowfocus --sync "$edit" 2>/dev/null
sleep 0.3
shot edit_dialog
xdotool key ctrl+a
sleep 0.2
xdotool type --delay 80 "$second"
sleep 0.4
xdotool key alt+o
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^文字編集$' 2>/dev/null)" ] ||
  { shot edit_stuck; fail "了解 did not close 文字編集"; }
xdotool windowfocus --sync "$win" 2>/dev/null
# A click beside the text ends the selection, which shows in its own colour.
click_at "$bx" $((by + 120))
shot edited
edited="$(dark edited "$frame")"
[ "$edited" -gt $((before + 300)) ] || fail "the edited text does not show ($edited)"

# Saved into the drawing it came from, then shown again after reopening.
xdotool key ctrl+s
sleep 1.5
xdotool key alt+f Up Return
sleep 0.8
box="$(msgbox)"
[ -z "$box" ] || { shot asks; fail "the saved drawing still asks to be saved"; }
stop

start "$work/blank.rvx"
shot reopened
again="$(dark reopened "$frame")"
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
