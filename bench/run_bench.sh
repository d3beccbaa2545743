#!/usr/bin/env bash
# Benchmark of a whole run's database work over a network (not a test): the
# benchmarks' MTGIJU of 400,000 rows (or the size given) with the shop row,
# served by the TDS test server with every answer ZENOWA_BENCH_LATENCY_MS
# late (20 by default), and run_bench.exe under Wine through FreeTDS: the
# menus' and the shop row's backups and updates in one transaction, on the
# calling thread ("window", as the window's thread ran it before) and through
# Run_Work ("worker", as the window runs it now). Each run starts from the
# same database file and an empty backup folder; prints the best of
# ZENOWA_BENCH_RUNS runs (3 by default) of each.
#   bench/run_bench.sh [ROWS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
rows=${1:-400000}
latency=${ZENOWA_BENCH_LATENCY_MS:-20}
runs=${ZENOWA_BENCH_RUNS:-3}
export ZENOWA_BENCH_PREFIX=${ZENOWA_BENCH_PREFIX:-$ZENOWA_ROOT/out/wine-bench}
work=$(mktemp -d /tmp/zenowa-run-bench.XXXXXX)
ZENOWA_TDS_PID=

"$ZENOWA_ROOT/scripts/build.sh" --arch x64 --target run_bench >/dev/null
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_BENCH_PREFIX"
export WINEPREFIX=$ZENOWA_BENCH_PREFIX ZENOWA_ODBC_DRIVER=FreeTDS
unset ZENOWA_SANDBOX
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'zenowa_tds_stop; wineserver -k; rm -rf "$work"' EXIT

server=$work/BENCH
mkdir -p "$server" "$work/out"
zenowa_sandbox_master "$server"
sqlite3 "$server/mskyak.sqlite" "CREATE TABLE MKKYAK(KyakID INTEGER);"
bash "$ZENOWA_ROOT/bench/make-mtgiju.sh" "$work/mstori.sqlite" "$rows"
sqlite3 "$work/mstori.sqlite" "CREATE TABLE MTMISE(MiseID INTEGER, MiseName TEXT,
  SyoriDate DATETIME, DenTeseOkDate DATETIME, TaxMarutani INTEGER, TaxMaruFlg INTEGER,
  SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER);
  INSERT INTO MTMISE VALUES (12, '本店', '2026/12/12', NULL, 1, 2, '2026/01/05', 2);"
exe=$ZENOWA_BUILD/x64/run_bench.exe
folder=$(winepath -w "$work/out")

run_once() {
  cp "$work/mstori.sqlite" "$server/mstori.sqlite"
  rm -f "$work/out"/*
  zenowa_tds_start "$work/log" --dir "$server" --port 0 --latency-ms "$latency"
  wine "$exe" "$folder" "127.0.0.1,$ZENOWA_TDS_PORT" "$1" </dev/null | tr -d '\r'
  zenowa_tds_stop
}
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

run_once window >/dev/null # untimed: services start, files are cached
best_window='' best_worker=''
for _ in $(seq "$runs"); do
  best_window=$(min "$best_window" "$(run_once window)")
  best_worker=$(min "$best_worker" "$(run_once worker)")
done
printf 'rows %s, latency %s ms, best of %s: window thread %.3f s, worker thread %.3f s\n' \
  "$rows" "$latency" "$runs" "$best_window" "$best_worker"
