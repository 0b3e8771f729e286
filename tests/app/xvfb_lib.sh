# What the tests of the program under Xvfb share: a virtual X server of their own, a
# scratch folder for the settings and data, and helpers that start the program, find its
# windows, answer its message boxes and read screenshots. Sourced with the program as $1.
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

# A display of its own: the server picks a free number and tells it.
# A display number is tried at random from a range of its own; one whose socket another
# server already holds (its log says so, even when the server goes on) is given up for the
# next, so that servers of tests running side by side never share a display.
xvfb_ok() {
  kill -0 "$xvfb_pid" 2>/dev/null && ! grep -q "already running\|Fatal" "$work/xvfb.log"
}
disp=""
for _ in $(seq 30); do
  n=$((300 + RANDOM % 600))
  { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
  # -noreset: a test that quits the program and starts it again must not meet the server
  # in the middle of the reset it would otherwise do when its last client goes.
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    xvfb_ok || break
    if DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then
      sleep 0.2
      xvfb_ok && disp=":$n"
      break
    fi
    sleep 0.1
  done
  [ -n "$disp" ] && break
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
done
[ -n "$disp" ] || fail "no X server"
export DISPLAY="$disp"
export XDG_CONFIG_HOME="$work/config"
# Desktop file types go to the scratch folder, never to the user's own.
export XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME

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
# A dialog of the program by its title.
dialog() {
  local w
  for _ in $(seq 50); do
    w="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)"
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
# Answers the message box with keys.
answer() {
  local box
  box="$(msgbox)"
  [ -n "$box" ] || fail "no message box to answer"
  # On a loaded machine a box can take the focus before it reads keys, and the first press
  # is lost: press again while that same box is still up (every answer closes its box).
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$box" 2>/dev/null
    sleep 0.2
    xdotool key "$@"
    for _ in $(seq 30); do
      xdotool search --onlyvisible --name '^Varnelquist$' 2>/dev/null | grep -qx "$box" || return 0
      command sleep 0.1
    done
  done
}
# CPU ticks and run states of every thread of the program and of the X server, in one line.
activity() {
  local p
  for p in "$app_pid" "$xvfb_pid"; do
    [ -n "$p" ] && cat /proc/"$p"/task/*/stat 2>/dev/null
  done | sed 's/^.*) //' | awk '{ s = s $1; t += $12 + $13 } END { print t, s }'
}
# Waits until the program and the X server are idle (every thread asleep, no CPU time
# used) for three polls in a row, at most $1 seconds: the settling time after an action,
# without waiting longer than the machine needs.
idle_wait() {
  local polls=$(awk -v s="$1" 'BEGIN { print int(s / 0.04) }') quiet=0 last="" now
  for _ in $(seq "$polls"); do
    command sleep 0.04
    now="$(activity)"
    if [ "$now" = "$last" ] && [[ "${now#* }" =~ ^S+$ ]]; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge 3 ] && return 0
    else
      quiet=0
    fi
    last="$now"
  done
}
# Pauses of the scripts after an action (0.3 s and longer) end once the program is idle;
# shorter ones, the steps of polling loops, stay as they are.
sleep() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null &&
    awk -v s="$1" 'BEGIN { exit !(s >= 0.3) }'; then
    idle_wait "$1"
  else
    command sleep "$@"
  fi
}
start() {
  "$prog" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  win=""
  # A loaded machine can take several seconds to bring the window up.
  for _ in $(seq 300); do
    win="$(mainwin)"
    [ -n "$win" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$win" ] || { tail -n 20 "$work/app.log"; fail "no main window"; }
  sleep 1.5
  # Without a window manager the keyboard focus is given by hand.
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 0.3
}
stop() {
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    shot not_ended
    # Where it hangs, for the log.
    command -v gdb >/dev/null &&
      timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt 12" 2>/dev/null | grep '^#\|^Thread'
    fail "the program did not end"
  fi
  app_pid=""
}
# Waits up to 30 s for the main window's title; the last title seen stays in $title.
wait_title() {
  for _ in $(seq 300); do
    title="$(xdotool getwindowname "$win")"
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
shot() { import -window root "$work/$1.png"; }
# Types $1 with xdotool's options $2...; characters the keyboard map lacks (kana, kanji) are
# bound to spare key codes first and stay bound. xdotool alone binds such a character only
# while it presses the key and takes the binding back at once: a busy program that reads
# the press after that gets no character ("図面番号" came out as "面号").
type_text() {
  local text="$1" cp code
  shift
  if command -v xmodmap >/dev/null; then
    for cp in $(python3 -c 'import sys
print(" ".join(sorted({"%04X" % ord(c) for c in sys.argv[1] if ord(c) > 126})))' "$text"); do
      xmodmap -pke | grep -qE "= U$cp( |$)" && continue
      code="$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { c = $2 } END { print c }')"
      [ -n "$code" ] || break
      xmodmap -e "keycode $code = U$cp U$cp"
    done
  fi
  xdotool type "$@" "$text"
}
# The view's left edge in a screenshot, as an offset from the window's left: the first
# white pixel of the window's middle row (bars docked left of the view are grey).
view_left() {
  convert "$work/$1.png" -crop "${WIDTH}x1+${X}+$((Y + HEIGHT / 2))" +repage -depth 8 txt:- |
    awk -F'[,:]' '/#FFFFFF/ { print $1; exit }'
}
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

# The pixels of a region WxH+X+Y of screenshot $1 whose channels pass every rule of $3
# ("r<30 g>70 b<30": red below 30 %, green above 70 %...), as a white-on-black picture in
# $4. Thresholds per channel: a per-pixel formula takes seconds a screen on a loaded machine.
colour_mask() {
  local rule ops=()
  for rule in $3; do
    ops+=(-channel "${rule:0:1}" -threshold "${rule:2}%")
    [ "${rule:1:1}" = "<" ] && ops+=(-negate)
  done
  convert "$work/$1.png" -crop "$2" +repage "${ops[@]}" +channel -separate \
    -evaluate-sequence min "$4"
}
# How many pixels of a region of a screenshot pass the rules (as colour_mask).
count_colour() {
  colour_mask "$1" "$2" "$3" "$work/mask.png"
  convert "$work/mask.png" -format "%[fx:round(mean*w*h)]" info:
}

# The box of the dark pixels of a region WxH+X+Y of a screenshot, in screen pixels: "W H X Y".
inkbox() {
  local box ox oy
  box="$(convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 30% -negate \
    -format "%@" info:)"
  ox="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$2" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}

# A drag with the left button from ($1, $2) to ($3, $4) in eight steps.
drag() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  local i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.8
}

# 変換 > 全ラスタのベクタ化 from the menu, waiting until the title of drawing $1 takes the
# modified mark; then a screenshot named "converted".
vectorize_all() {
  xdotool key alt+c
  sleep 0.5
  xdotool key Return
  wait_title "Varnelquist - [$1*]" || fail "the conversion did not run (title '$title')"
  sleep 1
  shot converted
}

# Ends the running tool with Esc, quits from the file menu without saving ("いいえ") and
# stops the server.
quit_unsaved() {
  xdotool key Escape
  sleep 0.3
  xdotool key alt+f Up Return
  sleep 0.5
  answer alt+n
  stop
}

# Quits from the file menu, answering "いいえ" when the program asks to save, and waits for
# the program to end.
quit_discarding() {
  xdotool key alt+f Up Return
  sleep 0.5
  local box
  box="$(msgbox)"
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" 2>/dev/null
    sleep 0.2
    xdotool key alt+n
  fi
  stop
}

# Vector selection mode: a double click on its status pane, the first text right of the
# middle of the status bar in screenshot $1 (taken with the window's geometry in $X $Y
# $WIDTH $HEIGHT).
vector_mode() {
  local sh sx sy
  read -r _ sh sx sy <<<"$(inkbox "$1" "$((WIDTH / 2))x16+$((X + WIDTH / 2))+$((Y + HEIGHT - 20))")"
  [ -n "${sx:-}" ] || fail "no status pane text"
  xdotool mousemove $((sx + 20)) $((sy + sh / 2))
  sleep 0.2
  xdotool click --repeat 2 --delay 80 1
  sleep 0.8
  xdotool windowfocus --sync "$win" 2>/dev/null
}

# The open popup panel of a group button: "X Y W H" of its window, empty when none shows.
# It waits up to 3 s for the panel (resting on a group button opens it after 0.6 s).
popup_panel() {
  local w geo
  for _ in $(seq 30); do
    w="$(xdotool search --onlyvisible --name '^Popup$' 2>/dev/null | head -1)"
    if [ -n "$w" ]; then
      geo="$(xdotool getwindowgeometry --shell "$w")"
      echo "$geo" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2}
        END { print x, y, w, h }'
      return
    fi
    command sleep 0.1
  done
}
# The middle of button INDEX (from 0) of the open panel, rows of five buttons of 24 x 23
# that start 3 pixels in: "X Y".
popup_button() {
  local px py pw ph
  read -r px py pw ph <<<"$(popup_panel)"
  [ -n "$px" ] || return 1
  echo $((px + 3 + ($1 % 5) * 24 + 12)) $((py + 3 + ($1 / 5) * 23 + 11))
}
# Clicks button INDEX of the open panel.
popup_click() {
  local x y
  read -r x y <<<"$(popup_button "$1")" || return 1
  [ -n "$x" ] || return 1
  xdotool mousemove "$x" "$y"
  command sleep 0.3
  xdotool click 1
}
# The bounding box (W H X Y) of the pixels that differ between two screenshots, in the
# whole screen or in a region WxH+X+Y of it.
diffbox() {
  local region="${3:-1280x1024+0+0}" ox oy
  ox="$(echo "$region" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$region" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  convert "$work/$1.png" "$work/$2.png" -crop "$region" +repage -compose difference -composite \
    -colorspace gray -threshold 1% -format "%@" info: |
    sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}

# Opens the dialog of the file menu's 変換出力 entry with key $1 (s 単一, n 連続), titled $2,
# and gives it the keyboard; its window id is left in $d.
output_dialog() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key alt+f
  sleep 0.5
  xdotool key v
  sleep 0.5
  xdotool key "$1"
  d="$(dialog "$2")"
  [ -n "$d" ] || { shot "no_output_$1"; fail "変換出力 ($1) opened no dialog '$2'"; }
  xdotool windowfocus --sync "$d" 2>/dev/null
  sleep 0.3
}
