#!/usr/bin/env bash
# The test command: set-up, build, then every test under Wine and Xvfb.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$ZENOWA_ROOT/scripts/setup.sh"
"$ZENOWA_ROOT/scripts/build.sh"
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_TEST_PREFIX"
source "$ZENOWA_ROOT/scripts/xvfb.sh"
export WINEPREFIX=$ZENOWA_TEST_PREFIX
cd "$ZENOWA_BUILD"
ctest --output-on-failure "$@"
