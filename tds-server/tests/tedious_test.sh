#!/usr/bin/env bash
# The tedious conformance test: installs tedious from the npm registry into
# out/node once, then runs tds-server/tests/tedious_test.js against a fresh
# TDS test server (a deadlock at the update that sets TaxFlg 4) at TDS 7.1
# and 7.4.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/conformance_server.sh"
modules=$ZENOWA_ROOT/out/node/node_modules
if [ ! -f "$modules/tedious/package.json" ]; then
  mkdir -p "$ZENOWA_ROOT/out/node"
  npm install --no-audit --no-fund --prefix "$ZENOWA_ROOT/out/node" tedious@18.6.2 >/dev/null
fi
work=$(mktemp -d /tmp/zenowa-tedious.XXXXXX)
ZENOWA_TDS_PID=
trap 'zenowa_tds_stop; rm -rf "$work"' EXIT
for version in 7_1 7_4; do
  conformance_server "$work/SV01" "INSERT INTO MTGIJU VALUES
    (1, 'メニュー1', 1), (2, 'メニュー2', 1), (3, 'メニュー3', 1);"
  node "$(dirname "${BASH_SOURCE[0]}")/tedious_test.js" "$modules" "$ZENOWA_TDS_PORT" "$version"
  zenowa_tds_stop
done
