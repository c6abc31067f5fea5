#!/usr/bin/env bash
# The Windows window as installed, under Wine on a virtual X display with a tray host (no
# window manager): this build's MSI installed silently, then the installed program: the
# login page at its size, the tray line on standard output, the tray icon in the tray,
# and "Exit Application" from the tray menu ending it with status 0. Its main view stays
# out of reach under Wine (its LogonUserW hands back a placeholder token whose groups
# cannot be read), so window_driver.exe, the same window with a logon check of its own,
# placed beside the installed program to run on the installed Qt, goes on from there: a
# wrong password refused, the main view with the stored database settings, Test
# Connection and Check all passing, and Run Once Now delivering from the loopback test MariaDB with its watermark saved. With
# MLV_SCREENSHOTS_DIR set, the pictures of the login page and of the main view go there
# (windows_login.png, windows_main.png).
# Arguments: the Windows build folder, window_driver.exe. Wine's
# settings come from the environment, but for the prefix, DISPLAY and the fonts: the
# shared prefix's desktop process, which keeps the tray icons, was started without a
# display, so this test makes a prefix of its own, where a crash ends the program
# rather than waiting in a dialog. Wine sees DejaVu Sans and Symbola's outline emoji
# alone: without Windows' fonts it takes the first font of a family for the dialog font
# (here a mathematical one, whose line height puts the text of every entry field out
# of sight), and the host's colour emoji font, bitmaps only, gets giant sizes there
# (rows screens high, windows too wide to draw).
# The test services' variables come from the environment.
set -euo pipefail
build=$1 driver=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/lib/common.sh"
. "$root/tests/support/virtual_display.sh"
: "${MLV_TEST_MYSQL_SOCKET:?run under scripts/test or with the env file of scripts/services}"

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
  local f
  for f in stdout.txt driver.txt receiver.txt; do
    [ -f "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }
  done
  exit 1
}

start_virtual_display

export WINEPREFIX=$work/wineprefix FONTCONFIG_FILE=$work/fonts.conf
mkdir -p "$work/fonts"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold}.ttf \
  /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf; do
  if [ -f "$font" ]; then ln -s "$font" "$work/fonts/"; fi
done
cat >"$FONTCONFIG_FILE" <<XML
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts</dir><cachedir>$work/fontconfig</cachedir></fontconfig>
XML
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
  fail "setting up the Wine prefix"
config=$work/config
# The service starts at the install, over %ProgramData%\MarlevoSync (C:\users\Public for
# Wine's services): loopback settings and continuous sync off there first, so it idles.
for folder in "$config" "$(winepath -u 'C:\ProgramData\MarlevoSync' 2>/dev/null)" \
  "$(winepath -u 'C:\users\Public\MarlevoSync' 2>/dev/null)"; do
  mkdir -p "$folder"
  cat >"$folder/installation.json" <<JSON
{"key_passphrase": "WINEWINDOWTEST01", "resolver_endpoints": ["127.0.0.1", "127.0.0.2", "127.0.0.3"],
 "resolution_host": "", "probe_url": "http://127.0.0.1:9/"}
JSON
  echo '{"auto_enabled": false, "interval_min": 5.0}' >"$folder/auto_config.json"
done
MLV_DIST_DIR=$work/dist "$root/scripts/package-windows" "$build" >/dev/null
wine msiexec /i "$(windows_path "$(echo "$work"/dist/*.msi)")" /qn >"$work/install.txt" 2>&1 ||
  fail "install: $(tr -d '\r' <"$work/install.txt")"
installed=$(winepath -u 'C:\Program Files\Marlevo Sync' 2>/dev/null)
program=$installed/marlevo-sync.exe protect=$installed/mlv-protect.exe
[ -f "$installed/marlevo-window.dll" ] || fail "the window's library was not installed"
cp "$driver" "$installed/"
driver=$installed/$(basename "$driver")

MARLEVO_CONFIG_DIR=$(windows_path "$config") wine "$program" >"$work/stdout.txt" 2>&1 &
program_pid=$!
pids+=("$program_pid")

window_id() { xdotool search --onlyvisible --name '^Marlevo HRMS Attendance Sync$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(window_id)" ]; }
wait_for 240 window_shown || fail "the window did not appear"
window=$(window_id)
size() { xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH|^HEIGHT/ {printf "%s ", $2}'; }
[ "$(size)" = "350 320 " ] || fail "login page size is $(size)"
if [ -n "${MLV_SCREENSHOTS_DIR:-}" ]; then
  sleep 1
  import -window "$window" "$MLV_SCREENSHOTS_DIR/windows_login.png"
fi
wait_for 10 grep -q "Tray support available." "$work/stdout.txt" || fail "no tray support line on standard output"

# Wine draws the icon smaller: fewer white pixels.
wait_for 30 tray_icon_shown 4 || fail "no tray icon in the tray strip"
exit_from_tray "$program_pid" 20

table=wine_window_punches_$$
mariadb --no-defaults --socket="$MLV_TEST_MYSQL_SOCKET" -uroot "$MLV_TEST_MYSQL_DATABASE" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (Id INT PRIMARY KEY, UserId VARCHAR(16), LogTime DATETIME);
INSERT INTO $table VALUES (1, 'E0001', '2024-05-01 08:01:00'), (2, 'E0002', '2024-05-01 08:02:00'),
  (3, 'E0003', '2024-05-01 08:03:00');
SQL
drop_table() {
  mariadb --no-defaults --socket="$MLV_TEST_MYSQL_SOCKET" -uroot "$MLV_TEST_MYSQL_DATABASE" \
    -e "DROP TABLE IF EXISTS $table" || true
}
trap 'drop_table; cleanup' EXIT
port=$(free_port)
/usr/bin/python3 "$root/scripts/demo-receiver" "$port" >"$work/receiver.txt" 2>&1 &
pids+=($!)
cat >"$config/installation.json" <<JSON
{"key_passphrase": "WINEWINDOWTEST01", "resolver_endpoints": ["127.0.0.1", "127.0.0.2", "127.0.0.3"],
 "resolution_host": "localhost", "probe_url": "http://127.0.0.1:$port/generate_204", "db_connect_timeout": 10}
JSON
protect() { printf '%s\n' "$1" | MARLEVO_CONFIG_DIR=$(windows_path "$config") wine "$protect" | tr -d '\r'; }
user=$(protect "$MLV_TEST_MYSQL_USER")
password=$(protect "$MLV_TEST_MYSQL_PASSWORD")
if [ -z "$user" ] || [ -z "$password" ]; then fail "protecting the credentials"; fi
cat >"$config/db_config.json" <<JSON
{"db_type": "MySQL", "host": "127.0.0.1", "port": $MLV_TEST_MYSQL_PORT, "user": "$user",
 "password": "$password", "database": "$MLV_TEST_MYSQL_DATABASE", "driver": ""}
JSON
cat >"$config/api_config.json" <<JSON
[{"url": "http://127.0.0.1:$port/bulk", "method": "POST", "content_type": "application/json", "timeout": 10,
  "batch_mode": "array", "array_field": "punches_data", "published": "Yes", "headers": "", "table_name": "$table",
  "custom_sql": "", "limit": 500, "field_mapping": {"code": "UserId", "id": "Id"}, "interval_time": 1,
  "last_run_filters": {"Id": ""}, "_id": "55555555-5555-4555-8555-555555555555"}]
JSON
MARLEVO_CONFIG_DIR=$(windows_path "$config") wine "$driver" wine-admin Wine-Window-Test-1 \
  "$(windows_path "$work/windows_main.png")" 2>/dev/null | tr -d '\r' >"$work/driver.txt" ||
  fail "the window driver failed"
grep -qx "wrong password: Invalid credentials" "$work/driver.txt" || fail "a wrong password was not refused"
grep -qx "database: MySQL 127.0.0.1 $MLV_TEST_MYSQL_PORT" "$work/driver.txt" ||
  fail "the main view does not show the stored database settings"
grep -qx "interval: 5.0" "$work/driver.txt" || fail "the main view does not show the stored interval"
grep -qx "dialog info: Success: ✅ MySQL Connection Successful!" "$work/driver.txt" || fail "Test Connection failed"
grep -q "^dialog info: Check all: " "$work/driver.txt" || fail "Check all failed"
[ "$(grep -c "3 punch(es)" "$work/receiver.txt")" -eq 1 ] || fail "Run Once Now did not deliver the rows once"
grep -q '"Id": "3"' "$config/api_config.json" || fail "the watermark was not saved"
if [ -n "${MLV_SCREENSHOTS_DIR:-}" ]; then cp "$work/windows_main.png" "$MLV_SCREENSHOTS_DIR/windows_main.png"; fi
echo "window under Wine passed"
