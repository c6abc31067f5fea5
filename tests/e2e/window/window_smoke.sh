#!/usr/bin/env bash
# Smoke test of the interactive window: the built program on a virtual X display
# with a tray host (no window manager, so "maximised" stays at 1050 by 700); a wrong
# and then a right password on the login page (PAM through pam_wrapper and
# pam_matrix); the main view; the tray icon's picture; and "Exit Application" from
# the tray menu ending the process with status 0.
# Usage: window_smoke.sh PROGRAM PAM_WRAPPER_LIBRARY PAM_MATRIX_MODULE
set -euo pipefail
program=$1 pam_wrapper=$2 pam_matrix=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/lib/common.sh"
. "$root/tests/support/virtual_display.sh"

work=$(mktemp -d /tmp/mlv-window-smoke.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/program.out" ]; then echo "--- program output" >&2; cat "$work/program.out" >&2; fi
  exit 1
}
# A display of our own; Xvfb picks a free number and tells it.
start_virtual_display

# The configuration folder: loopback probes only, the PAM service below, and the
# test user's own primary group as administrators group.
user=$(id -un)
config=$work/config
mkdir -p "$config" "$work/pam.d" "$work/xdg"
cat >"$config/installation.json" <<JSON
{"key_passphrase": "WINDOWSMOKETEST01",
 "resolver_endpoints": ["127.0.0.1", "127.0.0.2", "127.0.0.3"],
 "resolution_host": "", "probe_url": "http://127.0.0.1:9/",
 "pam_service": "mlv-window-smoke", "admin_group": "$(id -gn)"}
JSON
password='Smoke pass;{1}'
printf '%s:%s:mlv-window-smoke\n' "$user" "$password" >"$work/passdb"
: >"$work/passdb-other"
printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
  "$pam_matrix" "$work/passdb" "$pam_matrix" "$work/passdb" >"$work/pam.d/mlv-window-smoke"
printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
  "$pam_matrix" "$work/passdb-other" "$pam_matrix" "$work/passdb-other" >"$work/pam.d/other"

env MARLEVO_CONFIG_DIR="$config" XDG_CONFIG_HOME="$work/xdg" QT_QPA_PLATFORM=xcb \
  LOGNAME="$user" USER="$user" \
  LD_PRELOAD="$pam_wrapper" PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$work/pam.d" \
  "$program" >"$work/program.out" 2>&1 &
program_pid=$!
pids+=("$program_pid")

window_id() { xdotool search --onlyvisible --name '^Marlevo HRMS Attendance Sync$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(window_id)" ]; }
wait_for 20 window_shown || fail "the window did not appear"
window=$(window_id)
size() { xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH|^HEIGHT/ {printf "%s ", $2}'; }
[ "$(size)" = "350 320 " ] || fail "login page size is $(size)"
grep -qx "Tray support available." "$work/program.out" || fail "no tray support line on standard output"

# The user name is prefilled; Tab moves to the password.
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key Tab
xdotool type --delay 20 'not the password'
xdotool key Return
wait_for 10 grep -q '^\[AUTH ERROR\]' "$work/program.out" || fail "a wrong password gave no [AUTH ERROR] line"
[ "$(size)" = "350 320 " ] || fail "a wrong password left the login page ($(size))"

xdotool key ctrl+a
xdotool type --delay 20 "$password"
xdotool key Return
main_view() { read -r w h <<<"$(size)"; [ "$w" -ge 1050 ] && [ "$h" -ge 700 ]; }
wait_for 10 main_view || fail "the main view did not open ($(size))"
# The main view is drawn: the status pane's white box runs across the window's foot.
import -window root "$work/main.png" 2>/dev/null
white=$(convert "$work/main.png" -crop 900x60+50+620 +repage txt:- | grep -c '#FFFFFF')
[ "$white" -ge 50000 ] || fail "no status pane at the window's foot ($white white pixels)"

wait_for 15 tray_icon_shown 20 || fail "no tray icon in the tray strip"
exit_from_tray "$program_pid" 10
echo "window smoke test passed"
