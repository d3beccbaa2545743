# Shared settings of the scripts; sourced, not run.
ZENOWA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# One build folder per architecture below it: build/x86, build/x64.
ZENOWA_BUILD=${ZENOWA_BUILD:-$ZENOWA_ROOT/build}
ZENOWA_ARCHS=(x86 x64)
# Dedicated Wine prefixes, never ~/.wine.
ZENOWA_TEST_PREFIX=${ZENOWA_TEST_PREFIX:-$ZENOWA_ROOT/out/wine-test}
ZENOWA_DEMO_PREFIX=${ZENOWA_DEMO_PREFIX:-$ZENOWA_ROOT/out/wine-demo}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export ZENOWA_ROOT ZENOWA_BUILD ZENOWA_TEST_PREFIX ZENOWA_DEMO_PREFIX

# Wine runs under ja_JP.UTF-8, so that the ANSI code page is 932. Set only
# once the locale exists (the setup generates it): naming a missing locale
# makes bash and every program after it warn.
zenowa_locale() {
  if locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  fi
}
zenowa_locale

# The login that sandboxes grant (master.sqlite's logins), as the scripts
# write it into the sandboxes they make and use it to log in.
ZENOWA_SANDBOX_USER=KNGJ-EVE-TUFRBA
ZENOWA_SANDBOX_PASSWORD=HVD629

# master.sqlite of a sandbox server folder: the login above and the SQL
# Server version the folder answers as: zenowa_sandbox_master FOLDER [VERSION]
zenowa_sandbox_master() {
  sqlite3 "$1/master.sqlite" "CREATE TABLE logins(name TEXT, password TEXT);
    INSERT INTO logins VALUES ('$ZENOWA_SANDBOX_USER', '$ZENOWA_SANDBOX_PASSWORD');
    CREATE TABLE server_info(version TEXT);
    INSERT INTO server_info VALUES
      ('${2:-Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)}');"
}

# Starts the TDS test server in the background on a free port and waits
# until it listens: zenowa_tds_start LOG ARGUMENTS... (tds-server.sh's, --port
# and --dir included); sets ZENOWA_TDS_PID and ZENOWA_TDS_PORT, or prints the
# server's output and fails.
zenowa_tds_start() {
  local log=$1
  shift
  # Emptied here, not by the background job's redirection, which may come
  # after the wait below has read a previous server's line from it.
  : >"$log"
  "$ZENOWA_ROOT/scripts/tds-server.sh" "$@" >>"$log" 2>&1 &
  ZENOWA_TDS_PID=$!
  for _ in $(seq 100); do grep -qs '^listening on' "$log" && break; sleep 0.1; done
  ZENOWA_TDS_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
  if [ -z "$ZENOWA_TDS_PORT" ]; then
    cat "$log" >&2
    echo "the TDS test server did not start" >&2
    return 1
  fi
}

# Stops the server zenowa_tds_start started, if it runs.
zenowa_tds_stop() {
  if [ -n "${ZENOWA_TDS_PID:-}" ]; then
    kill "$ZENOWA_TDS_PID" 2>/dev/null || true
    wait "$ZENOWA_TDS_PID" || true
    ZENOWA_TDS_PID=
  fi
}
