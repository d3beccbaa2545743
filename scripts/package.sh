#!/usr/bin/env bash
# The release package: builds zenowa.exe for x86 and x64 in Release and
# writes out/release/zenowa-<version>/ with x86/zenowa.exe, x64/zenowa.exe,
# 使い方.txt (the page for shop staff, Shift-JIS with CR LF for Notepad
# on any Windows) and SHA256SUMS, then zips it as zenowa-<version>.zip.
# Names in the zip are Shift-JIS without the UTF-8 flag: Windows' own zip
# folders read them in the ANSI code page (932), and Windows 7 ignores the
# flag. SHA256SUMS names the files in UTF-8 (with CR LF): the names as
# sha256sum reads them here and in Git Bash, MSYS2 or Cygwin on Windows,
# where the zip folder has made the guide's Shift-JIS name 使い方.txt again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$ZENOWA_ROOT/scripts/setup.sh"
zenowa_locale
for arch in "${ZENOWA_ARCHS[@]}"; do
  "$ZENOWA_ROOT/scripts/build.sh" --arch "$arch" --target zenowa >/dev/null
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ZENOWA_BUILD/x86/CMakeCache.txt")
[ -n "$version" ] || { echo "package failed: no project version" >&2; exit 1; }
name=zenowa-$version
release=$ZENOWA_ROOT/out/release
dir=$release/$name
guide=使い方.txt

rm -rf "$dir" "$release/$name.zip"
for arch in "${ZENOWA_ARCHS[@]}"; do
  mkdir -p "$dir/$arch"
  cp "$ZENOWA_BUILD/$arch/zenowa.exe" "$dir/$arch/zenowa.exe"
done
iconv -f UTF-8 -t CP932 "$ZENOWA_ROOT/docs/$guide" | sed 's/$/\r/' >"$dir/$guide"
(cd "$dir" && sha256sum x86/zenowa.exe x64/zenowa.exe "$guide" | sed 's/$/\r/' >SHA256SUMS)

# The zip from a copy whose guide is named in Shift-JIS.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$dir" "$stage/$name"
mv "$stage/$name/$guide" "$stage/$name/$(printf '%s' "$guide" | iconv -f UTF-8 -t CP932)"
(cd "$stage" && LC_ALL=C zip -q -X -r "$release/$name.zip" "$name")

# The sums verify in the folder, and in the zip unpacked as a Japanese
# Windows unpacks it: names without the UTF-8 flag read in code page 932.
(cd "$dir" && sha256sum --quiet -c SHA256SUMS) ||
  { echo "package failed: SHA256SUMS does not verify in $dir" >&2; exit 1; }
python3 -m zipfile --metadata-encoding cp932 -e "$release/$name.zip" "$stage/unpacked"
(cd "$stage/unpacked/$name" && sha256sum --quiet -c SHA256SUMS) ||
  { echo "package failed: SHA256SUMS does not verify in the unpacked zip" >&2; exit 1; }

echo "release package $version:"
(cd "$dir" && find . -type f | sort | while read -r f; do
  echo "  $name/${f#./} ($(stat -c %s "$f") bytes)"
done)
echo "  $release/$name.zip ($(stat -c %s "$release/$name.zip") bytes)"
