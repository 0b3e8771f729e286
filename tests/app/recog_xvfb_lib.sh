# What the recognition tool's tests under Xvfb share, sourced after xvfb_lib.sh: grey-level
# counts and boxes of screenshot regions, clicks, the tool's button, and waiting for a
# dialog by its title.

# Pixels darker than a grey level (10 %: black only, not the red paper outline nor the
# selection colour; 80 %: also texts, which show in their layer's grey) in a region
# WxH+X+Y of a screenshot: their count, and their box "W H X Y" in screen pixels.
count_below() {
  convert "$work/$2.png" -crop "$3" +repage -colorspace gray -threshold "$1" -negate \
    -format "%[fx:round(mean*w*h)]" info:
}
box_below() {
  local box ox oy
  box="$(convert "$work/$2.png" -crop "$3" +repage -colorspace gray -threshold "$1" -negate \
    -format "%@" info:)"
  ox="$(echo "$3" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\1/')"
  oy="$(echo "$3" | sed -E 's/^[0-9]+x[0-9]+\+([0-9]+)\+([0-9]+)$/\2/')"
  echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' |
    awk -v ox="$ox" -v oy="$oy" '{ print $1, $2, $3 + ox, $4 + oy }'
}
black() { count_below 10% "$@"; }
ink() { count_below 80% "$@"; }
click_at() {
  xdotool mousemove "$1" "$2"
  settle
  xdotool click 1
  settle
}

# The view's region in the screenshot $1 of the main window (X, Y, WIDTH, HEIGHT set).
view_region() {
  local vl
  vl="$(view_left "$1")"; vl="${vl:-0}"
  echo "$((WIDTH - vl - 20))x$((HEIGHT - 190))+$((X + vl + 10))+$((Y + 150))"
}

# Starts the recognition tool from its button in the screenshot $1: the third row of
# toolbars holds the 計測 and 変換 bars; the tool's picture, the last of the 変換 bar, is
# the row's rightmost coloured one (some pictures are grey only).
click_recognition_tool() {
  local row centres pics
  row="${WIDTH}x24+${X}+$((Y + 114))"
  centres="$(convert "$work/$1.png" -crop "$row" +repage -colorspace HSL -channel G -separate \
    +channel -threshold 35% -scale "${WIDTH}x1!" -threshold 0 txt:- |
    awk -F'[,: ]+' -v ox="$X" '/#FFFFFF|gray\(255\)|white/ && $1 ~ /^[0-9]+$/ {
        x = $1; if (n == 0 || x > last + 6) { n++; s[n] = x } e[n] = x; last = x }
      END { for (i = 1; i <= n; i++) printf "%d ", ox + (s[i] + e[i]) / 2 }')"
  read -r -a pics <<<"$centres"
  [ "${#pics[@]}" -ge 3 ] || fail "the 変換 bar's pictures not found (${centres:-none})"
  click_at "${pics[${#pics[@]} - 1]}" $((Y + 126))
}

# Frames a region "W H X Y" with the tool: the base line from left to right under it, the
# height above it, each $2 pixels away.
frame_with_tool() {
  local w h x y m
  read -r w h x y <<<"$1"
  m="${2:-12}"
  click_at $((x - m)) $((y + h + m))
  click_at $((x + w + m)) $((y + h + m))
  xdotool mousemove $((x + w + m)) $((y - m))
  settle
  xdotool click 1
}

# The window of a title once it shows, or nothing; and waiting till it goes. The windows
# waited for here open when a recognition run ends, and a run over a whole block reads it
# on the user-interface thread: on a machine with every core busy that took over a minute.
wait_window() { dialog "$1" 300; }
wait_gone() { poll_until "$wait_default" no_window "$1"; }
# Waits till the window $2 of the title $1 goes, though the next one of that title (the
# next character asked about) may already show.
wait_window_gone() { poll_until "$wait_default" window_left "$1" "$2"; }

# Answers every "文字単位認識" of the trainable recogniser (each character it asks about)
# with the character $1 and 了解, until "文字認識イメージ" shows; the number answered is in
# $confirmed.
confirm_characters() {
  local d
  confirmed=0
  for _ in $(seq 1200); do
    [ -n "$(xdotool search --onlyvisible --name '^文字認識イメージ$' 2>/dev/null)" ] && return 0
    d="$(xdotool search --onlyvisible --name '^文字単位認識$' 2>/dev/null | head -1)"
    if [ -z "$d" ]; then
      command sleep 0.1
      continue
    fi
    give_focus "$d" "文字(S)"
    xdotool key ctrl+a
    type_text "$1"
    xdotool key alt+o
    wait_window_gone 文字単位認識 "$d" || { shot stuck; fail "了解 did not close 文字単位認識"; }
    confirmed=$((confirmed + 1))
  done
}

# Waits for "文字認識イメージ" (its window in $dlg), takes the screenshot "review" and
# checks that the pictures of the area, which fill the top 1/$1 of the dialog, show ink.
open_review() {
  dlg="$(wait_window 文字認識イメージ)"
  [ -n "$dlg" ] || { shot nodialog; fail "文字認識イメージ did not open"; }
  settle
  shot review
  eval "$(xdotool getwindowgeometry --shell "$dlg" | sed 's/^/D_/')"
  local region pic_ink
  region="$((D_WIDTH - 20))x$((D_HEIGHT / $1))+$((D_X + 10))+$((D_Y + 10))"
  pic_ink="$(dark review "$region")"
  [ "${pic_ink:-0}" -gt 200 ] || fail "the review shows no picture of the area ($pic_ink)"
}
