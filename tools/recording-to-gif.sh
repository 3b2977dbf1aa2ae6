#!/usr/bin/env bash
# Turns a screen recording (the zip of numbered BMP frames the program writes to
# "<device>/Temp/<program>.zip" when Temp/OrvanoRecordPicture.bmp exists at its start)
# into an animated GIF for the README, with ImageMagick.
#
#   tools/recording-to-gif.sh [--scale PERCENT] [--step N] RECORDING.zip OUT.gif
#
# --scale 50 halves the picture; --step 2 keeps every second frame (each kept frame then
# lasts twice as long, so the pace stays the recording's). Every recorded frame stands
# for 1/25 s of the program's time, whatever the machine took to draw it.
set -euo pipefail

usage() {
  echo "usage: $0 [--scale PERCENT] [--step N] RECORDING.zip OUT.gif" >&2
  exit 2
}

scale=100
step=1
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) [ $# -ge 2 ] || usage; scale="$2"; shift 2 ;;
    --step) [ $# -ge 2 ] || usage; step="$2"; shift 2 ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
archive="$1"
output="$2"
[[ "$scale" =~ ^[1-9][0-9]*$ ]] || { echo "$0: --scale takes a whole percentage" >&2; exit 2; }
[[ "$step" =~ ^[1-9][0-9]*$ ]] || { echo "$0: --step takes a whole number of frames" >&2; exit 2; }
[ -f "$archive" ] || { echo "$0: no such archive: $archive" >&2; exit 1; }
case "$output" in
  *.gif|*.GIF) ;;
  *) echo "$0: the output is a .gif file" >&2; exit 2 ;;
esac

for tool in unzip convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: needs $tool (tools/setup-deps.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/recording-to-gif.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Only the frames, whatever else the archive holds; -j ignores any folder inside it.
unzip -q -j "$archive" '[0-9][0-9][0-9][0-9][0-9].bmp' -d "$work/all" \
  || { echo "$0: no numbered BMP frames in $archive" >&2; exit 1; }

mkdir "$work/kept"
index=0
kept=0
# Five-digit names sort in recording order.
for frame in "$work"/all/[0-9][0-9][0-9][0-9][0-9].bmp; do
  if [ $((index % step)) -eq 0 ]; then
    mv "$frame" "$work/kept/"
    kept=$((kept + 1))
  fi
  index=$((index + 1))
done
[ "$kept" -gt 0 ] || { echo "$0: no frames in $archive" >&2; exit 1; }

# GIF delays count hundredths of a second: 4 per recorded frame.
delay=$((4 * step))
# Frames drawn while an edit field had the focus are the work area between the phone's
# bars, shorter than the full-screen ones: each is centred on a canvas of the largest
# frame, where the bars would be, so the film keeps one size.
canvas="$(identify -format '%w %h\n' "$work"/kept/*.bmp | awk '$1 > w { w = $1 } $2 > h { h = $2 } END { print w "x" h }')"
convert -delay "$delay" -loop 0 "$work"/kept/*.bmp -background '#101418' -gravity center -extent "$canvas" +repage \
  -resize "${scale}%" -layers Optimize "$output.tmp.gif"
mv "$output.tmp.gif" "$output"
echo "$output: $kept frames of $index, $((kept * delay * 10)) ms"
