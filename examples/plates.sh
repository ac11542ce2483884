#!/usr/bin/env bash
# Makes the plates of the example shot: a dusk sky over hills, and a title with an alpha channel.
# Usage: plates.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Sky: a gradient with a soft sun, and a city skyline drawn small and scaled up, which softens its edges.
buildings=()
x=0
for h in 9 14 7 18 11 22 8 13 16 6 20 10 15 9 24 12 7 17 11 19 8 14 10 21 13; do
    w=$(( (h * 7) % 5 + 4 ))
    buildings+=(--fill:color=0.03,0.035,0.06,1 "${w}x${h}+$x+$(( 72 - h ))")
    x=$(( x + w + 1 ))
done
oiiotool --pattern fill:top=0.10,0.16,0.42:bottom=0.95,0.52,0.28 1280x720 3 \
    --pattern constant:color=0,0,0 160x90 3 --fill:color=1.6,1.2,0.7 "10x10+100+52" --blur 25x25 \
    --resize 1280x720 --add --ch R,G,B,A=1.0 \
    --pattern constant:color=0,0,0,0 160x90 4 --fill:color=0.03,0.035,0.06,1 "160x20+0+70" "${buildings[@]}" \
    --blur 3x3 --resize 1280x720 --swap --over \
    --noise:type=gaussian:mean=0:stddev=0.01:seed=7 \
    --ch R,G,B,A=1.0 -d half --compression zip -o "$dir/sky.exr"

# Title: light lettering on a transparent card, premultiplied.
oiiotool --pattern constant:color=0,0,0,0 900x240 4 \
    --text:x=40:y=190:size=190:color=1.0,0.86,0.62,1:font=$font "OMBRIX" \
    -d half --compression zip -o "$dir/title.exr"

# Ground: rough gravel seen from above, coarse noise enlarged and softened, for the handheld shot that
# stabilise.py steadies.
oiiotool --pattern noise:type=uniform:min=0:max=1:seed=11 320x180 3 --resize 1280x720 --blur 5x5 \
    --pattern constant:color=0.25,0.22,0.18 1280x720 3 --add --ch R,G,B,A=1.0 \
    -d half --compression zip -o "$dir/ground.exr"
