# shellcheck shell=bash
# Shared shell helpers for the scripts; source it.

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

stop_pid() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

# start_mariadb DIR PORT: a private server on 127.0.0.1:PORT with its datadir and
# socket in DIR; pid in DIR/mariadb.pid. Root logs in through DIR/mariadb.sock.
# Packets up to 64 MB let the tests store and read rows with values of many megabytes.
start_mariadb() {
  local dir=$1 port=$2
  local datadir=$dir/mariadb-data socket=$dir/mariadb.sock
  rm -rf "$datadir"
  mariadb-install-db --no-defaults --datadir="$datadir" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/mariadb-install.log" 2>&1
  mariadbd --no-defaults --datadir="$datadir" --socket="$socket" --port="$port" \
    --bind-address=127.0.0.1 --user="$(id -un)" --pid-file="$dir/mariadbd.pid.own" \
    --skip-log-bin --innodb-buffer-pool-size=64M --max-connections=500 \
    --max-allowed-packet=64M \
    >"$dir/mariadb.log" 2>&1 &
  echo $! >"$dir/mariadb.pid"
  for _ in $(seq 1 150); do
    if mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "MariaDB did not start; see $dir/mariadb.log" >&2
  tail -20 "$dir/mariadb.log" >&2 || true
  return 1
}

# wait_http URL: true once URL answers.
wait_http() {
  local url=$1
  for _ in $(seq 1 100); do
    if /usr/bin/python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" "$url" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds, or fails after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}

# wait_or_kill SECONDS PID: waits for the shell's child PID to end, killing it after
# SECONDS; returns its status (137 when killed). The watchdog keeps neither the
# caller's exit trap nor its output open, so nothing waits for its sleep.
wait_or_kill() {
  local status=0 watchdog
  ( trap - EXIT; sleep "$1"; kill -9 "$2" 2>/dev/null ) </dev/null >/dev/null 2>&1 &
  watchdog=$!
  wait "$2" || status=$?
  kill "$watchdog" 2>/dev/null || true
  return $status
}

# The Wine path of a host path (drive Z: is the host's root).
windows_path() { echo "Z:${1//\//\\}"; }
