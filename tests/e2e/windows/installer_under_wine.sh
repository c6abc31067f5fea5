#!/usr/bin/env bash
# The MSI of scripts/package-windows under Wine's msiexec, silently: the install puts
# the programs under Program Files, registers the MarlevoSync service (automatic
# start) and the Start-menu shortcut; a newer package replaces the older one; the
# uninstall removes the programs and the service and keeps the configuration folder.
# Argument: the Windows build folder. Wine's settings (WINEPREFIX, ...) come from the
# environment.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)

work=$(mktemp -d /tmp/mlv-wine-msi.XXXXXX)
config=$(winepath -u 'C:\ProgramData\MarlevoSync' 2>/dev/null)
# Wine's service manager gives its services C:\users\Public for %ProgramData%.
service_config=$(winepath -u 'C:\users\Public\MarlevoSync' 2>/dev/null)
installed=$(winepath -u 'C:\Program Files\Marlevo Sync' 2>/dev/null)
service_key='HKLM\SYSTEM\CurrentControlSet\Services\MarlevoSync'
cleanup() {
  for msi in "$work"/*.msi; do wine msiexec /x "$msi" /qn >/dev/null 2>&1 || true; done
  rm -rf "$work" "$config" "$service_config"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in "$config/sync.log" "$service_config/sync.log"; do
    if [ -f "$log" ]; then echo "--- $log" >&2; tail -20 "$log" >&2; fi
  done
  exit 1
}
service_value() { wine reg query "$service_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name {$1 = $2 = ""; sub(/^ +/, ""); print}'; }
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '$1 == "DisplayName" {name = $0} $1 == "DisplayVersion" && name ~ /Marlevo HRMS/ {print $3}'
}

# The service starts at install: the folder's loopback settings are in place first,
# continuous sync off, so it only idles.
for folder in "$config" "$service_config"; do
  rm -rf "$folder"
  mkdir -p "$folder"
  cat >"$folder/installation.json" <<JSON
{"resolver_endpoints": ["127.0.0.1"], "resolution_host": "localhost", "probe_url": "http://127.0.0.1:9/generate_204"}
JSON
  echo '{"auto_enabled": false, "interval_min": 5.0}' >"$folder/auto_config.json"
done

MLV_DIST_DIR=$work MLV_PACKAGE_VERSION=0.1.0 "$root/scripts/package-windows" "$build" >/dev/null
MLV_DIST_DIR=$work MLV_PACKAGE_VERSION=0.1.1 "$root/scripts/package-windows" "$build" >/dev/null
old=$work/marlevo-sync-0.1.0-x64.msi new=$work/marlevo-sync-0.1.1-x64.msi

wine msiexec /i "$old" /qn >"$work/install.txt" 2>&1 || fail "install: $(tr -d '\r' <"$work/install.txt")"
for program in marlevo-sync.exe mlv-protect.exe; do
  [ -f "$installed/$program" ] || fail "$program not installed"
done
# Wine's msiexec makes no .lnk files: the package's own table tells.
msiinfo export "$old" Shortcut | grep -q $'^WindowShortcut\tProgramMenuFolder\tMarlevo HRMS Attendance Sync\t.*\t\[INSTALLDIR\]marlevo-sync.exe\t' ||
  fail "no Start-menu shortcut to the program"
[[ "$(service_value ImagePath)" == *'Marlevo Sync\marlevo-sync.exe'*--service* ]] ||
  fail "service command: $(service_value ImagePath)"
[ "$(service_value Start)" = 0x2 ] || fail "the service does not start automatically: $(service_value Start)"
[ "$(installed_versions)" = 0.1.0 ] || fail "installed: $(installed_versions)"

wine msiexec /i "$new" /qn >"$work/upgrade.txt" 2>&1 || fail "upgrade: $(tr -d '\r' <"$work/upgrade.txt")"
[ "$(installed_versions)" = 0.1.1 ] || fail "after the upgrade: $(installed_versions)"
[ -f "$installed/marlevo-sync.exe" ] || fail "the upgrade lost the program"
[ -f "$config/installation.json" ] || fail "the upgrade removed the configuration"

wine msiexec /x "$new" /qn >"$work/uninstall.txt" 2>&1 || fail "uninstall: $(tr -d '\r' <"$work/uninstall.txt")"
[ ! -e "$installed/marlevo-sync.exe" ] || fail "the program is still there"
[ -z "$(service_value ImagePath)" ] || fail "the service is still registered"
[ -z "$(installed_versions)" ] || fail "still listed: $(installed_versions)"
for kept in installation.json auto_config.json; do
  [ -f "$config/$kept" ] || fail "the uninstall removed $kept"
done
echo "installer under Wine: passed"
