#!/usr/bin/env bash
# Draws the window icon set (snapveil-<size>.png) with ImageMagick: a blue rounded
# square holding a screenshot frame with one opaque black redaction bar.
# Run it again only to change the design; the PNGs are committed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
master="$(mktemp --suffix=.png)"
trap 'rm -f "$master"' EXIT
convert -size 256x256 xc:none \
  -fill '#2856d9' -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill '#f7f8fa' -draw 'roundrectangle 48,64 207,191 14,14' \
  -fill '#c9d3ea' -draw 'rectangle 68,88 187,100' \
  -fill '#111111' -draw 'rectangle 68,118 187,140' \
  -fill '#c9d3ea' -draw 'rectangle 68,158 150,170' \
  -define png:exclude-chunks=date,time "$master"
for size in 16 24 32 48 64 256; do
  convert "$master" -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time "$here/snapveil-$size.png"
done
