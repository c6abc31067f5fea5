#!/usr/bin/env bash
# The Windows window under Wine on a virtual X display with a tray host (no window
# manager): the login page at its size, the tray line on standard output, the tray
# icon in the tray, and "Exit Application" from the tray menu ending the program with
# status 0. The main view stays out of reach under Wine: its LogonUserW hands back a
# placeholder token whose groups cannot be read.
# Arguments: the Windows program. Wine's settings come from the environment, but for
# the prefix and DISPLAY: the shared prefix's desktop process, which keeps the tray
# icons, was started without a display, so this test makes a prefix of its own.
set -euo pipefail
program=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/lib/common.sh"

work=$(mktemp -d /tmp/mlv-wine-window.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  WINEPREFIX=$work/wineprefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/stdout.txt" ] && { echo "--- program output" >&2; cat "$work/stdout.txt" >&2; }
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
wait_for 10 xdotool getdisplaygeometry >/dev/null || fail "display $DISPLAY not reachable"
trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 40 \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname trayer >/dev/null || fail "trayer did not start"

export WINEPREFIX=$work/wineprefix
config=$work/config
mkdir -p "$config"
cat >"$config/installation.json" <<JSON
{"key_passphrase": "WINEWINDOWTEST01", "resolver_endpoints": ["127.0.0.1", "127.0.0.2", "127.0.0.3"],
 "resolution_host": "", "probe_url": "http://127.0.0.1:9/"}
JSON
echo '{"auto_enabled": false, "interval_min": 5.0}' >"$config/auto_config.json"

MARLEVO_CONFIG_DIR=$(windows_path "$config") wine "$program" >"$work/stdout.txt" 2>&1 &
program_pid=$!
pids+=("$program_pid")

window_id() { xdotool search --onlyvisible --name '^Marlevo HRMS Attendance Sync$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(window_id)" ]; }
wait_for 240 window_shown || fail "the window did not appear"
window=$(window_id)
size() { xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH|^HEIGHT/ {printf "%s ", $2}'; }
[ "$(size)" = "350 320 " ] || fail "login page size is $(size)"
wait_for 10 grep -q "Tray support available." "$work/stdout.txt" || fail "no tray support line on standard output"

# The tray icon: blue (0, 102, 204) with white in trayer's strip at the top right.
tray_pixels() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop 160x40+1120+0 +repage txt:- >"$work/tray.txt"
  [ "$(grep -c '#0066CC' "$work/tray.txt")" -ge 20 ] && [ "$(grep -c '#FFFFFF' "$work/tray.txt")" -ge 4 ]
}
wait_for 30 tray_pixels || fail "no tray icon in the tray strip"

# Right-click the icon's middle, then the menu's last entry, "Exit Application".
read -r icon_x icon_y <<<"$(awk -F'[,:]' '/#0066CC/ {x += $1; y += $2; n++} END {printf "%d %d", x / n, y / n}' "$work/tray.txt")"
xdotool mousemove $((1120 + icon_x)) "$icon_y" click 3
sleep 1
xdotool key Up Return
( sleep 20; kill -9 "$program_pid" 2>/dev/null ) &
watchdog=$!
status=0
wait "$program_pid" || status=$?
kill "$watchdog" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "exit status $status after Exit Application (137: it did not end)"
echo "window under Wine passed"
