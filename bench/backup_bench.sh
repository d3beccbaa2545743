#!/usr/bin/env bash
# Benchmark of the table backup (not a test): exports MTGIJU of 10k, 100k and
# 1M rows from a sandbox through Backup_Giju under Wine, and the same table
# with the sqlite3 shell into the same format (TAB, CR LF, #NULL#, header,
# CP932 through iconv), in the same run. Prints the best wall time of each
# over ZENOWA_BENCH_RUNS runs (3 by default): the shell's, the tool's export
# (the backup routine, as the tool times it) and the tool's whole process
# (Wine start and connection included), their ratios to the shell's, the
# peak memory (max RSS from /usr/bin/time: of the wine64 process for the
# tool, of the larger of sqlite3 and iconv for the shell) and whether both
# files are byte-identical.
#   bench/backup_bench.sh [ROWS ...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
export ZENOWA_BENCH_PREFIX=${ZENOWA_BENCH_PREFIX:-$ZENOWA_ROOT/out/wine-bench}
work=$(mktemp -d /tmp/zenowa-bench.XXXXXX)

"$ZENOWA_ROOT/scripts/build.sh" --arch x64 --target backup_bench >/dev/null
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_BENCH_PREFIX"
export WINEPREFIX=$ZENOWA_BENCH_PREFIX ZENOWA_SANDBOX=$work/sandbox
# A running wineserver, so that its start is not timed. At the end it goes,
# with the prefix's services (which would hold this script's output open).
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k; rm -rf "$work"' EXIT

server=$ZENOWA_SANDBOX/BENCH
mkdir -p "$server" "$work/out"
zenowa_sandbox_master "$server"
sqlite3 "$server/mskyak.sqlite" "CREATE TABLE MKKYAK(KyakID INTEGER);"

make_table() {
  rm -f "$server/mstori.sqlite"
  bash "$ZENOWA_ROOT/bench/make-mtgiju.sh" "$server/mstori.sqlite" "$1"
}

query="SELECT * FROM MTGIJU  ORDER BY GlobalID, MiseID, GijutuID, ShumokuID"
exe=$ZENOWA_BUILD/x64/backup_bench.exe
folder=$(winepath -w "$work/out")

# One untimed run first: the prefix's services start and files are cached.
make_table 100
rm -f "$work/out/"*
wine "$exe" "$folder" </dev/null >/dev/null

now() { date +%s.%N; }
min() { if [ -z "$1" ] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }
max() { if [ -z "$1" ] || (($(echo "$2 > $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

# Each size runs $runs times, shell and tool in turn; the best time of each
# and the highest peak memory count.
runs=${ZENOWA_BENCH_RUNS:-3}
printf '%-8s %8s %9s %9s %7s %7s %9s %9s %s\n' rows shell_s export_s process_s ratio \
  ratio_p shell_MiB tool_MiB identical
for n in "${sizes[@]}"; do
  make_table "$n"
  shell_s='' export_s='' process_s='' shell_kb='' tool_kb='' identical=yes
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"* "$work/shell.csv"
    start=$(now)
    /usr/bin/time -o "$work/time" -f '%M' bash -c "
      sqlite3 -header -separator \$'\t' -newline \$'\r\n' -nullvalue '#NULL#' \
        '$server/mstori.sqlite' '$query' | iconv -f UTF-8 -t CP932 >'$work/shell.csv'"
    shell_s=$(min "$shell_s" "$(echo "$(now) - $start" | bc -l)")
    shell_kb=$(max "$shell_kb" "$(cat "$work/time")")
    start=$(now)
    took=$(/usr/bin/time -o "$work/time" -f '%M' wine "$exe" "$folder" </dev/null | tr -d '\r')
    process_s=$(min "$process_s" "$(echo "$(now) - $start" | bc -l)")
    export_s=$(min "$export_s" "$took")
    tool_kb=$(max "$tool_kb" "$(cat "$work/time")")
    cmp -s "$work/shell.csv" "$work/out/MTGIJU10%.CSV" || identical=no
  done
  printf '%-8s %8.3f %9.3f %9.3f %7.2f %7.2f %9.1f %9.1f %s\n' "$n" "$shell_s" "$export_s" \
    "$process_s" "$(echo "$export_s / $shell_s" | bc -l)" "$(echo "$process_s / $shell_s" | bc -l)" \
    "$(echo "$shell_kb / 1024" | bc -l)" "$(echo "$tool_kb / 1024" | bc -l)" "$identical"
done
