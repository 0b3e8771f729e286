#!/usr/bin/env bash
# The recognition tool in a real window over the title block of a degraded scan: a frame,
# ruled cells of labels and values, specks and broken strokes, the page turned a little.
#  - the tool, started from its button, frames the whole block (frame lines and rules
#    inside the selection);
#  - "文字認識イメージ" shows the chosen string framed in the selection colour in the
#    picture of the area; choosing the next string in 認識文字 moves the frame onto it,
#    and "..." opens 認識文字変更 on it;
#  - accepted, every string of the block is placed over its source at its size, and none
#    is made of specks or frame lines: nothing but the drawn strings is placed, and none
#    reads longer than drawn; 尺度 and the Latin values beside it read as drawn; the
#    recognised raster, left selected, goes with Delete;
#    saved, the drawing holds the texts.
# The second argument is tests_app, which makes the page and lists the drawing's texts.
# Exits 77 (skipped) when the X tools or the Japanese recognition data are missing.
tests_app="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/recog_xvfb_lib.sh"
ls /usr/share/tesseract-ocr/*/tessdata/jpn.traineddata >/dev/null 2>&1 ||
  { echo "skipped: no Japanese recognition data"; exit 77; }
[ -f /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ] ||
  { echo "skipped: the IPA Gothic font is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

# Waits up to $1 seconds for the command after it to succeed.
until_done() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    command sleep 0.1
  done
  return 1
}
# The selection colour's box "W H X Y" in a region of a screenshot, empty when none shows.
selection_box() {
  colour_mask "$1" "$2" "r<30 g>70 b<30" "$work/selmask.png"
  local box ox oy
  box="$(convert "$work/selmask.png" -format "%@" info:)"
  ox="${2#*+}"; oy="${ox#*+}"; ox="${ox%+*}"
  echo "$box" | sed -nE 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/p' |
    awk -v ox="$ox" -v oy="$oy" '$1 > 4 && $2 > 4 { print $1, $2, $3 + ox, $4 + oy }'
}
# A screenshot $1 whose region $2 differs from the same region of screenshot $3.
shot_changed() {
  shot "$1"
  [ -n "$(diffbox "$1" "$3" "$2" | awk '$1 > 2 && $2 > 2')" ]
}
titled() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }

VQ_TITLEBLOCK_DOCS="$work" QT_QPA_PLATFORM=offscreen "$tests_app" \
  --gtest_filter='CharRecogDocuments.TitleBlock' >"$work/page.log" 2>&1 || fail "cannot make the page"
VQ_CHARRECOG_DOCS="$work" "$tests_app" --gtest_filter='CharRecogDocuments.Write' \
  >"$work/docs.log" 2>&1 || fail "cannot write the drawing"
[ -f "$work/sheet.rvx" ] || fail "no drawing sheet.rvx"

start "$work/sheet.rvx"
eval "$(xdotool getwindowgeometry --shell "$win")"
view=""
ink_shown() { shot start && view="$(view_region start)" && [ "$(black start "$view")" -gt 500 ]; }
until_done 20 ink_shown || fail "the page does not show"
# The block's frame on the screen; the page's ink box gives the scale to the page.
read -r fw fh fx fy <<<"$(box_below 10% start "$view")"
[ "${fw:-0}" -gt 200 ] || fail "the title block does not show (${fw:-none})"
read -r pl pt pr pb <"$work/frame.txt"

# ---- the tool frames the whole block, frame lines, rules and specks included --------------
click_recognition_tool start
frame_with_tool "$fw $fh $fx $fy" 10
dlg="$(wait_window 文字認識イメージ)"
[ -n "$dlg" ] || { shot nodialog; fail "文字認識イメージ did not open"; }
eval "$(xdotool getwindowgeometry --shell "$dlg" | sed 's/^/D_/')"
# The picture of the area before (変更前ラスタ図形) fills the upper part of the dialog.
pic="$((D_WIDTH - 20))x$((D_HEIGHT / 3))+$((D_X + 10))+$((D_Y + 10))"
framed() { shot review0 && [ -n "$(selection_box review0 "$pic")" ]; }
until_done 20 framed || fail "the review's picture frames no string"
read -r sw0 sh0 sx0 sy0 <<<"$(selection_box review0 "$pic")"
[ "$(dark review0 "$pic")" -gt 200 ] || fail "the review shows no picture of the area"

# ---- the next string in 認識文字: the frame moves onto it ------------------------------------
# Each key once the one before has shown: the combo box has the keyboard; the chosen string
# in it and its counter ("2/13") in the rows of "..." and the counter below it changed; the
# frame moved.
give_focus "$dlg"
key_to "$dlg" 認識文字 alt+v
read -r cbx cby cbw cbh <<<"$focus_box"
shot chosen0
xdotool key Down
wait_change chosen0 "${cbw}x${cbh}+${cbx}+${cby}" chosen1
wait_change chosen0 "${D_WIDTH}x$((cbh * 3))+${D_X}+$((cby + cbh))" counted
until_done 20 shot_changed review1 "$pic" review0 || fail "choosing the next string changed nothing"
read -r sw1 sh1 sx1 sy1 <<<"$(selection_box review1 "$pic")"
[ -n "${sw1:-}" ] || fail "the next string is not framed"
[ "$sx1 $sy1 $sw1 $sh1" != "$sx0 $sy0 $sw0 $sh0" ] || fail "the frame stayed where it was"

# ---- "..." after 認識文字 opens 認識文字変更 on the chosen string; Esc leaves it ------------
key_to "$dlg" ... Tab
xdotool key space
edit="$(wait_window 認識文字変更)"
[ -n "$edit" ] || { shot noedit; fail "... did not open 認識文字変更"; }
edit_shows() { shot edit && [ "$(dark edit "$(xdotool getwindowgeometry --shell "$edit" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END { print w "x" h "+" x "+" y }')")" -gt 100 ]; }
until_done 20 edit_shows || fail "認識文字変更 shows nothing"
give_focus "$edit" 認識文字
xdotool key Escape
until_done 20 wait_gone 認識文字変更 || fail "Esc did not close 認識文字変更"

# ---- accepted: the strings placed, saved ---------------------------------------------------------
give_focus "$dlg"
xdotool key alt+o
until_done 20 wait_gone 文字認識イメージ || { shot stuck; fail "了解 did not close 文字認識イメージ"; }
give_focus "$win"
xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 60))
# With 削除 on the recognised raster stays selected, in the selection colour, for the
# user to delete; deleted, the texts show alone where the strings were.
block="${fw}x${fh}+${fx}+${fy}"
selected() { shot placed && [ "$(count_colour placed "$block" "r<30 g>70 b<30")" -gt 2000 ]; }
until_done 30 selected || fail "the recognised raster is not left selected"
xdotool key Delete
deleted() { shot deleted && [ "$(count_colour deleted "$block" "r<30 g>70 b<30")" -lt 50 ]; }
until_done 30 deleted || fail "Delete left the recognised raster"
xdotool key ctrl+s
until_done 30 titled "Varnelquist - [sheet.rvx]" || fail "the drawing was not saved"
quit_discarding
VQ_CHARRECOG_TEXTS="$work/sheet.rvx" "$tests_app" --gtest_filter='CharRecogDocuments.Texts' \
  >"$work/export.log" 2>&1 || fail "cannot list the drawing's texts"

# Every drawn string matched by one placed text whose block's centre lies within half a
# character height of the string's ink centre, at 0.75 to 1.33 times its height, no longer
# than drawn (spaces aside); no placed text left over.
python3 - "$work/drawn.txt" "$work/sheet.placed" <<'EOF' || fail "the strings are not placed as drawn"
import sys
def rows(path):
    out = []
    for line in open(path, encoding="utf-8"):
        t, *v = line.rstrip("\n").split("\t")
        out.append((t, *map(float, v)))
    return out
drawn, placed = rows(sys.argv[1]), rows(sys.argv[2])
# A short kanji label that the English model is apt to take for Latin letters, and the
# Latin values that must stay Latin: read exactly.
must_read = {"尺度", "A-12", "1:50"}
bad = []
used = set()
for text, cx, cy, h in drawn:
    near = [i for i, (_, px, py, _) in enumerate(placed)
            if i not in used and abs(px - cx) <= h / 2 and abs(py - cy) <= h / 2]
    if not near:
        bad.append(f"'{text}' at ({cx:.0f}, {cy:.0f}): nothing placed over it")
        continue
    i = near[0]
    used.add(i)
    t, px, py, ph = placed[i]
    if not 0.75 * h <= ph <= 1.33 * h:
        bad.append(f"'{text}': placed {ph:.1f} high, drawn {h:.0f}")
    # A speck or a rule read as a character makes the string longer than drawn; a
    # character read as another is the recogniser's to improve, and is shown only.
    read, want = t.replace(" ", "").replace("\u3000", ""), text.replace(" ", "")
    if len(read) > len(want):
        bad.append(f"'{text}' reads '{t}', longer than drawn")
    elif read != want and text in must_read:
        bad.append(f"'{text}' reads '{t}'")
    elif read != want:
        print(f"'{text}' reads '{t}'")
for i, (t, px, py, ph) in enumerate(placed):
    if i not in used:
        bad.append(f"'{t}' placed at ({px:.0f}, {py:.0f}) over no drawn string")
print(f"{len(drawn)} drawn, {len(placed)} placed")
for b in bad:
    print(b)
sys.exit(1 if bad else 0)
EOF
echo "screenshots in $work (kept with VQ_GUI_KEEP=1)"
echo "1 passed, 0 failed"
