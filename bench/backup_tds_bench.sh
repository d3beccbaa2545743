#!/usr/bin/env bash
# Benchmark of the table backup over the TDS test server (not a test): serves
# the benchmarks' MTGIJU of 100k rows (or the sizes given), every answer
# delayed by the latency, and exports the same query with the tool's
# Backup_Giju (backup_bench.exe under Wine, through FreeTDS's ODBC driver at
# the TDS version given) and, in turn, with the reference: FreeTDS's own
# `freebcp "<query>" queryout FILE -c` at the same version, or the tool's
# export on the sandbox (SQLite driver, no network). Each runs
# ZENOWA_BENCH_RUNS times (3 by default); prints the best wall time of the
# reference, of the tool's export (the backup routine, as the tool times it)
# and of the tool's whole process (Wine start and connection included), their
# ratios to the reference's, the requests each connection made through the
# server (its --stats) and whether the tool's file equals the sandbox's.
# --unbounded measures, after each size, the same table with its Biko column
# declared varchar(max).
#   bench/backup_tds_bench.sh [--latency-ms MS] [--tds-version V] [--against freebcp|sandbox]
#                             [--unbounded] [ROWS ...]
# Defaults: 20 ms, TDS 7.4, against freebcp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
latency=20
tds_version=7.4
against=freebcp
shapes=(bounded)
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --latency-ms) latency=$2; shift 2 ;;
    --tds-version) tds_version=$2; shift 2 ;;
    --against) against=$2; shift 2 ;;
    --unbounded) shapes+=(unbounded); shift ;;
    [0-9]*) sizes+=("$1"); shift ;;
    *) echo "usage: $0 [--latency-ms MS] [--tds-version V] [--against freebcp|sandbox] [--unbounded] [ROWS ...]" >&2
       exit 2 ;;
  esac
done
case "$against" in freebcp | sandbox) ;; *) echo "--against freebcp or sandbox" >&2; exit 2 ;; esac
[ ${#sizes[@]} -gt 0 ] || sizes=(100000)
runs=${ZENOWA_BENCH_RUNS:-3}
export ZENOWA_BENCH_PREFIX=${ZENOWA_BENCH_PREFIX:-$ZENOWA_ROOT/out/wine-bench}
work=$(mktemp -d /tmp/zenowa-tds-backup-bench.XXXXXX)
ZENOWA_TDS_PID=

"$ZENOWA_ROOT/scripts/build.sh" --arch x64 --target backup_bench >/dev/null
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_BENCH_PREFIX"
export WINEPREFIX=$ZENOWA_BENCH_PREFIX
# A running wineserver, so that its start is not timed. At the end it goes,
# with the prefix's services (which would hold this script's output open).
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'zenowa_tds_stop; wineserver -k; rm -rf "$work"' EXIT

sandbox=$work/sandbox
server=$sandbox/BENCH
mkdir -p "$server" "$work/out"
zenowa_sandbox_master "$server"
sqlite3 "$server/mskyak.sqlite" "CREATE TABLE MKKYAK(KyakID INTEGER);"
# The tool's own statement.
query="SELECT * From MSTORI.dbo.MTGIJU  ORDER BY GlobalID, MiseID, GijutuID, ShumokuID"
exe=$ZENOWA_BUILD/x64/backup_bench.exe
folder=$(winepath -w "$work/out")

# A server on the table of n rows; freebcp finds it under the name "bench"
# of a freetds.conf of its own.
start_server() {
  rm -f "$server/mstori.sqlite" "$work/stats"
  bash "$ZENOWA_ROOT/bench/make-mtgiju.sh" "$server/mstori.sqlite" "$1"
  if [ "${2:-bounded}" = unbounded ]; then
    sqlite3 "$server/mstori.sqlite" "PRAGMA writable_schema = ON; UPDATE sqlite_master
      SET sql = replace(sql, 'Biko VARCHAR(100)', 'Biko VARCHAR(-1)') WHERE name = 'MTGIJU';"
  fi
  zenowa_tds_start "$work/log" --dir "$server" --port 0 --latency-ms "$latency" \
    --stats "$work/stats"
  printf '[bench]\n\thost = 127.0.0.1\n\tport = %s\n\ttds version = %s\n' "$ZENOWA_TDS_PORT" \
    "$tds_version" >"$work/freetds.conf"
  touch "$work/stats"
}

# The requests of the connection that ended after the stats had $1 lines.
requests_after() {
  for _ in $(seq 100); do [ "$(wc -l <"$work/stats")" -gt "$1" ] && break; sleep 0.05; done
  sed -n "$(($1 + 1))p" "$work/stats" | sed -n 's/.* requests \([0-9]*\) .*/\1/p'
}

# The tool as a shop PC reaches a server: FreeTDS, no sandbox.
run_tool() {
  env -u ZENOWA_SANDBOX ZENOWA_ODBC_DRIVER=FreeTDS ZENOWA_ODBC_OPTIONS="TDS_Version=$tds_version" \
    wine "$exe" "$folder" "127.0.0.1,$ZENOWA_TDS_PORT" </dev/null | tr -d '\r'
}
run_sandbox() {
  ZENOWA_SANDBOX=$sandbox wine "$exe" "$folder" </dev/null | tr -d '\r'
}

now() { date +%s.%N; }
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

# One untimed run first: the prefix's services start and files are cached.
start_server 100
run_tool >/dev/null
zenowa_tds_stop

echo "latency ${latency} ms per answer, TDS $tds_version, against $against, best of $runs runs"
printf '%-9s %-8s %9s %9s %9s %7s %7s %8s %8s %s\n' shape rows "${against}_s" export_s \
  process_s ratio ratio_p ref_req tool_req identical
for n in "${sizes[@]}"; do
for shape in "${shapes[@]}"; do
  start_server "$n" "$shape"
  ref_s='' export_s='' process_s='' ref_req=- tool_req=''
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"* "$work/bcp.txt"
    before=$(wc -l <"$work/stats")
    start=$(now)
    if [ "$against" = freebcp ]; then
      FREETDSCONF=$work/freetds.conf freebcp "$query" queryout "$work/bcp.txt" -c -S bench \
        -U "$ZENOWA_SANDBOX_USER" -P "$ZENOWA_SANDBOX_PASSWORD" -D MSKYAK >"$work/bcp.log" 2>&1 ||
        { cat "$work/bcp.log" >&2; exit 1; }
      ref_s=$(min "$ref_s" "$(echo "$(now) - $start" | bc -l)")
      ref_req=$(requests_after "$before")
      [ "$(wc -l <"$work/bcp.txt")" = "$n" ] || { echo "freebcp wrote no $n rows" >&2; exit 1; }
    else
      ref_s=$(min "$ref_s" "$(run_sandbox)")
      mv "$work/out/MTGIJU10%.CSV" "$work/sandbox.csv"
    fi

    before=$(wc -l <"$work/stats")
    start=$(now)
    took=$(run_tool)
    process_s=$(min "$process_s" "$(echo "$(now) - $start" | bc -l)")
    export_s=$(min "$export_s" "$took")
    tool_req=$(requests_after "$before")
    lines=$(tr -cd '\n' <"$work/out/MTGIJU10%.CSV" | wc -c)
    [ "$lines" = $((n + 1)) ] || { echo "the tool wrote $lines lines for $n rows" >&2; exit 1; }
  done
  zenowa_tds_stop
  identical=-
  if [ "$against" = sandbox ]; then
    identical=no
    cmp -s "$work/sandbox.csv" "$work/out/MTGIJU10%.CSV" && identical=yes
  fi
  printf '%-9s %-8s %9.3f %9.3f %9.3f %7.2f %7.2f %8s %8s %s\n' "$shape" "$n" "$ref_s" \
    "$export_s" "$process_s" "$(echo "$export_s / $ref_s" | bc -l)" \
    "$(echo "$process_s / $ref_s" | bc -l)" "$ref_req" "$tool_req" "$identical"
done
done
