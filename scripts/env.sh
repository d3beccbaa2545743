# Shared settings of the scripts; sourced, not run.
ZENOWA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# One build folder per architecture below it: build/x86, build/x64.
ZENOWA_BUILD=${ZENOWA_BUILD:-$ZENOWA_ROOT/build}
ZENOWA_ARCHS=(x86 x64)
# Dedicated Wine prefixes, never ~/.wine.
ZENOWA_TEST_PREFIX=${ZENOWA_TEST_PREFIX:-$ZENOWA_ROOT/out/wine-test}
ZENOWA_DEMO_PREFIX=${ZENOWA_DEMO_PREFIX:-$ZENOWA_ROOT/out/wine-demo}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export ZENOWA_ROOT ZENOWA_BUILD ZENOWA_TEST_PREFIX ZENOWA_DEMO_PREFIX

# Wine runs under ja_JP.UTF-8, so that the ANSI code page is 932. Set only
# once the locale exists (the setup generates it): naming a missing locale
# makes bash and every program after it warn.
zenowa_locale() {
  if locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  fi
}
zenowa_locale
