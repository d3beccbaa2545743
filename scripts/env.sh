# Shared settings of the scripts; sourced, not run.
ZENOWA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZENOWA_BUILD=${ZENOWA_BUILD:-$ZENOWA_ROOT/build}
# Dedicated Wine prefixes, never ~/.wine.
ZENOWA_TEST_PREFIX=${ZENOWA_TEST_PREFIX:-$ZENOWA_ROOT/out/wine-test}
ZENOWA_DEMO_PREFIX=${ZENOWA_DEMO_PREFIX:-$ZENOWA_ROOT/out/wine-demo}
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export ZENOWA_ROOT ZENOWA_BUILD ZENOWA_TEST_PREFIX ZENOWA_DEMO_PREFIX
