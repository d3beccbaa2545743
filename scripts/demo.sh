#!/usr/bin/env bash
# The demo command: set-up, build, the demo shop (prepared afresh), then
# zenowa.exe in the demo prefix on the shop's sandbox. With no display, Xvfb
# stands in and a screenshot is saved under out/.
#   demo.sh [--honbu]   (--honbu: the headquarters variant)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$ZENOWA_ROOT/scripts/setup.sh"
"$ZENOWA_ROOT/scripts/build.sh" --target zenowa
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_DEMO_PREFIX"
"$ZENOWA_ROOT/scripts/make-demo-shop.sh" "$@"
export WINEPREFIX=$ZENOWA_DEMO_PREFIX
export ZENOWA_SANDBOX=$ZENOWA_DEMO_PREFIX/sandbox
headless=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  headless=1
  source "$ZENOWA_ROOT/scripts/xvfb.sh"
fi
exe=$(winepath -w "$ZENOWA_BUILD/zenowa.exe")
if [ "$headless" = 0 ]; then
  exec wine "$exe"
fi
wine "$exe" &
pid=$!
timeout 60 xdotool search --sync --onlyvisible --name 'ゼノワ' >/dev/null 2>&1 || true
sleep 2
shot=$ZENOWA_ROOT/out/demo-screenshot.png
xwd -root -silent | convert xwd:- "$shot"
echo "screenshot of the demo: $shot"
# Nobody can answer under Xvfb: close what the tool shows (a message box or
# the window) until it ends, and stop it if it will not.
for _ in $(seq 10); do
  kill -0 "$pid" 2>/dev/null || break
  for w in $(xdotool search --onlyvisible --name 'ゼノワ' 2>/dev/null); do
    xdotool windowfocus --sync "$w" key alt+F4 2>/dev/null || true
  done
  sleep 1
done
kill "$pid" 2>/dev/null || true
wait "$pid" || true
