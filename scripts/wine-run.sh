#!/usr/bin/env bash
# Runs a Windows executable in the test prefix (ctest's emulator).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
export WINEPREFIX=${WINEPREFIX:-$ZENOWA_TEST_PREFIX}
exec wine "$@"
