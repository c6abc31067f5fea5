#!/usr/bin/env bash
# marlevo-sync.exe --background under Wine against the loopback test MariaDB and a
# local receiver: stored files shared with the Linux build (key.dat written by one
# build and read by the other), CR LF files written back, Ctrl+C and taskkill (without
# /F) ending it with status 0, and the %ProgramData% default for an installed program.
# Arguments: the Windows program, the Windows mlv-protect, the Linux mlv-protect.
# Wine's settings come from the environment, but for the prefix and DISPLAY: taskkill
# closes a program's windows, and background mode's window (never shown) needs a
# display, which the shared prefix's desktop was started without; so the test has a
# prefix of its own, on a virtual display. The test services' variables come from the
# environment.
set -euo pipefail
program=$1 protect_windows=$2 protect_linux=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/lib/common.sh"
. "$root/tests/support/virtual_display.sh"
: "${MLV_TEST_MYSQL_SOCKET:?run under scripts/test or with the env file of scripts/services}"

work=$(mktemp -d /tmp/mlv-wine-e2e.XXXXXX)
pids=()
program_pid=
cleanup() {
  local pid
  for pid in "$program_pid" "${pids[@]}"; do
    if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  done
  wait 2>/dev/null || true
  WINEPREFIX=$work/wineprefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for f in "$work"/config/sync.log "$work"/stdout.txt "$work"/receiver.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }
  done
  exit 1
}
# Whether a line break of the file lacks its CR (a JSON file's last line has no break).
has_bare_lf() { [ "$(tr -cd '\n' <"$1" | wc -c)" != "$(grep -c $'\r$' "$1")" ]; }

table=wine_punches_$$
mariadb --no-defaults --socket="$MLV_TEST_MYSQL_SOCKET" -uroot "$MLV_TEST_MYSQL_DATABASE" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (Id INT PRIMARY KEY, UserId VARCHAR(16), LogTime DATETIME);
INSERT INTO $table VALUES (1, 'E0001', '2024-05-01 08:01:00'), (2, 'E0002', '2024-05-01 08:02:00'),
  (3, 'E0003', '2024-05-01 08:03:00');
SQL

port=$(free_port)
/usr/bin/python3 "$root/scripts/demo-receiver" "$port" >"$work/receiver.txt" 2>&1 &
pids+=($!)

start_display
export WINEPREFIX=$work/wineprefix
# The prefix's own processes (its desktop among them) keep no output of the test's open.
wine cmd /c exit </dev/null >/dev/null 2>&1 || fail "setting up the Wine prefix"

config=$work/config
mkdir -p "$config"
cat >"$config/installation.json" <<JSON
{"key_passphrase": "WINEE2EPASSPHRASE", "resolver_endpoints": ["127.0.0.1", "127.0.0.2", "127.0.0.3"],
 "resolution_host": "localhost", "probe_url": "http://127.0.0.1:$port/generate_204", "db_connect_timeout": 10}
JSON
# The Windows tool makes key.dat; the Linux one protects the password with it.
user=$(printf '%s\n' "$MLV_TEST_MYSQL_USER" | MARLEVO_CONFIG_DIR=$(windows_path "$config") wine "$protect_windows" | tr -d '\r')
password=$(printf '%s\n' "$MLV_TEST_MYSQL_PASSWORD" | MARLEVO_CONFIG_DIR=$config "$protect_linux")
if [ -z "$user" ] || [ -z "$password" ]; then fail "protecting the credentials"; fi
cat >"$config/db_config.json" <<JSON
{"db_type": "MySQL", "host": "127.0.0.1", "port": $MLV_TEST_MYSQL_PORT, "user": "$user",
 "password": "$password", "database": "$MLV_TEST_MYSQL_DATABASE", "driver": ""}
JSON
cat >"$config/api_config.json" <<JSON
[{"url": "http://127.0.0.1:$port/bulk", "method": "POST", "content_type": "application/json", "timeout": 10,
  "batch_mode": "array", "array_field": "punches_data", "published": "Yes", "headers": "", "table_name": "$table",
  "custom_sql": "", "limit": 500, "field_mapping": {"code": "UserId", "id": "Id"}, "interval_time": 1,
  "last_run_filters": {"Id": ""}, "_id": "33333333-3333-4333-8333-333333333333", "kept": "unknown key"}]
JSON
echo '{"auto_enabled": true, "interval_min": 5.0}' >"$config/auto_config.json"

# A name of this run's own keeps taskkill to this program.
name=marlevo-sync-wine$$.exe
mkdir -p "$work/bin"
cp "$program" "$work/bin/$name"
start_background() {
  # Emptied before the start, so that no wait reads the last start's output.
  : >"$work/stdout.txt"
  MARLEVO_CONFIG_DIR=$(windows_path "$config") wine "$work/bin/$name" --background >>"$work/stdout.txt" 2>&1 &
  program_pid=$!
}
expected=$'Marlevo HRMS Attendance Sync started in background mode (Auto Sync).\r\nAuto sync is running in background. Press Ctrl+C to stop.\r\n'
# stop_background HOW: ends the program with HOW; it must end within 30 s with status 0,
# having said no more than at its start.
stop_background() {
  "$@"
  local status=0
  wait_or_kill 30 "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "$* ended it with status $status (137: it did not end)"
  [ "$(cat "$work/stdout.txt"; echo x)" = "${expected}x" ] || fail "unexpected output: $(od -c "$work/stdout.txt" | head)"
}
# Wine hands SIGINT to the console control handler of a console program only: the
# window build's program is a GUI one, which gets a console from the one it is started
# in on Windows and none under Wine.
pe_header=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
subsystem=$(od -An -tu2 -j$((pe_header + 92)) -N2 "$program" | tr -d ' ')

start_background
wait_for 180 grep -q "3 punch(es)" "$work/receiver.txt" || fail "the rows did not arrive"
wait_for 30 grep -q '"Id": "3"' "$config/api_config.json" || fail "the watermark was not saved"

# Saved by the Windows program: CR LF line ends, unknown keys kept; readable by both.
grep -q $'\r$' "$config/api_config.json" || fail "api_config.json without CR LF"
if has_bare_lf "$config/api_config.json"; then fail "api_config.json with a bare LF"; fi
grep -q '"kept": "unknown key"' "$config/api_config.json" || fail "an unknown key was dropped"
grep -q $'\r$' "$config/sync.log" || fail "sync.log without CR LF"
if has_bare_lf "$config/sync.log"; then fail "sync.log with a bare LF"; fi

if [ "$subsystem" = 3 ]; then
  stop_background kill -INT "$program_pid"
  start_background
fi
wait_for 60 grep -q "Press Ctrl+C to stop." "$work/stdout.txt" || fail "background mode did not say it runs"
stop_background wine taskkill /im "$name"

# Outside a build tree and without MARLEVO_CONFIG_DIR the folder is %ProgramData%\MarlevoSync.
installed=$work/installed
mkdir -p "$installed"
cp "$program" "$installed/marlevo-sync.exe"
# Wine sets %ProgramData% from its registry whatever the environment holds: cmd sets it.
out=$(wine cmd /c "set ProgramData=$(windows_path "$work/programdata")&& $(windows_path "$installed/marlevo-sync.exe") --background" |
  tr -d '\r')
[ "$out" = "Auto sync disabled. Exiting background mode." ] || fail "unexpected output: $out"
[ -d "$work/programdata/MarlevoSync" ] || fail "%ProgramData%\\MarlevoSync was not created"
echo "background mode under Wine: passed"
