# Sourced by the conformance tests of other clients (after scripts/env.sh):
# conformance_server FOLDER ROWS_SQL starts a fresh TDS test server on a
# sandbox server FOLDER whose mstori.MTGIJU(ID, Name, TaxFlg) holds what
# ROWS_SQL inserts, with a deadlock at the update that sets TaxFlg 4.
conformance_server() {
  rm -rf "$1"
  mkdir -p "$1"
  zenowa_sandbox_master "$1"
  sqlite3 "$1/mskyak.sqlite" "CREATE TABLE MKKYAK(KyakID INTEGER);"
  sqlite3 "$1/mstori.sqlite" "CREATE TABLE MTGIJU(ID INTEGER PRIMARY KEY,
    Name VARCHAR(40), TaxFlg INTEGER); $2"
  zenowa_tds_start "$(dirname "$1")/log" --dir "$1" --port 0 \
    --fault "deadlock:match=SET TaxFlg = 4"
}
