#!/usr/bin/env bash
# 新規スキャン from the ファイル menu in a real window, with SANE's test backend as the
# scanner (a configuration folder of the test's own; no hardware, no network):
#  - with no scanner at all the command says so and the program goes on;
#  - a scan stopped with Esc in its progress window makes nothing;
#  - スキャナ指定 lists the scanner found;
#  - the scan shows its progress, then the 新規ｽｷｬﾝ form with the resolution, then the
#    new-drawing form, and the scanned grid fills a new drawing;
#  - a scanner that fails while it sends the page gives the scan's message and leaves the
#    open drawing as it was.
# Exits 77 (skipped) when the X tools are missing.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

export SANE_CONFIG_DIR="$work/sane"
mkdir -p "$SANE_CONFIG_DIR"
# A grid of 10 mm squares on a sheet of 120 x 80 mm.
configure() {
  printf '%s\n' "$@" >"$SANE_CONFIG_DIR/dll.conf"
  cat >"$SANE_CONFIG_DIR/test.conf" <<EOF
number_of_devices 1
test-picture "Grid"
br_x 120.0
br_y 80.0
read-status-code "${status:-Default}"
EOF
  # The scan to be stopped: a larger sheet.
  [ -n "${slow:-}" ] && printf '%s\n' "br_x 200.0" "br_y 200.0" >>"$SANE_CONFIG_DIR/test.conf"
  return 0
}
# The form titled $1, photographed as $2 once it has drawn itself: something dark (its
# labels and buttons) must show on it. The form gets the keyboard.
form_shown() {
  form="$(dialog "$1")"
  [ -n "$form" ] || fail "no form $1"
  settle
  shot "$2"
  eval "$(xdotool getwindowgeometry --shell "$form")"
  [ "$(dark "$2" "${WIDTH}x${HEIGHT}+${X}+${Y}")" -gt 100 ] || fail "the form $1 is empty"
  give_focus "$form"
}
# 新規スキャン from the ファイル menu, $2 enabled items below the first: 2 without a
# drawing (新規作成, 開く), 6 with one (閉じる to 名前をつけて保存 come on); スキャナ指定
# is the one after it.
new_scan() {
  give_focus "$win"
  menu alt+f
  for _ in $(seq "$2"); do xdotool key Down; done
  settle
  shot "$1"
  menu Return
}

# ---- 1. no scanner at all -------------------------------------------------------------------
configure
# The first scan waits at a tenth of the page until it is stopped, so that the stop lands
# while the scan is under way however fast the machine makes the page.
export VARNELQUIST_PROGRESS_HOLD_AT=10
start
unset VARNELQUIST_PROGRESS_HOLD_AT
new_scan menu_none 2
box="$(msgbox)"
[ -n "$box" ] || fail "no message without a scanner"
shot no_scanner
answer Return
settle
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a scanner"
[ "$(xdotool getwindowname "$win")" = "Varnelquist" ] || fail "a drawing came without a scanner"

# ---- 2. a scan stopped in its progress window leaves nothing -------------------------------
slow=1 configure test
new_scan menu 2
progress="$(dialog '新規スキャン')"
[ -n "$progress" ] || fail "no progress window"
settle
shot progress
[ -z "$(xdotool search --onlyvisible --name '^新規ｽｷｬﾝ$' 2>/dev/null)" ] ||
  fail "the scan ended before it could be stopped"
give_focus "$progress"
xdotool key Escape
# The scanner answers the stop between two of its pieces.
wait_closed 新規スキャン
settle
[ -z "$(xdotool search --onlyvisible --name '^新規ｽｷｬﾝ$' 2>/dev/null)" ] ||
  fail "the stopped scan went on to its form"
[ "$(xdotool getwindowname "$win")" = "Varnelquist" ] || fail "the stopped scan made a drawing"

# ---- 3. the scanner is chosen from the ones found ------------------------------------------
configure test
new_scan menu_select 3
form_shown 'スキャナ指定' select_form
xdotool key Return
settle

# ---- 4. a page from the scanner becomes a drawing ---------------------------------------
new_scan menu 2
form_shown '新規ｽｷｬﾝ' newscan_form
xdotool key Return
form_shown '新規作成' newdoc_form
xdotool key Return
wait_title "Varnelquist - [Varnquis1*]" || fail "no drawing after the scan (title '$title')"
settle
shot scanned
eval "$(xdotool getwindowgeometry --shell "$win")"
area="$((WIDTH - 40))x$((HEIGHT - 200))+$((X + 20))+$((Y + 150))"
ink="$(dark scanned "$area")"
# Half of the grid is black.
total=$(((WIDTH - 40) * (HEIGHT - 200)))
[ "$ink" -gt $((total * 3 / 10)) ] && [ "$ink" -lt $((total * 7 / 10)) ] ||
  fail "the scanned grid is not in the window ($ink of $total dark)"

# ---- 5. a scanner failing while it sends the page ------------------------------------------
status=SANE_STATUS_IO_ERROR configure test
new_scan menu_failing 6
box="$(msgbox)"
[ -n "$box" ] || fail "no message for the failing scanner"
shot failure
answer Return
settle
[ "$(xdotool getwindowname "$win")" = "Varnelquist - [Varnquis1*]" ] || fail "the open drawing changed"
shot after_failure
cmp -s <(convert "$work/scanned.png" -crop "$area" rgb:-) \
  <(convert "$work/after_failure.png" -crop "$area" rgb:-) ||
  fail "the open drawing looks different after the failed scan"

# The scanned drawing is marked changed (the star) and leaving asks about it: いいえ (No).
give_focus "$win"
menu alt+f Up Return
settle
answer alt+n
stop
echo "ok"
