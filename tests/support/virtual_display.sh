# The window tests' screen: a virtual X display with a tray host, and the program's
# tray icon on it. Sourced by the tests, which give `work` (their folder), `pids`
# (what their cleanup kills) and `fail MESSAGE`, and source scripts/lib/common.sh.
# shellcheck shell=bash disable=SC2154

# Starts Xvfb on a free display number (1280x800); sets DISPLAY.
start_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  wait_for 10 xdotool getdisplaygeometry >/dev/null || fail "display $DISPLAY not reachable"
}

# Starts a display as above and trayer in a 160x40 strip at the top right.
start_virtual_display() {
  start_display
  trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 40 \
    >"$work/trayer.log" 2>&1 &
  pids+=($!)
  wait_for 10 xdotool search --classname trayer >/dev/null || fail "trayer did not start"
}

# tray_icon_shown MIN_WHITE: whether trayer's strip holds the icon, blue (0, 102, 204)
# with at least MIN_WHITE white pixels; keeps the strip's pixels for exit_from_tray.
tray_icon_shown() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop 160x40+1120+0 +repage txt:- >"$work/tray.txt"
  [ "$(grep -c '#0066CC' "$work/tray.txt")" -ge 20 ] && [ "$(grep -c '#FFFFFF' "$work/tray.txt")" -ge "$1" ]
}

# exit_from_tray PID SECONDS: right-clicks the icon's middle, takes the menu's last
# entry ("Exit Application") and fails unless the program PID ends within SECONDS
# with status 0.
exit_from_tray() {
  local program_pid=$1 icon_x icon_y status=0
  read -r icon_x icon_y <<<"$(awk -F'[,:]' '/#0066CC/ {x += $1; y += $2; n++} END {printf "%d %d", x / n, y / n}' "$work/tray.txt")"
  xdotool mousemove $((1120 + icon_x)) "$icon_y" click 3
  sleep 1
  xdotool key Up Return
  wait_or_kill "$2" "$program_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after Exit Application (137: it did not end)"
}
