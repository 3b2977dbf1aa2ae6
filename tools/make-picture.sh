#!/usr/bin/env bash
# Draws one SVG picture source into a skin's 16-bit picture and its mask at design
# density (OUT.bmp, OUT_mask.bmp) and into the density variants drawn pixel for pixel
# at scale shift 1 and 2 (OUT@2x.bmp, OUT_mask@2x.bmp, OUT@4x.bmp, OUT_mask@4x.bmp).
# Usage: make-picture.sh THREADLY_SKIN SOURCE.svg OUT   (OUT without ".bmp")
set -euo pipefail
skin_tool=$1 source=$2 out=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$(dirname "$out")"
for zoom in 1 2 4; do
  suffix=""
  [ "$zoom" = 1 ] || suffix="@${zoom}x"
  rsvg-convert --zoom "$zoom" --output "$tmp/p.png" "$source"
  "$skin_tool" bmp "$tmp/p.png" "$tmp/p.bmp" --mask
  mv "$tmp/p.bmp" "$out$suffix.bmp"
  mv "$tmp/p_mask.bmp" "${out}_mask$suffix.bmp"
done
