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
. "$root/tests/support/virtual_display.sh"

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

start_virtual_display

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

# Wine draws the icon smaller: fewer white pixels.
wait_for 30 tray_icon_shown 4 || fail "no tray icon in the tray strip"
exit_from_tray "$program_pid" 20
echo "window under Wine passed"
