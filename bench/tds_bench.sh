#!/usr/bin/env bash
# Benchmark of the TDS test server (not a test): serves the benchmarks'
# MTGIJU of 10k, 100k and 1M rows and prints, for each size, the best wall
# time over ZENOWA_BENCH_RUNS runs (3 by default) of
#   - the whole table in one SQL batch, read by FreeTDS's tsql (login, the
#     rows converted and printed to /dev/null: the client's work counts too),
#   - the first 10,000 rows through a static cursor, fetched 1 row per
#     sp_cursorfetch (as FreeTDS's ODBC driver fetches a row at a time) and 100
#     rows per fetch, read by the test client of tds-server/tests,
# the rows per second of each, and the server's peak memory (VmHWM of a
# fresh server after all runs of that size).
#   bench/tds_bench.sh [ROWS ...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
runs=${ZENOWA_BENCH_RUNS:-3}
work=$(mktemp -d /tmp/zenowa-tds-bench.XXXXXX)
ZENOWA_TDS_PID=
trap 'zenowa_tds_stop; rm -rf "$work"' EXIT

server=$work/BENCH
mkdir -p "$server"
zenowa_sandbox_master "$server"
sqlite3 "$server/mskyak.sqlite" "CREATE TABLE MKKYAK(KyakID INTEGER);"
query="SELECT * FROM MSTORI.dbo.MTGIJU ORDER BY GlobalID, MiseID, GijutuID, ShumokuID"

now() { date +%s.%N; }
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

printf '%-8s %8s %10s %10s %10s %10s %10s %10s\n' rows batch_s batch_r/s \
  cur1_s cur1_r/s cur100_s cur100_r/s server_MiB
for n in "${sizes[@]}"; do
  rm -f "$server/mstori.sqlite"
  bash "$ZENOWA_ROOT/bench/make-mtgiju.sh" "$server/mstori.sqlite" "$n"
  zenowa_tds_start "$work/log" --dir "$server" --port 0
  port=$ZENOWA_TDS_PORT
  batch_s='' cur1_s='' cur100_s=''
  cursor_rows=$((n < 10000 ? n : 10000))
  for _ in $(seq "$runs"); do
    start=$(now)
    printf '%s\ngo\n' "$query" |
      tsql -H 127.0.0.1 -p "$port" -U "$ZENOWA_SANDBOX_USER" -P "$ZENOWA_SANDBOX_PASSWORD" -D MSKYAK -o q >"$work/out" 2>&1
    batch_s=$(min "$batch_s" "$(echo "$(now) - $start" | bc -l)")
    got=$(($(wc -l <"$work/out") - 1))
    [ "$got" = "$n" ] || { echo "tsql read $got rows of $n" >&2; exit 1; }
    for per in 1 100; do
      took=$(/usr/bin/python3 "$ZENOWA_ROOT/bench/tds_cursor_bench.py" "$port" "$query" \
        "$cursor_rows" "$per")
      if [ "$per" = 1 ]; then cur1_s=$(min "$cur1_s" "$took"); else cur100_s=$(min "$cur100_s" "$took"); fi
    done
  done
  kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$ZENOWA_TDS_PID/status")
  zenowa_tds_stop
  printf '%-8s %8.3f %10.0f %10.3f %10.0f %10.3f %10.0f %10.1f\n' "$n" "$batch_s" \
    "$(echo "$n / $batch_s" | bc -l)" "$cur1_s" "$(echo "$cursor_rows / $cur1_s" | bc -l)" \
    "$cur100_s" "$(echo "$cursor_rows / $cur100_s" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
done
