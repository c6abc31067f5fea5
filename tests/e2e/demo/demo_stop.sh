#!/usr/bin/env bash
# scripts/demo, running headless, sent SIGTERM or SIGINT to its own process only (as
# `kill PID` or a service manager does, unlike Ctrl+C, which reaches the whole process
# group) stops everything it started: MariaDB, the HR stand-in, the punch inserter
# and the program.
# Usage: demo_stop.sh SOURCE_ROOT BUILD_DIR
set -euo pipefail
root=$1 build=$2

work=$(mktemp -d /tmp/mlv-demo-stop.XXXXXX)
started=()
# After a failure: the demo first gets the chance to stop its own, then what is left goes.
cleanup() {
  local pid
  for pid in "${started[@]}"; do running "$pid" && kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait_for 10 ended "$pid" || kill -9 "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/demo.out" ]; then echo "--- demo output" >&2; cat "$work/demo.out" >&2; fi
  exit 1
}
# wait_for SECONDS COMMAND...: true once COMMAND succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# descendants PID: every process under PID, children before grandchildren.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}
# A process that ended and waits only to be reaped counts as gone.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
}
ended() { ! running "$1"; }
program_name() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null || true; }
# The demo prints its last line just before it starts the program: list only once it runs.
program_started() {
  local pid
  for pid in $(descendants "$1"); do [[ $(program_name "$pid") == *marlevo-sync* ]] && return 0; done
  return 1
}

unset DISPLAY WAYLAND_DISPLAY
for signal in TERM INT; do
  state=$work/state-$signal
  # Started from a shell without job control, the script would begin with SIGINT
  # ignored (and a shell cannot trap a signal ignored at its start): give it the
  # default disposition, as a terminal or a service manager does.
  DEMO_BUILD=$build DEMO_STATE=$state /usr/bin/python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$root/scripts/demo" >"$work/demo.out" 2>&1 &
  demo=$!
  started=("$demo")
  wait_for 120 grep -q "running headless" "$work/demo.out" || fail "the demo did not start"
  wait_for 10 test -s "$state/mariadb.pid" || fail "no MariaDB pid file"
  wait_for 10 program_started "$demo" || fail "SIG$signal: the demo did not start the program"

  mapfile -t children < <(descendants "$demo"; cat "$state/mariadb.pid")
  started+=("${children[@]}")
  names=$(for pid in "${children[@]}"; do program_name "$pid"; echo; done)
  for expected in mariadbd marlevo-sync demo-receiver; do
    grep -q "$expected" <<<"$names" || fail "SIG$signal: no $expected among the demo's processes: $names"
  done

  kill -s "$signal" "$demo"
  wait_for 60 ended "$demo" || fail "SIG$signal: the demo script did not end"
  wait "$demo" || fail "SIG$signal: the demo ended with status $?"
  left=()
  for pid in "${children[@]}"; do
    if running "$pid"; then left+=("$pid $(program_name "$pid")"); fi
  done
  [ ${#left[@]} -eq 0 ] || fail "SIG$signal left processes running: ${left[*]}"
  # All gone: their numbers may belong to others from now on.
  started=()
  grep -q "Demo stopped" "$work/demo.out" || fail "SIG$signal: no closing message"
  echo "SIG$signal: the demo and its ${#children[@]} processes stopped"
done
