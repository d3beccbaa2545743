#!/usr/bin/env bash
# The test command: set-up, build, then every test under Wine and Xvfb, for
# the x86 and then the x64 build. Arguments go to ctest (e.g. -R window_).
# ZENOWA_ARCHS_TESTED="x86" limits the run to one architecture.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$ZENOWA_ROOT/scripts/setup.sh"
zenowa_locale
read -r -a archs <<<"${ZENOWA_ARCHS_TESTED:-${ZENOWA_ARCHS[*]}}"
for arch in "${archs[@]}"; do
  "$ZENOWA_ROOT/scripts/build.sh" --arch "$arch"
done
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_TEST_PREFIX"
source "$ZENOWA_ROOT/scripts/xvfb.sh"
export WINEPREFIX=$ZENOWA_TEST_PREFIX
# One Wine server with its services for the whole run, started here with no
# tie to a test's output: a service that a test started would hold that
# test's output open, and ctest waits for it to close.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
status=0
for arch in "${archs[@]}"; do
  echo "== tests of the $arch build"
  start=$SECONDS
  (cd "$ZENOWA_BUILD/$arch" && ctest --output-on-failure "$@") || status=1
  echo "== $arch: $((SECONDS - start)) s"
done
wineserver -k || true
exit $status
