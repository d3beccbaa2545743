#!/usr/bin/env bash
# The demo command: set-up, build, then zenowa.exe in the demo prefix. With no
# display, Xvfb stands in and a screenshot is saved under out/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$ZENOWA_ROOT/scripts/setup.sh"
"$ZENOWA_ROOT/scripts/build.sh" --target zenowa
"$ZENOWA_ROOT/scripts/make-prefix.sh" "$ZENOWA_DEMO_PREFIX"
export WINEPREFIX=$ZENOWA_DEMO_PREFIX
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
# Nobody can answer under Xvfb: close what the tool shows and let it end.
xdotool search --sync --onlyvisible --name 'ゼノワ' key --window %@ Return 2>/dev/null || true
wait "$pid" || true
