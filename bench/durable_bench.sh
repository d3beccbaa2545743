#!/usr/bin/env bash
# Benchmark of what a run's durability costs (not a test): the benchmarks'
# MTGIJU of 300,000 rows (or the size given) with the shop row, on the sandbox
# through the SQLite driver, and run_bench.exe under Wine running a run
# (menus inclusive): "first" into an empty backup folder (the first backups),
# "generation" into a folder that holds them already (the run writes the
# tables' next generation), and "first, no flush" with FlushFileBuffers made a
# no-op; and, within the first runs, the seconds spent inside
# FlushFileBuffers. Each run starts from the same database file; prints the
# best of ZENOWA_BENCH_RUNS runs (3 by default) of each and the load.
#   bench/durable_bench.sh [ROWS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
rows=${1:-300000}
runs=${ZENOWA_BENCH_RUNS:-3}
export ZENOWA_BENCH_PREFIX=${ZENOWA_BENCH_PREFIX:-$ZENOWA_ROOT/out/wine-bench}
work=$(mktemp -d /tmp/zenowa-durable-bench.XXXXXX)

"$ZENOWA_ROOT/scripts/build.sh" --arch x64 --target run_bench >/dev/null
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_BENCH_PREFIX"
export WINEPREFIX=$ZENOWA_BENCH_PREFIX ZENOWA_SANDBOX=$work/sandbox
unset ZENOWA_ODBC_DRIVER
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k; rm -rf "$work"' EXIT

server=$ZENOWA_SANDBOX/BENCH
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

# run_once MODE KEEP [flushes]: KEEP 1 leaves the backups of the run before
# in place.
run_once() {
  cp "$work/mstori.sqlite" "$server/mstori.sqlite"
  [ "$2" = 1 ] || rm -f "$work/out"/*
  wine "$exe" "$folder" BENCH "$1" ${3:-} </dev/null | tr -d '\r'
}
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

run_once worker 0 >/dev/null # untimed: services start, files are cached
first='' generation='' unflushed='' share=''
for _ in $(seq "$runs"); do
  read -r seconds flushing < <(run_once worker 0 flushes)
  first=$(min "$first" "$seconds")
  share=$(min "$share" "$(echo "$flushing * 100 / $seconds" | bc -l)")
  generation=$(min "$generation" "$(run_once worker 1)")
  unflushed=$(min "$unflushed" "$(run_once unflushed 0)")
done
printf 'rows %s, best of %s, load %s\n' "$rows" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  first run (first backups):        %.3f s\n' "$first"
printf '  later run (a generation):         %.3f s\n' "$generation"
printf '  first run, FlushFileBuffers no-op: %.3f s\n' "$unflushed"
printf '  inside FlushFileBuffers: %.1f %% of a first run (the least of the runs)\n' "$share"
