#!/usr/bin/env bash
# Prepares the demo shop from scratch, the same every time:
#   make-demo-shop.sh [--honbu]
# In the demo prefix: the host installation C:\ZELK (with an empty TMP for the
# backups) and C:\ZELKWIN\ZELK.ini (Shift-JIS, CRLF) naming the server of all
# six databases and shop 2. Beside it the sandbox $ZENOWA_DEMO_PREFIX/sandbox
# with one SQLite file per database, made from demo/*.sql. With --honbu the
# server also holds MSHONB.dbo.MHSCTB, which makes it a headquarters site.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

honbu=0
case "${1:-}" in
  --honbu) honbu=1 ;;
  "") ;;
  *) echo "usage: $0 [--honbu]" >&2; exit 2 ;;
esac

server=SALON-PC
mise_id=2
databases=(master mstori msjsho mskyak msuria mslocl)
[ "$honbu" = 1 ] && databases+=(mshonb)

"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_DEMO_PREFIX"
drive_c=$ZENOWA_DEMO_PREFIX/drive_c
sandbox=$ZENOWA_DEMO_PREFIX/sandbox

# The sandbox is built aside and swapped in, so a failed build leaves no half shop.
fresh=$(mktemp -d "$ZENOWA_DEMO_PREFIX/sandbox.new.XXXXXX")
chmod 755 "$fresh"
trap 'rm -rf "$fresh"' EXIT
mkdir "$fresh/$server"
for db in "${databases[@]}"; do
  sqlite3 -bail "$fresh/$server/$db.sqlite" <"$ZENOWA_ROOT/demo/$db.sql"
done
rm -rf "$sandbox"
mv "$fresh" "$sandbox"
trap - EXIT

# The installation; earlier backups go, so the demo can run again.
rm -rf "$drive_c/ZELK" "$drive_c/ZELKWIN"
mkdir -p "$drive_c/ZELK/TMP" "$drive_c/ZELK/DB" "$drive_c/ZELKWIN"
iconv -f UTF-8 -t SHIFT_JIS <<INI | sed 's/$/\r/' >"$drive_c/ZELKWIN/ZELK.ini"
[SALONA]
MsTori=$server
MSJsho=$server
MsKyak=$server
MsUria=$server
MsLocl=$server
MsHonb=$server
MiseID=$mise_id
MiseName=ヘアサロン 桜木町店
[PRINTER]
Receipt=RCP-80
INI

# Check what the tool will read.
q() { sqlite3 -bail "$sandbox/$server/$1.sqlite" "$2"; }
[ "$(q mslocl 'SELECT MiseID FROM MlMsno')" = "$mise_id" ]
[ "$(q mstori "SELECT count(*) FROM MTMISE WHERE MiseID = $mise_id")" = 1 ]
[ "$(q master "SELECT count(*) FROM logins WHERE name = '$ZENOWA_SANDBOX_USER'")" = 1 ]
menus=$(q mstori "SELECT count(*) FROM MTGIJU WHERE MiseID = $mise_id")
products=$(q mstori "SELECT count(*) FROM MTTENP WHERE MiseID = $mise_id")
syori=$(q mstori "SELECT SyoriDate FROM MTMISE WHERE MiseID = $mise_id")

variant=shop
[ "$honbu" = 1 ] && variant=headquarters
echo "demo shop ready ($variant): shop $mise_id, processing date $syori, $menus menus, $products products"
echo "  installation: $drive_c/ZELK, $drive_c/ZELKWIN/ZELK.ini"
echo "  sandbox:      ZENOWA_SANDBOX=$sandbox"
