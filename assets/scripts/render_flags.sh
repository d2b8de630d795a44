#!/bin/sh
# Renders every two-letter flag SVG of a folder to PNG at one size and, as "xx@2x.png", at twice
# that size (the window takes those on a scaled screen):
#   render_flags.sh RSVG_CONVERT SOURCE_DIR OUTPUT_DIR WIDTH HEIGHT
# rsvg-convert takes one SVG per PNG and most of its time is its own start-up, so the files go
# in batches to as many parallel workers as there are cores. Old PNGs are removed first, so a
# flag that left the package leaves the output too.
set -eu
rsvg=$1 source=$2 output=$3 width=$4 height=$5

mkdir -p "$output"
find "$output" -maxdepth 1 -name '*.png' -delete
cd "$source"
# An empty font configuration: flags draw no text, and rsvg-convert then skips the font scan.
FONTCONFIG_FILE=$output/.no-fonts.conf
export FONTCONFIG_FILE
printf '<?xml version="1.0"?>\n<fontconfig/>\n' >"$FONTCONFIG_FILE"
ls | grep -E '^[a-z]{2}\.svg$' |
  xargs -n 24 -P "$(nproc)" sh -c '
    rsvg=$1 output=$2 width=$3 height=$4
    shift 4
    for svg; do
      "$rsvg" -w "$width" -h "$height" -o "$output/${svg%.svg}.png" "$svg"
      "$rsvg" -w $((width * 2)) -h $((height * 2)) -o "$output/${svg%.svg}@2x.png" "$svg"
    done' render "$rsvg" "$output" "$width" "$height"
rm -f "$FONTCONFIG_FILE"
