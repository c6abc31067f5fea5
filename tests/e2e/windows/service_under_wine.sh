#!/usr/bin/env bash
# marlevo-sync.exe --service under Wine's service manager: registered with sc, started
# with continuous sync off it stays up and idle, picks the switch up from
# auto_config.json, delivers to a local receiver from the loopback test MariaDB, and
# `net stop` ends it promptly with the watermark saved; meanwhile another start on the
# folder names the service as the one that syncs. The folder is
# %ProgramData%\MarlevoSync as the service sees it, as for an installed program: Wine's
# service manager gives its services C:\users\Public for %ProgramData% where other
# programs get C:\ProgramData, so both are made ready and the service's start tells.
# Arguments: the Windows program, the Windows mlv-protect.
# Wine's settings (WINEPREFIX, ...) and the test services' variables come from the
# environment.
set -euo pipefail
program=$1 protect=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/lib/common.sh"
: "${MLV_TEST_MYSQL_SOCKET:?run under scripts/test or with the env file of scripts/services}"

work=$(mktemp -d /tmp/mlv-wine-service.XXXXXX)
candidates=()
for folder in 'C:\ProgramData\MarlevoSync' 'C:\users\Public\MarlevoSync'; do
  candidates+=("$(winepath -u "$folder" 2>/dev/null)")
done
config=
receiver_pid=
holder_pid=
remove_service() {
  wine net stop MarlevoSync >/dev/null 2>&1 || true
  wine sc delete MarlevoSync >/dev/null 2>&1 || true
}
cleanup() {
  remove_service
  for pid in "$receiver_pid" "$holder_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$work" "${candidates[@]}"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for f in "${candidates[@]/%//sync.log}" "$work"/receiver.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }
  done
  exit 1
}

remove_service
rm -rf "${candidates[@]}"

table=wine_service_punches_$$
mariadb --no-defaults --socket="$MLV_TEST_MYSQL_SOCKET" -uroot "$MLV_TEST_MYSQL_DATABASE" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (Id INT PRIMARY KEY, UserId VARCHAR(16), LogTime DATETIME);
INSERT INTO $table VALUES (1, 'E0001', '2024-05-01 08:01:00'), (2, 'E0002', '2024-05-01 08:02:00'),
  (3, 'E0003', '2024-05-01 08:03:00');
SQL

port=$(free_port)
/usr/bin/python3 "$root/scripts/demo-receiver" "$port" >"$work/receiver.txt" 2>&1 &
receiver_pid=$!

# The loopback probe endpoints are in place before the service first starts.
for folder in "${candidates[@]}"; do
  mkdir -p "$folder"
  cat >"$folder/installation.json" <<JSON
{"key_passphrase": "WINESERVICEPASSPHRASE", "resolver_endpoints": ["127.0.0.1", "127.0.0.2", "127.0.0.3"],
 "resolution_host": "localhost", "probe_url": "http://127.0.0.1:$port/generate_204", "db_connect_timeout": 10}
JSON
  echo '{"auto_enabled": false, "interval_min": 5.0}' >"$folder/auto_config.json"
done

# Wine ends the services once no program of the user runs: one runs meanwhile.
wine ping -n 900 127.0.0.1 >/dev/null 2>&1 &
holder_pid=$!
# Installed outside a build tree, so that the folder is the %ProgramData% one.
mkdir -p "$work/installed"
cp "$program" "$work/installed/marlevo-sync.exe"
wine sc create MarlevoSync binPath= "$(windows_path "$work/installed/marlevo-sync.exe") --service" \
  >/dev/null 2>&1 || fail "sc create"
wine net start MarlevoSync >"$work/start.txt" 2>&1 || fail "net start: $(tr -d '\r' <"$work/start.txt")"

# Switched off: up and idle, nothing sent, until the switch turns on.
started_in() { for folder in "${candidates[@]}"; do
  if grep -qs "Service MarlevoSync started." "$folder/sync.log"; then config=$folder; return 0; fi
done; return 1; }
wait_for 60 started_in || fail "the service did not start"
config_windows=$(winepath -w "$config" 2>/dev/null)
protect() { printf '%s\n' "$1" | MARLEVO_CONFIG_DIR=$config_windows wine "$protect" | tr -d '\r'; }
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
  "last_run_filters": {"Id": ""}, "_id": "44444444-4444-4444-8444-444444444444"}]
JSON
sleep 5
if grep -q "punch(es)" "$work/receiver.txt"; then fail "rows were sent while auto sync was off"; fi
if grep -q "Service MarlevoSync stopped." "$config/sync.log"; then fail "the service ended while auto sync was off"; fi
echo '{"auto_enabled": true, "interval_min": 5.0}' >"$config/auto_config.json"
wait_for 180 grep -q "3 punch(es)" "$work/receiver.txt" || fail "the rows did not arrive"
wait_for 30 grep -q '"Id": "3"' "$config/api_config.json" || fail "the watermark was not saved"
# Another start on the folder names the service as the one that syncs.
if MARLEVO_CONFIG_DIR=$config_windows wine "$work/installed/marlevo-sync.exe" --once >"$work/once.txt" 2>&1; then
  fail "--once ran while the service syncs"
fi
grep -q "Sync is running in the MarlevoSync service (pid [0-9]*)." "$work/once.txt" ||
  fail "--once did not name the service: $(tr -d '\r' <"$work/once.txt")"

started=$SECONDS
wine net stop MarlevoSync >"$work/stop.txt" 2>&1 || fail "net stop: $(tr -d '\r' <"$work/stop.txt")"
took=$((SECONDS - started))
[ "$took" -le 20 ] || fail "net stop took $took s"
grep -q "Service MarlevoSync stopped." "$config/sync.log" || fail "the service did not note its stop"
grep -q '"Id": "3"' "$config/api_config.json" || fail "the watermark was lost at the stop"
[ "$(grep -c "punch(es)" "$work/receiver.txt")" -eq 1 ] || fail "rows were sent twice"
echo "service under Wine: passed (net stop took $took s)"
