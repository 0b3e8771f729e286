#!/usr/bin/env bash
# Copy and paste in a real window under a virtual X server, beside another X client that
# holds the desktop's clipboard (a text, and a block under the format name earlier builds
# of the program offered their cut elements under): with nothing copied, Ctrl+V pastes
# nothing of it; the raster of one drawing copied with Ctrl+A, Ctrl+C pastes into the other
# with Ctrl+V, and the other client keeps the clipboard all the while; the region copy of
# the edit menu (クリップボードへコピー) then takes it with its picture.
# Exits 77 (skipped) when the X tools are missing; Debian's Python with Tk (python3-tk)
# is one of the packages scripts/setup installs.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
/usr/bin/python3 -c 'import tkinter' || { echo "Debian's python3-tk is missing: run scripts/setup"; exit 1; }

# The other client. $work/holder says "owned" while it owns the clipboard; once it has
# lost it, "lost" and the types the new owner offers.
cat >"$work/holder.py" <<'EOF'
import os, sys, tkinter as tk
state = sys.argv[1]
root = tk.Tk()
root.withdraw()
def tell(text):
    with open(state + ".new", "w") as f:
        f.write(text + "\n")
    os.replace(state + ".new", state)
def serve(kind, text):
    def part(offset, most):
        return text[int(offset):int(offset) + int(most)]
    root.tk.call("selection", "handle", "-selection", "CLIPBOARD", "-type", kind, ".",
                 root.register(part))
for kind in ("STRING", "UTF8_STRING"):
    serve(kind, "another program's text")
serve("application/x-varnelquist-clip", "VQCLIP01 of another copy")
def offered():
    try:
        targets = root.tk.splitlist(root.clipboard_get(type="TARGETS"))
    except tk.TclError:
        targets = ()
    tell(" ".join(("lost",) + tuple(targets)))
def lost():
    root.after(200, offered)
root.tk.call("selection", "own", "-selection", "CLIPBOARD", "-command", root.register(lost), ".")
tell("owned")
root.mainloop()
EOF
/usr/bin/python3 "$work/holder.py" "$work/holder" 2>"$work/holder.log" &
holder_pid=$!
trap 'kill "$holder_pid" 2>/dev/null; cleanup' EXIT
holder_says() {
  holder=""
  { read -r holder <"$work/holder"; } 2>/dev/null
  [[ "$holder" == $1 ]]
}
poll_until "$wait_default" holder_says owned || fail "the other client did not take the clipboard"

# 1000 x 600 pixels at 200 dpi: a box of ink, and a blank sheet.
convert -size 1000x600 xc:white -fill black -draw "rectangle 150,100 349,249" -monochrome \
  -density 200 -units PixelsPerInch -compress Group4 "$work/sheet.tif" &&
  convert -size 1000x600 xc:white -monochrome -density 200 -units PixelsPerInch \
    -compress Group4 "$work/blank.tif" || fail "cannot make the drawings"

# Pixels that are not white in a region: ink, and the pasted raster in the selection's colour.
drawn() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 90% -negate \
    -format "%[fx:round(mean*w*h)]" info:
}

start "$work/sheet.tif" "$work/blank.tif"
wait_title "Varnelquist - [blank.tif]" || fail "the blank drawing is not in front (title '$title')"
view_geometry start
# The sheet's border alone.
border="$(drawn start "$area")"
xdotool key ctrl+v
settle
region_differs start "$area" nothing_pasted && fail "Ctrl+V pasted something with nothing copied"

menu alt+w 1
wait_title "Varnelquist - [sheet.tif]" || fail "the window menu did not bring sheet.tif (title '$title')"
settle
shot sheet
inked=$(($(drawn sheet "$area") - border))
[ "$inked" -gt 1000 ] || fail "the sheet shows no box ($inked pixels drawn)"
xdotool key ctrl+a
settle
xdotool key ctrl+c
settle
menu alt+w 2
wait_title "Varnelquist - [blank.tif]" || fail "the window menu did not bring blank.tif (title '$title')"
settle
xdotool key ctrl+v
wait_change start "$area" pasted
settle
shot pasted
n=$(($(drawn pasted "$area") - border))
[ "$n" -gt $((inked / 2)) ] || fail "the copied box did not paste ($n pixels drawn, $inked on the sheet)"
# Long enough for the other client to see a change of owner.
pause 0.5
holder_says owned || fail "a copy or paste took the desktop's clipboard: $holder"

# The region copy: two clicks across the pasted box.
xdotool key Escape
settle
menu alt+e b
settle
xdotool mousemove $((X + WIDTH / 4)) $((Y + vtop + vh / 4))
settle
xdotool click 1
settle
xdotool mousemove $((X + WIDTH / 2)) $((Y + vtop + vh / 2))
settle
xdotool click 1
settle
shot region_copied
poll_until "$wait_default" holder_says 'lost*' || fail "the region copy left the clipboard alone"
[[ " $holder " == *" image/"* ]] || fail "the region copy offers no picture: $holder"

xdotool key Escape
settle
menu alt+f Up Return
# A box answered stays listed as shown for a moment while the program closes it and ends:
# the next box is looked for only once that one has gone (or the program has ended), or the
# keyboard would be given to a box that no longer takes it.
answered_or_ended() { program_ended || window_left Varnelquist "$1"; }
for _ in 1 2 3; do
  poll_until "$wait_default" ends_or_asks
  program_ended && break
  box="$(window_titled Varnelquist)"
  give_focus "$box"
  xdotool key alt+n
  poll_until "$wait_default" answered_or_ended "$box" ||
    { shot box_stays; fail "the message box did not take the answer Alt+N"; }
done
stop
echo "passed"
