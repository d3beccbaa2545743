#!/usr/bin/env bash
# Creates (once) a Wine prefix whose ANSI code page is 932 and whose dialog
# and message-box fonts show Japanese: make-prefix.sh PREFIX
# The prefix is 64-bit, which runs the x86 and the x64 exe alike.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
prefix=$(realpath -m "$1")
export WINEPREFIX=$prefix WINEARCH=win64
stamp=$prefix/.zenowa-prefix
# Caption buttons are glyphs of the Marlett font (Debian's fonts-wine), which
# Wine finds in the prefix's Fonts folder; without it they show as "0 1 r".
marlett() {
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp -u /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
}
if [ -f "$stamp" ]; then
  marlett
  exit 0
fi
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
# regedit takes UTF-16 with a byte-order mark for non-ASCII names.
reg=$(mktemp --suffix=.reg)
printf '\xff\xfe' >"$reg"
sed 's/$/\r/' "$ZENOWA_ROOT/scripts/prefix.reg.in" | iconv -f UTF-8 -t UTF-16LE >>"$reg"
wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
rm -f "$reg"
wineserver -w
marlett
touch "$stamp"
