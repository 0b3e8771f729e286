# What the tests of the program's starts under Xvfb share, sourced after xvfb_lib.sh: the
# settings folder, small sheets, the main window's title and a second start of the program.
settings="$XDG_CONFIG_HOME/varnelquist"
sheet() {  # name, x of a filled block
  convert -size 800x600 xc:white -fill black -draw "rectangle $2,200 $(($2 + 150)),350" \
    -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/$1" ||
    fail "cannot make $1"
}
title() { xdotool getwindowname "$win"; }
wait_title() { poll_until "$wait_default" title_is "$1" || fail "title '$title', expected '$1'"; }
# The second start: hands its files over and must end, with status 0.
second_start() {
  timeout 30 "$prog" "$@" >"$work/second.log" 2>&1
  local rc=$?
  [ "$rc" = 0 ] || fail "the second start ended with $rc"
}
quit() {
  give_focus "$win"
  menu alt+f Up Return
}
