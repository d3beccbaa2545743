#!/usr/bin/env bash
# Draws the program's icon and writes src/resources/zenowa.ico (committed;
# the build only embeds it): a per cent sign, for tax, in white on the blue
# of the window's title band. Each size is drawn on its own pixel grid, so
# that 16 x 16 stays sharp, rather than scaled down from a large picture.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
out=$ZENOWA_ROOT/src/resources/zenowa.ico
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 20 24 32 40 48 64 256; do
  # Geometry on a 16-unit grid, scaled to the size.
  u() { awk -v s="$size" -v v="$1" 'BEGIN { printf "%.2f", v * s / 16 }'; }
  last=$(u 15.5)
  radius=$(u 3)
  stroke=$(u 1.9)
  convert -size "${size}x${size}" xc:none \
    -fill 'rgb(0,134,189)' -stroke 'rgb(0,92,140)' -strokewidth "$(u 0.6)" \
    -draw "roundrectangle $(u 0.5),$(u 0.5) $last,$last $radius,$radius" \
    -fill white -stroke none \
    -draw "circle $(u 4.6),$(u 4.6) $(u 4.6),$(u 2.7)" \
    -draw "circle $(u 11.4),$(u 11.4) $(u 11.4),$(u 9.5)" \
    -stroke white -strokewidth "$stroke" -draw "line $(u 11.2),$(u 3.2) $(u 4.8),$(u 12.8)" \
    "PNG32:$work/$size.png"
  pngs+=("$work/$size.png")
done
convert "${pngs[@]}" "$out"
echo "wrote $out"
