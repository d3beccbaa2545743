#!/usr/bin/env bash
# The jTDS conformance test: compiles tds-server/tests/JtdsTest.java against
# Debian's jTDS and runs it against a fresh TDS test server (a deadlock at the
# update that sets TaxFlg 4) at TDS 7.1, without TLS and with TLS (the login
# and the rest of the connection: jTDS's login-only TLS, ssl=request, is not
# reliable on its own side, see tds-server/README.md).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/conformance_server.sh"
jar=/usr/share/java/jtds.jar
work=$(mktemp -d /tmp/zenowa-jtds.XXXXXX)
ZENOWA_TDS_PID=
trap 'zenowa_tds_stop; rm -rf "$work"' EXIT
javac -encoding UTF-8 -cp "$jar" -d "$work" "$(dirname "${BASH_SOURCE[0]}")/JtdsTest.java"
for ssl in off require; do
  conformance_server "$work/SV01" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
    INSERT INTO MTGIJU SELECT i, 'メニュー' || i, CASE WHEN i = 3 THEN 0 ELSE 1 END FROM n;"
  java -Dfile.encoding=UTF-8 -cp "$jar:$work" JtdsTest "$ZENOWA_TDS_PORT" "$ssl"
  zenowa_tds_stop
done
