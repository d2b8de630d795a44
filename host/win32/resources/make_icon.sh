#!/usr/bin/env bash
# Draws the application icon: one 48 x 48 image, 32 bits per pixel, in an .ico file. A white
# power symbol on a blue disc, with soft edges. Usage: make_icon.sh OUTPUT.ico
set -euo pipefail
out=$1
size=48
scale=16  # sub-pixel steps per pixel, for the soft edges

bytes=()
le16() { bytes+=($(($1 & 255)) $((($1 >> 8) & 255))); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

image_bytes=$((40 + size * size * 4 + size * 8))
# ICONDIR and its one ICONDIRENTRY.
le16 0; le16 1; le16 1
bytes+=($size $size 0 0); le16 1; le16 32; le32 $image_bytes; le32 22
# BITMAPINFOHEADER: the height counts the colour image and the mask.
le32 40; le32 $size; le32 $((size * 2)); le16 1; le16 32; le32 0
le32 $((size * size * 4)); le32 0; le32 0; le32 0; le32 0

# Coverage (0..255) of the pixel's centre by a shape, from distances in 1/scale pixels.
c=$((size * scale / 2))
disc_r=$((23 * scale)); ring_out=$((13 * scale)); ring_in=$((9 * scale))
bar_half=$((2 * scale)); bar_top=$((9 * scale)); bar_bottom=$((24 * scale))
# Both set a variable rather than print: a subshell per pixel would take minutes.
edge() {  # edge DISTANCE_INSIDE -> alpha over one pixel of soft edge, in E
  local d=$1
  if ((d >= scale / 2)); then E=255; elif ((d <= -scale / 2)); then E=0
  else E=$(((d + scale / 2) * 255 / scale)); fi
}
isqrt() {  # integer square root, in S
  local n=$1 x=$1 y
  if ((n <= 1)); then S=$n; return; fi
  y=$(((x + 1) / 2))
  while ((y < x)); do x=$y; y=$(((x + n / x) / 2)); done
  S=$x
}

# Rows bottom-up, pixels as B G R A.
for ((row = size - 1; row >= 0; row--)); do
  for ((col = 0; col < size; col++)); do
    x=$((col * scale + scale / 2 - c)); y=$((row * scale + scale / 2 - c))
    isqrt $((x * x + y * y)); r=$S
    edge $((disc_r - r)); disc=$E
    # The ring, open at the top where the bar passes through.
    ring_d=$(( (ring_out - r) < (r - ring_in) ? (ring_out - r) : (r - ring_in) ))
    edge $ring_d; ring=$E
    if ((y < 0 && (x < 0 ? -x : x) < 6 * scale)); then ring=0; fi
    ax=$((x < 0 ? -x : x))
    bar_d=$((bar_half - ax))
    ((y + c < bar_top)) && bar_d=$((y + c - bar_top))
    ((y + c > bar_bottom)) && bar_d=$((bar_bottom - y - c))
    edge $bar_d; bar=$E
    white=$((ring > bar ? ring : bar))
    # Blue #2F6BFF blended towards white; the disc's edge is the alpha.
    blue=$((255)); green=$((0x6B + (255 - 0x6B) * white / 255)); red=$((0x2F + (255 - 0x2F) * white / 255))
    bytes+=($blue $green $red $disc)
  done
done
# The AND mask: all zero, the alpha channel decides.
for ((i = 0; i < size * 8; i++)); do bytes+=(0); done

escaped=""
for b in "${bytes[@]}"; do printf -v hex '\\x%02x' "$b"; escaped+=$hex; done
printf '%b' "$escaped" > "$out"
