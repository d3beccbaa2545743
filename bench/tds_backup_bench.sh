#!/usr/bin/env bash
# Benchmark of the tool's table backup through FreeTDS (not a test): exports
# the benchmarks' MTGIJU of 10k and 100k rows with Backup_Giju under Wine,
# once on the sandbox (SQLite driver) and once through FreeTDS and the TDS
# test server, with no added latency and with 1 ms per answer (a LAN), and
# prints the best export time of ZENOWA_BENCH_RUNS runs (3 by default) of
# each, the rows per second through TDS and whether the files are identical.
# Through a server the backup's static cursor fetches one row per round trip.
#   bench/tds_backup_bench.sh [ROWS ...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
runs=${ZENOWA_BENCH_RUNS:-3}
export ZENOWA_BENCH_PREFIX=${ZENOWA_BENCH_PREFIX:-$ZENOWA_ROOT/out/wine-bench}
work=$(mktemp -d /tmp/zenowa-tds-backup-bench.XXXXXX)
"$ZENOWA_ROOT/scripts/build.sh" --arch x64 --target backup_bench >/dev/null
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_BENCH_PREFIX"
export WINEPREFIX=$ZENOWA_BENCH_PREFIX
wineserver -p </dev/null >/dev/null 2>&1 || true
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; wineserver -k; rm -rf "$work"' EXIT

server=$work/sandbox/BENCH
mkdir -p "$server" "$work/out"
sqlite3 "$server/master.sqlite" "CREATE TABLE logins(name TEXT, password TEXT);
  INSERT INTO logins VALUES ('KNGJ-EVE-TUFRBA', 'HVD629');"
sqlite3 "$server/mskyak.sqlite" "CREATE TABLE MKKYAK(KyakID INTEGER);"
exe=$ZENOWA_BUILD/x64/backup_bench.exe
folder=$(winepath -w "$work/out")

min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }
start_server() {
  "$ZENOWA_ROOT/scripts/tds-server.sh" --dir "$server" --port 0 --latency-ms "$1" >"$work/log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do grep -q '^listening' "$work/log" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/log")
}
stop_server() { kill "$server_pid"; wait "$server_pid" || true; server_pid=; }
# Best export time of the tool: export ARGS... (the file is kept as $work/$1.csv).
export_best() {
  local name=$1 best=''
  shift
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"*
    best=$(min "$best" "$("$@" | tr -d '\r')")
  done
  mv "$work/out/MTGIJU10%.CSV" "$work/$name.csv"
  echo "$best"
}

printf '%-8s %10s %8s %10s %10s %10s %s\n' rows sandbox_s tds_s tds_r/s tds_1ms_s tds_1ms_r/s \
  identical
for n in "${sizes[@]}"; do
  rm -f "$server/mstori.sqlite"
  bash "$ZENOWA_ROOT/bench/make-mtgiju.sh" "$server/mstori.sqlite" "$n"
  sandbox_s=$(export_best sandbox env ZENOWA_SANDBOX="$work/sandbox" wine "$exe" "$folder")
  start_server 0
  tds_s=$(export_best tds env -u ZENOWA_SANDBOX ZENOWA_ODBC_DRIVER=FreeTDS \
    wine "$exe" "$folder" "127.0.0.1,$port")
  stop_server
  start_server 1
  lan_s=$(export_best lan env -u ZENOWA_SANDBOX ZENOWA_ODBC_DRIVER=FreeTDS \
    wine "$exe" "$folder" "127.0.0.1,$port")
  stop_server
  identical=yes
  cmp -s "$work/sandbox.csv" "$work/tds.csv" && cmp -s "$work/sandbox.csv" "$work/lan.csv" ||
    identical=no
  printf '%-8s %10.3f %8.3f %10.0f %10.3f %10.0f %s\n' "$n" "$sandbox_s" "$tds_s" \
    "$(echo "$n / $tds_s" | bc -l)" "$lan_s" "$(echo "$n / $lan_s" | bc -l)" "$identical"
done
