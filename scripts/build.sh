#!/usr/bin/env bash
# Cross-builds zenowa.exe and the tests for both architectures, into
# build/x86 and build/x64:
#   build.sh [--arch x86|x64] [cmake --build arguments, e.g. --target zenowa]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
archs=("${ZENOWA_ARCHS[@]}")
if [ "${1:-}" = --arch ]; then
  archs=("$2")
  shift 2
fi
for arch in "${archs[@]}"; do
  dir=$ZENOWA_BUILD/$arch
  cmake -S "$ZENOWA_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ZENOWA_ROOT/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j"$(nproc)" "$@"
done
