#!/usr/bin/env bash
# Cross-builds zenowa.exe and the tests into build/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cmake -S "$ZENOWA_ROOT" -B "$ZENOWA_BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ZENOWA_ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ZENOWA_BUILD" -j"$(nproc)" "$@"
