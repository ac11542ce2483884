#!/usr/bin/env bash
# Makes the benchmark footage: frames of a textured background and a soft-edged, moving foreground,
# 1920x1080 half-float RGBA, zip-compressed EXR, named fg.0001.exr and bg.0001.exr on.
# Usage: footage.sh DIR [FRAMES]
set -euo pipefail
dir=$1
frames=${2:-24}
mkdir -p "$dir"
[[ -f $dir/.done-$frames ]] && exit 0

frame() {
    local f=$1 name
    name=$(printf %04d "$f")
    oiiotool --pattern checker:width=96:height=96:color1=0.12,0.16,0.22:color2=0.30,0.34,0.40 1920x1080 3 \
        --noise:type=uniform:min=0:max=0.15:seed="$f" --ch R,G,B,A=1.0 \
        -d half --compression zip -o "$dir/bg.$name.exr"
    # The matte is drawn small and scaled up, which softens its edge cheaply.
    oiiotool --pattern checker:width=24:height=24:color1=0.85,0.45,0.20:color2=0.95,0.70,0.35 1920x1080 3 \
        --noise:type=gaussian:mean=0:stddev=0.05:seed="$f" --ch R,G,B,A=1.0 \
        --pattern constant:color=0,0,0,0 240x135 4 --fill:color=1,1,1,1 "80x70+$((40 + f))+32" --blur 9x9 \
        --resize 1920x1080 --mul -d half --compression zip -o "$dir/fg.$name.exr"
}
export -f frame
export dir
seq 1 "$frames" | xargs -P "$(nproc)" -I{} bash -c 'frame {}'
touch "$dir/.done-$frames"
