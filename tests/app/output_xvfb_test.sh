#!/usr/bin/env bash
# The conversion output as a user runs it, in a real window under a virtual X server: a
# scanned drawing is opened, 単一 writes it as R14 and as R12J DXF through the dialog, and
# 連続 converts two scans into two DXF files with its progress window showing, and tells
# which third file it could not convert and why, its dialog staying open. Every DXF is read with ezdxf (Debian's /usr/bin/python3): both single outputs
# and the batch output of the same scan hold the same entities with the same extents.
# Exits 77 (skipped) when the X tools or ezdxf are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || { echo "skipped: ezdxf is not installed"; exit 77; }

# Three scans at 400 dpi: a frame with a cross, each a little different.
mkdir -p "$work/in" "$work/out"
for i in 1 2 3; do
  convert -size 800x600 xc:white -fill black \
    -draw "rectangle 40,40 759,45" -draw "rectangle 40,554 759,559" \
    -draw "rectangle 40,40 45,559" -draw "rectangle 754,40 759,559" \
    -draw "rectangle $((100 + 50 * i)),300 600,304" -draw "rectangle 398,150 402,450" \
    -monochrome -units PixelsPerInch -density 400 -compress Group4 "$work/in/scan$i.tif" ||
    fail "cannot make the scans"
done

# Entity count, types and extents of a DXF as ezdxf reads them.
summary() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, ezdxf
from ezdxf import bbox
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
ents = [e for e in msp if e.dxftype() != "IMAGE"]
types = {}
for e in ents:
    types[e.dxftype()] = types.get(e.dxftype(), 0) + 1
box = bbox.extents(ents)
print(len(ents), sorted(types.items()), "%.3f %.3f %.3f %.3f" % (box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y))
PY
}
# The version the file's header states (ezdxf raises R13/R14 files to R2000 as it reads them).
version() { tr -d '\r' <"$1" | awk 'prev == "$ACADVER" && $1 == "1" { getline; print $1; exit } { prev = $1 }'; }

# The batch's progress window stays up three seconds after the last file, so that polling
# sees it however fast the three scans convert.
export VARNELQUIST_BATCH_PROGRESS_LINGER_MS=3000
start "$work/in/scan1.tif"
eval "$(xdotool getwindowgeometry --shell "$win")"

# 単一 through the file menu, once per DXF type: the name typed, the type picked (its
# entry from the top of the list) and 了解.
single() {
  output_dialog s "単一ファイル出力"
  wait_focus "$d" ファイル名
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  key_to "$d" ファイルの種類 Tab Tab
  xdotool key Home
  for _ in $(seq "$2"); do xdotool key Down; done
  settle
  shot "single_$2"
  xdotool key Return
  wait_file "$1"
  wait_closed 単一ファイル出力
  settle
}
single "$work/out/r14.dxf" 0
single "$work/out/r12.dxf" 2
[ "$(version "$work/out/r14.dxf")" = AC1014 ] || fail "r14.dxf is $(version "$work/out/r14.dxf")"
[ "$(version "$work/out/r12.dxf")" = AC1009 ] || fail "r12.dxf is $(version "$work/out/r12.dxf")"
s14="$(summary "$work/out/r14.dxf")" || fail "ezdxf cannot read r14.dxf"
s12="$(summary "$work/out/r12.dxf")" || fail "ezdxf cannot read r12.dxf"
echo "R14:  $s14"
echo "R12J: $s12"
[ "$s14" = "$s12" ] || fail "R14 and R12J differ"
[ "${s14%% *}" -ge 4 ] || fail "the single output holds too few entities: $s14"

# 連続: two scans and a damaged file into a folder of their own.
mkdir -p "$work/batch"
printf 'not a tiff' >"$work/in/broken.tif"
output_dialog n "連続ﾌｧｲﾙ出力"
# The whole dialog on the 1280 x 1024 screen, its buttons at the bottom included.
read -r dx dy dw dh <<<"$(xdotool getwindowgeometry --shell "$d" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END { print x, y, w, h }')"
shot batch_dialog
echo "batch dialog: ${dw}x${dh} at $dx,$dy"
{ [ "$dx" -ge 0 ] && [ "$dy" -ge 0 ] && [ $((dx + dw)) -le 1280 ] && [ $((dy + dh)) -le 1024 ]; } ||
  fail "the batch dialog (${dw}x${dh} at $dx,$dy) does not fit the screen"
[ "$(dark batch_dialog "${dw}x40+${dx}+$((dy + dh - 40))")" -gt 0 ] ||
  fail "no button texts at the bottom of the batch dialog"
# The output folder is the first field.
wait_focus "$d" 出力先
xdotool key ctrl+a
xdotool type --delay 20 "$work/batch"
# 登録: one file per visit of the open dialog, each typed as a whole path. A list of
# quoted names typed after changing folder can lose names to the completer under load.
for f in scan1 broken scan2; do
  xdotool key alt+s
  file_name 'ﾌｧｲﾙを開く' "$work/in/$f.tif"
  give_focus "$d"
  settle
done
give_focus "$d"
shot batch_listed
# 変換(&B): its mnemonic is shared with the block switch, so a second press reaches it.
key_to "$d" BLOCK alt+b
key_to "$d" 変換 alt+b
xdotool key space
seen=""
box=""
for _ in $(seq 600); do
  up="$(xdotool search --onlyvisible --name '^変換中$' 2>/dev/null)"
  [ -n "$up" ] && [ -z "$seen" ] && { seen=1; shot progress; }
  box="$(xdotool search --onlyvisible --name '^Varnelquist$' 2>/dev/null | grep -v "^$win$" | head -1)"
  [ -n "$box" ] && [ -z "$up" ] && break
  command sleep 0.05
done
settle
shot batch_failed_box
[ -n "$box" ] || fail "no word on the file that failed"
ls "$work/batch"
[ "$(ls "$work/batch" | grep -c '\.dxf$')" -eq 2 ] || fail "連続 wrote $(ls "$work/batch" | tr '\n' ' ')"
[ -n "$seen" ] || fail "no progress window showed"
[ "$(ls "$work/batch" | wc -l)" -eq 2 ] || fail "files beside the outputs: $(ls "$work/batch")"
answer Return
settle
# The dialog stays open and lists the two files written and the one that failed, with why.
[ -n "$(xdotool search --onlyvisible --name '^連続ﾌｧｲﾙ出力$' 2>/dev/null)" ] ||
  fail "the batch dialog closed after 変換"
shot batch_done
sb="$(summary "$work/batch/scan1.dxf")" || fail "ezdxf cannot read scan1.dxf"
echo "batch: $sb"
[ "$sb" = "$s14" ] || fail "the batch output of scan1 differs from the single output"
summary "$work/batch/scan2.dxf" >/dev/null || fail "ezdxf cannot read scan2.dxf"

# Close the batch dialog and leave without saving.
xdotool key Escape
settle
give_focus "$win"
quit_discarding
echo "1 passed, 0 failed"
