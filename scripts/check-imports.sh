#!/usr/bin/env bash
# Fails unless the exe is a GUI program with its icon, manifest and version
# information that imports only DLLs every Windows has, so that a shop PC
# needs nothing but the file itself:
#   check-imports.sh OBJDUMP EXE   (the architecture's objdump)
set -euo pipefail
objdump=$1
exe=$2
dump=$("$objdump" -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$dump" || { echo "not a GUI executable"; exit 1; }
# Resource types at the top of the resource tree: 0x0e group icon, 0x10
# version information, 0x18 manifest.
for type in 0e:icon 10:version 18:manifest; do
  grep -qE "^[0-9a-f]+   Entry: ID: 0x0000${type%%:*}," <<<"$dump" ||
    { echo "no ${type#*:} resource"; exit 1; }
done
allowed='^(kernel32|user32|gdi32|advapi32|comctl32|comdlg32|shell32|ole32|oleaut32|odbc32|msvcrt|ws2_32|version|uxtheme)\.dll$'
status=0
while read -r dll; do
  if ! grep -qiE "$allowed" <<<"$dll"; then
    echo "imports $dll, which Windows does not ship"
    status=1
  fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
# Without a manifest asking for version 6, Windows loads the common controls'
# version 5.82, which exports only some functions by name: the window
# subclass functions, not GetWindowSubclass. Others are named here once
# checked.
comctl32='^(DefSubclassProc|RemoveWindowSubclass|SetWindowSubclass)$'
while read -r function; do
  if ! grep -qE "$comctl32" <<<"$function"; then
    echo "imports $function from comctl32.dll, not known to be exported by name in version 5.82"
    status=1
  fi
done < <(awk '/DLL Name:/ { in_dll = tolower($3) == "comctl32.dll"; next }
              /^[[:space:]]*$/ { in_dll = 0 }
              in_dll && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }' <<<"$dump")
exit $status
