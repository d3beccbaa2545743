#!/usr/bin/env bash
# Fails unless the exe is a GUI program that imports only DLLs every Windows
# has, so that a shop PC needs nothing but the file itself.
set -euo pipefail
exe=$1
dump=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$dump" || { echo "not a GUI executable"; exit 1; }
allowed='^(kernel32|user32|gdi32|advapi32|comctl32|comdlg32|shell32|ole32|oleaut32|odbc32|msvcrt|ws2_32|version|uxtheme)\.dll$'
status=0
while read -r dll; do
  if ! grep -qiE "$allowed" <<<"$dll"; then
    echo "imports $dll, which Windows does not ship"
    status=1
  fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
exit $status
