#!/usr/bin/env bash
# Benchmark of the table backup over a network (not a test): serves the
# benchmarks' MTGIJU of 100k rows (or the sizes given) with the TDS test
# server, every answer delayed by ZENOWA_BENCH_LATENCY_MS (20 by default),
# and exports the same query with the tool's Backup_Giju (backup_bench.exe
# under Wine, through FreeTDS's ODBC driver) and with FreeTDS's own
# `freebcp "<query>" queryout FILE -c`, in turn, ZENOWA_BENCH_RUNS times each
# (3 by default). Prints the best wall time of freebcp's whole process, of
# the tool's export (the backup routine, as the tool times it) and of the
# tool's whole process (Wine start and connection included), their ratios to
# freebcp's, and the requests each connection made (the server's --stats).
# --unbounded measures, after each size, the same table with its Biko column
# declared varchar(max) (sent as text).
#   bench/backup_tds_bench.sh [--unbounded] [ROWS ...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
shapes=(bounded)
if [ "${1:-}" = --unbounded ]; then
  shapes+=(unbounded)
  shift
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000)
latency=${ZENOWA_BENCH_LATENCY_MS:-20}
runs=${ZENOWA_BENCH_RUNS:-3}
export ZENOWA_BENCH_PREFIX=${ZENOWA_BENCH_PREFIX:-$ZENOWA_ROOT/out/wine-bench}
work=$(mktemp -d /tmp/zenowa-tds-backup-bench.XXXXXX)
server_pid=

"$ZENOWA_ROOT/scripts/build.sh" --arch x64 --target backup_bench >/dev/null
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_BENCH_PREFIX"
# The tool reaches the server as a shop PC would: FreeTDS, no sandbox.
export WINEPREFIX=$ZENOWA_BENCH_PREFIX ZENOWA_ODBC_DRIVER=FreeTDS
unset ZENOWA_SANDBOX
# A running wineserver, so that its start is not timed. At the end it goes,
# with the prefix's services (which would hold this script's output open).
wineserver -p </dev/null >/dev/null 2>&1 || true
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid"
    wait "$server_pid" || true
    server_pid=
  fi
}
trap 'stop_server; wineserver -k; rm -rf "$work"' EXIT

server=$work/BENCH
mkdir -p "$server" "$work/out"
sqlite3 "$server/master.sqlite" "CREATE TABLE logins(name TEXT, password TEXT);
  INSERT INTO logins VALUES ('KNGJ-EVE-TUFRBA', 'HVD629');"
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
  "$ZENOWA_ROOT/scripts/tds-server.sh" --dir "$server" --port 0 --latency-ms "$latency" \
    --stats "$work/stats" >"$work/log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do grep -q '^listening' "$work/log" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/log")
  printf '[bench]\n\thost = 127.0.0.1\n\tport = %s\n' "$port" >"$work/freetds.conf"
  touch "$work/stats"
}

# The requests of the connection that ended after the stats had $1 lines.
requests_after() {
  for _ in $(seq 100); do [ "$(wc -l <"$work/stats")" -gt "$1" ] && break; sleep 0.05; done
  sed -n "$(($1 + 1))p" "$work/stats" | sed -n 's/.* requests \([0-9]*\) .*/\1/p'
}

run_tool() {
  wine "$exe" "$folder" "127.0.0.1,$port" </dev/null | tr -d '\r'
}

now() { date +%s.%N; }
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

# One untimed run first: the prefix's services start and files are cached.
start_server 100
run_tool >/dev/null
stop_server

echo "latency ${latency} ms per answer, best of $runs runs"
printf '%-9s %-8s %9s %9s %9s %7s %7s %8s %8s\n' shape rows freebcp_s export_s process_s \
  ratio ratio_p bcp_req tool_req
for n in "${sizes[@]}"; do
for shape in "${shapes[@]}"; do
  start_server "$n" "$shape"
  bcp_s='' export_s='' process_s='' bcp_req='' tool_req=''
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"* "$work/bcp.txt"
    before=$(wc -l <"$work/stats")
    start=$(now)
    FREETDSCONF=$work/freetds.conf freebcp "$query" queryout "$work/bcp.txt" -c -S bench \
      -U KNGJ-EVE-TUFRBA -P HVD629 -D MSKYAK >"$work/bcp.log" 2>&1 ||
      { cat "$work/bcp.log" >&2; exit 1; }
    bcp_s=$(min "$bcp_s" "$(echo "$(now) - $start" | bc -l)")
    bcp_req=$(requests_after "$before")
    [ "$(wc -l <"$work/bcp.txt")" = "$n" ] || { echo "freebcp wrote no $n rows" >&2; exit 1; }

    before=$(wc -l <"$work/stats")
    start=$(now)
    took=$(run_tool)
    process_s=$(min "$process_s" "$(echo "$(now) - $start" | bc -l)")
    export_s=$(min "$export_s" "$took")
    tool_req=$(requests_after "$before")
    lines=$(tr -cd '\n' <"$work/out/MTGIJU10%.CSV" | wc -c)
    [ "$lines" = $((n + 1)) ] || { echo "the tool wrote $lines lines for $n rows" >&2; exit 1; }
  done
  stop_server
  printf '%-9s %-8s %9.3f %9.3f %9.3f %7.2f %7.2f %8s %8s\n' "$shape" "$n" "$bcp_s" \
    "$export_s" "$process_s" "$(echo "$export_s / $bcp_s" | bc -l)" \
    "$(echo "$process_s / $bcp_s" | bc -l)" "$bcp_req" "$tool_req"
done
done
