# What the window tests of zooming and window operations share (zoomresize_xvfb_test.sh,
# windowsoak_xvfb_test.sh), sourced after xvfb_lib.sh with tests_view in $tests_view: the
# three drawings and the look of an open window menu.

# Writes a3.rvx (A3 landscape), a4.rvx (A4 upright) and scan.tif (a scanned sheet) into $work.
make_drawings() {
  VQ_ZOOM_SHEETS="$work" "$tests_view" --gtest_filter='ZoomSheets.*' >"$work/sheets.log" 2>&1 ||
    fail "cannot write the drawings"
  convert -size 2400x1600 xc:white -fill black -draw "rectangle 400,300 599,449" \
    -monochrome -density 200 -units PixelsPerInch -compress Group4 "$work/scan.tif" ||
    fail "cannot make the scan"
}

# The active window's title bar and the menus' chosen item: the style's highlight.
active_rule="r<30 g>45 b>70"
# The window menu open and drawn: a window of the program's over the main window, its first
# item in the highlight. A menu window mapped but left undrawn by a busy program does not
# count.
menu_drawn() {
  local w g
  w="$(xdotool search --onlyvisible --pid "$app_pid" --name '^Varnelquist$' 2>/dev/null |
    grep -vx "$win" | head -n 1)"
  [ -n "$w" ] || return 1
  g="$(xdotool getwindowgeometry --shell "$w" 2>/dev/null |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END { print w "x" h "+" x "+" y }')"
  import -window root "$work/menu.png" 2>/dev/null || return 1
  [ "$(count_colour menu "$g" "$active_rule")" -gt 200 ]
}
# Alt+W opens the window menu within a second, which Escape closes again; $1 says when.
menu_opens() {
  xdotool key alt+w
  poll_until 1 menu_drawn || { shot no_menu; fail "no menu within a second $1"; }
  menu Escape
  settle
}
