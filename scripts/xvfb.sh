# Sourced: makes sure DISPLAY names a running X server, starting Xvfb with
# twm (Wine stalls on window destruction without a window manager).
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  for n in $(seq 91 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    ZENOWA_XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    # twm finds no fontset for ja_JP.UTF-8 and quits: it runs in the C locale.
    LANG=C LC_ALL=C twm -f "$(dirname "${BASH_SOURCE[0]}")/twmrc" >/dev/null 2>&1 &
    ZENOWA_TWM_PID=$!
    trap 'kill $ZENOWA_TWM_PID $ZENOWA_XVFB_PID 2>/dev/null || true' EXIT
    break
  done
fi
