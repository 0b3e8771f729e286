# What the tests of the program under Xvfb share: a virtual X server of their own, a
# scratch folder for the settings and data, and helpers that start the program, find its
# windows, answer its message boxes and read screenshots. Sourced with the program as $1.
set -uo pipefail
prog="$1"
# Windows are looked up by their Japanese titles and Japanese names are typed: xdotool reads
# and writes them in the encoding of the locale, which an account with no locale set has as
# plain ASCII. The scripts, their tools and the program run in a UTF-8 locale of their own.
export LC_ALL=C.UTF-8
# No blinking caret: settle waits for the program to go quiet, and a blink wakes it twice a
# second; on a loaded machine that left no quiet moment between blinks.
export VARNELQUIST_STEADY_CARET=1
# The program writes to its log where the keyboard focus goes and which menu shows or goes
# (see wait_focus and menu below): a key is sent once the widget that takes it has it.
export VARNELQUIST_FOCUS_LOG=1
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# ImageMagick's own convert (another program of that name may come first on the path).
convert() { /usr/bin/convert "$@"; }
[ -x /usr/bin/convert ] || { echo "skipped: ImageMagick is not installed"; exit 77; }

# Not under /tmp: compilers, ImageMagick and other tests make and remove files there all the
# time, and a path typed into a file dialog has its completer list and watch every folder
# on the way, so the program never went quiet while /tmp changed.
work="$(mktemp -d -p /var/tmp vqgui.XXXXXX)"
keep="${VQ_GUI_KEEP:-}"
xvfb_pid=""
app_pid=""
# The running program's output; a test that starts it by other means than start names its
# own.
app_log="$work/app.log"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  # The server is waited for, so that its time counts in the script's own (what a run's
  # load shows of each window test).
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -z "$keep" ] && rm -rf "$work"
}
trap cleanup EXIT
# What the program was doing when a wait ran out, for the log: its windows on screen and
# the stacks of its threads.
where_it_is() {
  [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null || return 0
  echo "windows shown:"
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    echo "  $w '$(xdotool getwindowname "$w" 2>/dev/null)'"
  done
  command -v gdb >/dev/null &&
    timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt 16" 2>/dev/null | grep '^#\|^Thread'
  return 0
}
# The program's log ends the report of a failure: its last lines tell where the focus was,
# which menus opened and what the sanitizers said, so that a failure on another machine reads
# from the test's output alone. Under scripts/test the kept folder is also listed in
# $TEST_TMPDIR/xvfb_failures for its summary.
fail() {
  echo "FAIL: $*"
  where_it_is
  if [ -s "$app_log" ]; then
    echo "the program's log ($app_log), its last lines:"
    tail -n 40 "$app_log" | sed 's/^/  | /'
  fi
  echo "screenshots in $work"
  [ -n "${TEST_TMPDIR:-}" ] && [ -d "$TEST_TMPDIR" ] &&
    echo "$(basename "$0" .sh): $work" >>"$TEST_TMPDIR/xvfb_failures"
  keep=1
  exit 1
}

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
# Every wait below waits for an outcome and gives up after a timeout (seconds, the last
# argument where one is taken). Generous defaults: on a loaded machine the program can take
# many seconds for what a quiet one does at once, and a wait that sees its outcome ends
# then. The waits that fail say what did not happen; msgbox and dialog print nothing and
# leave the failing to their caller.
wait_default=60

# Time and pauses without starting a process: on a loaded machine every process started
# costs tens of milliseconds, and the waits below poll often. pause waits $1 seconds on a
# pipe no one writes to.
pause_fd=""
pause() {
  [ -n "$pause_fd" ] || exec {pause_fd}<> <(:)
  read -r -t "$1" -u "$pause_fd" _
  return 0
}
# Whether $2 seconds (whole or with a fraction) have passed since $1, a time in
# microseconds ("${EPOCHREALTIME/[.,]/}").
elapsed() {
  local s="${2%.*}" f="${2#*.}"
  [ "$f" = "$2" ] && f=0
  f="${f}000000"
  (( ${EPOCHREALTIME/[.,]/} - $1 >= 10#$s * 1000000 + 10#${f:0:6} ))
}
# Polls the command "$@" every 0.05 s until it succeeds, for at most $1 seconds.
poll_until() {
  local limit="$1" t0="${EPOCHREALTIME/[.,]/}"
  shift
  while ! "$@"; do
    elapsed "$t0" "$limit" && return 1
    pause 0.05
  done
}
# The id of a visible window of the program titled exactly $1 (other than the main window
# when it is the product name alone), or nothing.
# find_window leaves it in $window_found: the waits poll it many times a second, and it starts
# xdotool alone.
find_window() {
  local w
  window_found=""
  while read -r w; do
    [ "$w" = "${win:-none}" ] || { window_found="$w"; return 0; }
  done < <(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)
}
window_titled() { find_window "$1"; [ -z "$window_found" ] || echo "$window_found"; }
has_window() { find_window "$1"; [ -n "$window_found" ]; }
no_window() { find_window "$1"; [ -z "$window_found" ]; }
# A message box of the program (titled with the product name alone), or nothing after $1
# seconds.
msgbox() {
  poll_until "${1:-$wait_default}" has_window Varnelquist && window_titled Varnelquist
}
# A dialog of the program by its title, or nothing after $2 seconds.
dialog() {
  poll_until "${2:-$wait_default}" has_window "$1" && window_titled "$1"
}
# A window mapped with the title $1: its id is left in $shown; fails after $2 seconds.
wait_shown() {
  shown="$(dialog "$1" "${2:-$wait_default}")"
  [ -n "$shown" ] || { shot "no_window"; fail "no window titled '$1' within ${2:-$wait_default} s"; }
}
# Until no window titled $1 shows; fails after $2 seconds.
wait_closed() {
  poll_until "${2:-$wait_default}" no_window "$1" ||
    { shot "window_stays"; fail "the window '$1' did not go within ${2:-$wait_default} s"; }
}
# No message box: once the program is idle, none shows (an answer that opened one would
# have done so by then).
no_msgbox() {
  settle
  [ -z "$(window_titled Varnelquist)" ]
}
# The file $1 written: there, not empty, and of the same size on two polls in a row; fails
# after $2 seconds.
file_written() {
  local size
  size="$(stat -c %s "$1" 2>/dev/null)"
  [ -n "$size" ] && [ "$size" -gt 0 ] || return 1
  pause 0.1
  [ "$(stat -c %s "$1" 2>/dev/null)" = "$size" ]
}
wait_file() {
  poll_until "${2:-$wait_default}" file_written "$1" ||
    fail "the file $1 was not written within ${2:-$wait_default} s"
}
# The program ended; fails after $1 seconds.
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# Screenshots named $3 until the region $2 of it differs from the same region of the
# screenshot $1; fails after $4 seconds.
region_differs() {
  shot "$3"
  ! cmp -s <(convert "$work/$1.png" -crop "$2" rgb:-) <(convert "$work/$3.png" -crop "$2" rgb:-)
}
wait_change() {
  poll_until "${4:-$wait_default}" region_differs "$1" "$2" "$3" ||
    fail "the region $2 did not change from the screenshot $1 within ${4:-$wait_default} s"
}
# The main window's title $1 (the status of the open drawing: its name, the modified mark);
# the last title seen stays in $title. Returns 1 after $2 seconds, so that the caller can
# say what the title means.
title_is() { title="$(xdotool getwindowname "$win")"; [ "$title" = "$1" ]; }
wait_title() { poll_until "${2:-$wait_default}" title_is "$1"; }
# Whether the window $2 of the title $1 is gone (the next one of that title, a message box
# after another, may already show).
window_left() { ! xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$2"; }
# Answers the message box with keys, once it has the keyboard, and waits until it goes
# (every answer closes its box).
answer() {
  local box
  box="$(msgbox)"
  [ -n "$box" ] || fail "no message box to answer"
  give_focus "$box"
  xdotool key "$@"
  poll_until "$wait_default" window_left Varnelquist "$box" ||
    { shot "box_stays"; fail "the message box did not take the answer $*"; }
  settle
}
# Gives the file dialog titled $1 the file name $2 and Enter, and waits until the dialog
# closes or a box asks about the name (the caller's to answer). Alt+N is the name field's
# own key, wherever the keyboard is in the dialog; the name is typed once the field has it.
file_name() {
  local fd try
  fd="$(dialog "$1")"
  [ -n "$fd" ] || { shot "no_file_dialog"; fail "no file dialog '$1'"; }
  # On a loaded machine the name field now and then comes back empty from the completer's
  # popup (the toolkit's dialog seems to fill it from its list's selection while the field
  # lacks the keyboard), and Enter on an empty field does nothing. A dialog still open long
  # after Enter has lost the name, and is given it once more.
  for try in 1 2; do
    give_focus "$fd"
    key_to "$fd" "$file_name_field" alt+n
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    # The completer's list, when one opens, has shown before Enter.
    settle
    xdotool key Return
    poll_until "$wait_default" closed_or_asks "$1" && return 0
    shot "file_name_lost_$try"
    echo "the file dialog '$1' lost the name $2 (try $try)" >&2
    [ "$(window_titled "$1")" = "$fd" ] || break
  done
  fail "the file dialog '$1' did not take the name $2"
}
# The file dialog's name field, as the focus log names it.
file_name_field="ファイル名"
closed_or_asks() { no_window "$1" || has_window Varnelquist; }
# CPU ticks of the program's threads and run states of those and of the X server's, in
# $activity. The server's ticks are left out: its timers (a fake refresh among them) wake it
# many times a second with nothing to do; a server with input to hand on is running, not
# asleep. Read with the shell alone (see pause).
activity() {
  local f line ticks=0 states=""
  local -a fields
  for f in /proc/"${app_pid:-none}"/task/*/stat /proc/"$xvfb_pid"/task/*/stat; do
    read -r line 2>/dev/null <"$f" || continue
    # Split by the shell: a here-string costs a pipe, and with a few dozen threads read 25
    # times a second that alone kept a core a tenth busy. The fields after the name are
    # letters and numbers only.
    fields=(${line##*) })
    states+="${fields[0]}"
    [[ "$f" == /proc/"$xvfb_pid"/* ]] || ticks=$((ticks + fields[11] + fields[12]))
  done
  activity="$ticks $states"
}
# The program idle (every thread asleep, no CPU time used) and the X server asleep over three
# polls in a row (0.12 s), the settling after an action whose outcome shows nowhere a wait
# can look (a key the program has taken in, a view redrawn). Fails after $1 seconds.
settle() {
  local limit="${1:-$wait_default}" quiet=0 last="" t0="${EPOCHREALTIME/[.,]/}"
  while :; do
    pause 0.04
    activity
    if [ "$activity" = "$last" ] && [[ "${activity#* }" =~ ^S+$ ]]; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge 3 ] && return 0
    else
      quiet=0
    fi
    last="$activity"
    elapsed "$t0" "$limit" && {
      shot not_idle
      fail "the program did not go idle within $limit s"
    }
  done
}
# The older name of settle; its argument was a most time, now only the timeout's floor.
idle_wait() { settle "$wait_default"; }
# The one pause in real time: longer than the double-click time (Qt's is 0.4 s), so that
# the program takes a press held that long as held, and two clicks that far apart as two
# single clicks. No outcome shows when that time has passed.
past_double_click() { command sleep 0.8; }
# A mouse button ($1, the left one by default) pressed and held past the double-click time;
# the button stays down, the caller lets it go.
hold_button() {
  xdotool mousedown "${1:-1}"
  past_double_click
}
start() {
  app_log="$work/app.log"
  "$prog" "$@" >"$app_log" 2>&1 &
  app_pid=$!
  log_mark=0
  win=""
  # A loaded machine can take several seconds to bring the window up.
  for _ in $(seq 300); do
    win="$(mainwin)"
    [ -n "$win" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    pause 0.1
  done
  [ -n "$win" ] || fail "no main window"
  # The window is up once the program has laid it out and opened what it was handed.
  settle
  # Without a window manager the keyboard focus is given by hand; a box the start opened
  # (a file it could not read) keeps it.
  xdotool windowfocus --sync "$win" 2>/dev/null
  poll_until "$wait_default" program_has_focus ||
    { shot "no_focus"; fail "the program did not take the keyboard"; }
  settle
}
program_has_focus() { read_focus; [ -n "$focus_window" ]; }
stop() {
  if ! poll_until "${1:-$wait_default}" program_ended; then
    shot not_ended
    fail "the program did not end"
  fi
  app_pid=""
}
shot() { import -window root "$work/$1.png"; }
# A blank sheet of $1 x $2 pixels at 200 dpi in $work/sheet.tif.
blank_sheet() {
  convert -size "$1x$2" xc:white -monochrome -density 200 -units PixelsPerInch \
    -compress Group4 "$work/sheet.tif" || fail "cannot make the sheet"
}
# Ink (anything not white, grey or the sheet's red border) in a square of 7 pixels about
# the point ($2, $3) of screenshot $1.
ink_near() {
  convert "$work/$1.png" -crop "7x7+$(($2 - 3))+$(($3 - 3))" +repage -colorspace gray \
    -threshold 60% -negate -format "%[fx:round(mean*w*h)]" info:
}
# 表示 > 描画ﾂｰﾙﾊﾞｰ: hides the 描画 toolbar, or shows it again.
toggle_draw_toolbar() {
  menu alt+v d
  settle
}
# Where the 描画 toolbar's group buttons and their panels' buttons are, written by tests_app
# ($1) into $work/groups.txt and $work/commands.txt.
popup_docs() {
  VQ_POPUP_DOCS="$work" "$1" --gtest_filter='PopupDocuments.*' >"$work/docs.log" 2>&1 ||
    fail "cannot write where the groups are"
  [ -s "$work/groups.txt" ] || fail "no group buttons on the 描画 toolbar"
}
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
# The drawing view's place on the screen, from a screenshot $1 taken of the window as it is:
# X and WIDTH (past the tool bar on the left), vtop and vh (inside the window), and area,
# the view as a region WxH+X+Y.
view_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  shot "$1"
  local vl
  vl="$(view_left "$1")"; vl="${vl:-0}"
  X=$((X + vl)); WIDTH=$((WIDTH - vl))
  vtop=140; vh=$((HEIGHT - 170))
  area="${WIDTH}x${vh}+${X}+$((Y + vtop))"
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
# Further arguments of convert ($5...) act on the mask once it is written.
colour_mask() {
  local rule ops=()
  for rule in $3; do
    ops+=(-channel "${rule:0:1}" -threshold "${rule:2}%")
    [ "${rule:1:1}" = "<" ] && ops+=(-negate)
  done
  convert "$work/$1.png" -crop "$2" +repage "${ops[@]}" +channel -separate \
    -evaluate-sequence min "${@:5}" "$4"
}
# How many pixels of a region of a screenshot pass the rules (as colour_mask), with one
# convert: its start costs more than its work.
count_colour() {
  colour_mask "$1" "$2" "$3" info: -write "$work/mask.png" -format "%[fx:round(mean*w*h)]"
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
  settle
  xdotool mousedown 1
  settle
  local i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
    settle
  done
  xdotool mouseup 1
  settle
}

# 変換 > 全ラスタのベクタ化 from the menu, waiting until the title of drawing $1 takes the
# modified mark; then a screenshot named "converted".
vectorize_all() {
  menu alt+c Return
  wait_title "Varnelquist - [$1*]" || fail "the conversion did not run (title '$title')"
  settle
  shot converted
}

# Ends the running tool with Esc, quits from the file menu without saving ("いいえ") and
# stops the server.
quit_unsaved() {
  give_focus "$win"
  xdotool key Escape
  settle
  menu alt+f Up Return
  answer alt+n
  stop
}

# The program ended or asks something.
ends_or_asks() { program_ended || has_window Varnelquist; }
# Quits from the file menu, answering "いいえ" when the program asks to save, and waits for
# the program to end.
quit_discarding() {
  menu alt+f Up Return
  local box
  poll_until "$wait_default" ends_or_asks
  box="$(window_titled Varnelquist)"
  if [ -n "$box" ]; then
    give_focus "$box"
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
  settle
  xdotool click --repeat 2 --delay 80 1
  settle
  give_focus "$win"
}

# The open popup panel of a group button: "X Y W H" of its window, empty when none shows
# within the timeout (resting on a group button opens it after 0.6 s).
# The window is found and measured in one poll, which goes on when a panel found is gone
# before it is measured (taken as none, it failed the test on a loaded machine).
panel_measured() {
  local w
  w="$(window_titled Popup)"
  [ -n "$w" ] || return 1
  panel_geometry="$(xdotool getwindowgeometry --shell "$w" 2>/dev/null |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2}
             END { if (h != "") print x, y, w, h }')"
  [ -n "$panel_geometry" ]
}
popup_panel() {
  poll_until "$wait_default" panel_measured || return 0
  echo "$panel_geometry"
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
  settle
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
  give_focus "$win"
  menu alt+f v "$1"
  d="$(dialog "$2")"
  [ -n "$d" ] || { shot "no_output_$1"; fail "変換出力 ($1) opened no dialog '$2'"; }
  give_focus "$d"
  settle
}

# ---- the keyboard focus and the menus, as the program's log tells them --------------------
# With VARNELQUIST_FOCUS_LOG set the program writes a line to its log ($app_log) each
# time the keyboard focus moves: "focus", the window's X id and title, the widget's text
# (its label's or its own, without the "&"), object name and class, and its box "X Y W H"
# on the screen, the fields empty when none of its widgets has the keyboard; and "menu
# shown" or "menu hidden" with the menu's title each time a menu opens or closes.
# Read with the shell alone (see pause): the waits poll them often.
log_mark=0
# Marks the log's end: log_since looks only at the lines written after it.
mark_log() {
  local -a lines
  mapfile -t lines <"$app_log"
  log_mark=${#lines[@]}
}
# Whether a line written after the mark matches the pattern $1 (a shell pattern).
log_since() {
  local line
  local -a lines
  mapfile -t -s "$log_mark" lines <"$app_log"
  for line in "${lines[@]}"; do
    [[ "$line" == $1 ]] && return 0
  done
  return 1
}
# The focus as the program last told it: $focus_window (X id), $focus_title, $focus_text,
# $focus_name (object name), $focus_class and $focus_box.
read_focus() {
  local i rest
  local -a lines fields
  mapfile -t lines <"$app_log"
  focus_window="" focus_title="" focus_text="" focus_name="" focus_class="" focus_box=""
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    [[ "${lines[i]}" == focus$'\t'* ]] || continue
    # Split at every tab (read would join empty fields).
    rest="${lines[i]}"
    while [[ "$rest" == *$'\t'* ]]; do
      fields+=("${rest%%$'\t'*}")
      rest="${rest#*$'\t'}"
    done
    fields+=("$rest")
    focus_window="${fields[1]:-}" focus_title="${fields[2]:-}" focus_text="${fields[3]:-}"
    focus_name="${fields[4]:-}" focus_class="${fields[5]:-}" focus_box="${fields[6]:-}"
    return 0
  done
}
# Whether the keyboard is in the window $1 (an X id as xdotool gives it), on the widget $2
# when one is given: the start of its text, or its object name or class.
focus_in() {
  read_focus
  [ "$focus_window" = "$1" ] || return 1
  [ -z "${2:-}" ] || [[ "$focus_text" == "$2"* ]] || [ "$focus_name" = "$2" ] ||
    [ "$focus_class" = "$2" ]
}
# Waits until the keyboard is in the window $1 (on the widget $2 when given); fails after
# $3 seconds.
wait_focus() {
  poll_until "${3:-$wait_default}" focus_in "$1" "${2:-}" || {
    shot "focus_elsewhere"
    fail "the focus did not reach ${2:-the window} in $1 within ${3:-$wait_default} s" \
      "(it is on '$focus_text' $focus_name $focus_class in $focus_window '$focus_title')"
  }
}
# Gives the window $1 the keyboard (without a window manager it is given by hand) and waits
# until the program has it there, on the widget $2 when given.
give_focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  wait_focus "$1" "${2:-}"
}
# Presses the keys $3... and waits until the keyboard is on the widget $2 of the window $1
# (an access key, Tab).
key_to() {
  local w="$1" widget="$2"
  shift 2
  xdotool key "$@"
  wait_focus "$w" "$widget"
}
# Works a menu with keys, each once the one before has shown: a key that opens a menu (the
# menu bar's Alt keys, a submenu's letter) or chooses an entry is followed by a wait until
# a menu shows or goes; moving within an open menu (Up, Down, Home, End) shows in no log
# and goes to the menu in order. Fails after the default timeout.
menu() {
  local k
  for k in "$@"; do
    mark_log
    xdotool key "$k"
    case "$k" in
      Up | Down | Home | End) continue ;;
    esac
    poll_until "$wait_default" log_since 'menu *' || {
      shot "menu_lost"
      fail "the menu key $k opened or chose nothing"
    }
  done
}
# Opens the context menu with a right click where the mouse is and waits until it shows;
# its keys go on with menu.
context_menu() {
  mark_log
  xdotool click 3
  poll_until "$wait_default" log_since 'menu shown*' ||
    { shot "no_context_menu"; fail "a right click opened no menu"; }
}
