#!/usr/bin/env bash
# The first run on a fresh machine: a script that sources env.sh and runs the
# setup, which generates ja_JP.UTF-8, then takes the locale without a
# warning from its own shell (which started before the locale existed).
# The machine is made fresh in a private mount namespace (needs root), so
# nothing outside this test sees its locale folder or /etc:
#   first_run_locale_test.sh ROOT
set -euo pipefail
root=$1
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The setup is only to generate the locale here, never to install packages.
mkdir "$work/bin"
printf '#!/bin/sh\necho "the setup wanted to install packages" >&2\nexit 1\n' >"$work/bin/apt-get"
chmod +x "$work/bin/apt-get"
cp -a /etc "$work/etc"
sed -i 's/^ja_JP.UTF-8 UTF-8/# &/' "$work/etc/locale.gen"
mkdir "$work/locale"
cp -a /usr/lib/locale/C.utf8 "$work/locale/" 2>/dev/null || true

status=0
unshare -m --propagation private env WORK="$work" ROOT="$root" bash -c '
  set -e
  mount --bind "$WORK/etc" /etc
  mount --bind "$WORK/locale" /usr/lib/locale
  env -i PATH="$WORK/bin:$PATH" HOME="$HOME" LANG=C.UTF-8 bash -c "
    source \"$ROOT/scripts/env.sh\"
    \"$ROOT/scripts/setup.sh\" >/dev/null
    zenowa_locale
    echo \"LC_ALL=\$LC_ALL\"
  "
' >"$work/out" 2>"$work/err" || status=$?
cat "$work/out"
if [ -s "$work/err" ] || [ "$status" != 0 ] || ! grep -qx 'LC_ALL=ja_JP.UTF-8' "$work/out"; then
  cat "$work/err"
  echo "FAILED: the first run did not take ja_JP.UTF-8 quietly"
  exit 1
fi
