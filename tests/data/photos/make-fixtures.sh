#!/usr/bin/env bash
# Makes the picture fixtures of this folder with each format's own encoder.
# Run it here; it needs the encoder tools named in scripts/deps/picture-kinds.txt.
# corners.*: 32 x 16, four quadrants of 16 x 8: red top-left, green (lime)
# top-right, blue bottom-left, yellow bottom-right.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 16x8 xc:red xc:lime +append \( -size 16x8 xc:blue xc:yellow +append \) -append -depth 8 "$tmp/corners.ppm"
convert "$tmp/corners.ppm" -strip corners.png                       # ImageMagick's libpng writer
convert "$tmp/corners.ppm" -strip corners.gif                       # ImageMagick's GIF writer
ppm2tiff -c none "$tmp/corners.ppm" corners.tif                     # libtiff
convert -size 16x16 xc:blue -depth 8 "$tmp/blue.ppm"
ppm2tiff -c none "$tmp/blue.ppm" "$tmp/blue.tif"
tiffcp corners.tif "$tmp/blue.tif" two-pages.tif                    # first page: the corners
cwebp -quiet -lossless "$tmp/corners.ppm" -o corners.webp            # libwebp
convert "$tmp/corners.ppm" PNG24:"$tmp/corners24.png"           # heif-enc misreads palette PNGs
heif-enc -q 95 "$tmp/corners24.png" -o corners.heic             # libheif with x265
avifenc -l -s 10 corners.png corners.avif >/dev/null                 # libavif with aom, lossless
avifenc -l -s 10 --irot 1 corners.png rotated.avif >/dev/null        # turned a quarter anticlockwise
avifenc -l -s 10 --imir 1 corners.png mirrored.avif >/dev/null       # mirrored left to right
# The AV1 codings libheif's encoder (with libaom) does not write: 97 x 61
# (odd), a red to blue gradient under noise, lossy; 4:2:2, 10 bits 4:2:0,
# 10 bits with alpha (opaque at the top, clear at the bottom), 12 bits 4:4:4,
# film grain.
convert -seed 1 -size 97x61 gradient:red-blue -attenuate 0.4 +noise Gaussian "$tmp/noisy.png"
convert "$tmp/noisy.png" \( -size 97x61 gradient:white-none \) -alpha off -compose CopyOpacity -composite "$tmp/alpha.png"
avifenc -s 10 --min 10 --max 20 -d 10 -y 420 "$tmp/noisy.png" yuv420-10bit.avif >/dev/null
avifenc -s 10 --min 10 --max 20 -d 10 -y 420 "$tmp/alpha.png" alpha-10bit.avif >/dev/null
avifenc -s 10 --min 10 --max 20 -y 422 "$tmp/noisy.png" yuv422.avif >/dev/null
avifenc -s 10 --min 10 --max 20 -d 12 -y 444 "$tmp/noisy.png" yuv444-12bit.avif >/dev/null
avifenc -s 10 --min 10 --max 20 -y 420 -a film-grain-test=3 "$tmp/noisy.png" film-grain.avif >/dev/null
cjxl -q 100 corners.png corners.jxl >/dev/null 2>&1                  # libjxl, lossless
# xyb-gamma.jxl: 64 x 32, quadrants of 32 x 16: dark grey (20, 20, 20), green
# (lime) / blue, red; lossy (XYB) from ImageMagick's PNG, which records a gamma
# of 0.45455 with sRGB's primaries (not sRGB's curve), as cjxl -e 3 of the
# benchmark's photos: in sRGB the dark grey is (12, 12, 12).
convert -size 32x16 xc:'rgb(20,20,20)' xc:lime +append \( -size 32x16 xc:blue xc:red +append \) -append -depth 8 "$tmp/dark.ppm"
convert "$tmp/dark.ppm" "$tmp/dark.png"                               # gAMA and cHRM kept: no -strip
cjxl -d 0.5 "$tmp/dark.png" xyb-gamma.jxl >/dev/null 2>&1            # libjxl, lossy
# Animations: three frames of 8 x 8, red, green, blue, 100 ms each, looping for ever.
convert -delay 10 -size 8x8 xc:red xc:lime xc:blue -loop 0 animated.gif
for c in red lime blue; do convert -size 8x8 xc:$c "$tmp/$c.png"; done
img2webp -loop 0 -lossless -d 100 "$tmp/red.png" "$tmp/lime.png" "$tmp/blue.png" -o animated.webp >/dev/null
# The same at 700 x 700: each frame more than a megabyte once decoded.
convert -delay 10 -size 700x700 xc:red xc:lime xc:blue -loop 0 animated-large.gif
for c in red lime blue; do convert -size 700x700 xc:$c "$tmp/$c.png"; done
img2webp -loop 0 -lossless -d 100 "$tmp/red.png" "$tmp/lime.png" "$tmp/blue.png" -o animated-large.webp >/dev/null
# JPEG XL's own orientation field (cjxl has no option for it): libjxl's encoder API.
c++ -std=c++20 -O1 make-oriented-jxl.cpp -o "$tmp/make-oriented-jxl" $(pkg-config --cflags --libs libjxl)
"$tmp/make-oriented-jxl" 6 rotated.jxl                               # to be turned a quarter clockwise
"$tmp/make-oriented-jxl" 2 mirrored.jxl                              # to be mirrored left to right
# hostile/grid-canvas-beyond-stored.heic: found by fuzzing (fuzz/corpus/heif/
# oom-coded-size-larger-than-boxes, a grid of one 64 x 64 tile whose canvas
# states 26,456 x 22,874), the grid's stored height 4,112 made 32,272 (byte
# 0x183, 0x10 -> 0x7E): each side then stays under the side limit.
python3 - <<'PY'
d = bytearray(open("../../../fuzz/corpus/heif/oom-coded-size-larger-than-boxes", "rb").read())
assert d[0x181:0x185] == bytes([0, 0, 0x10, 0x10])
d[0x183] = 0x7E
open("hostile/grid-canvas-beyond-stored.heic", "wb").write(d)
PY
# hostile/coded-beyond-stored.heic: heif-enc's 8,192 x 8,192 picture whose
# stored ("ispe") width is made 32: coded far larger than it is stored.
convert -size 8192x8192 xc:red PNG24:"$tmp/big.png"
heif-enc -q 10 -p preset=ultrafast "$tmp/big.png" -o "$tmp/big.heic"
python3 - "$tmp/big.heic" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read())
i = d.find(b"ispe")
d[i + 8:i + 12] = (32).to_bytes(4, "big")
open("hostile/coded-beyond-stored.heic", "wb").write(d)
PY
# hostile/coded-beyond-stored.avif: the same with avifenc (libaom).
avifenc -s 10 --min 50 --max 63 -j all "$tmp/big.png" "$tmp/big.avif" >/dev/null
python3 - "$tmp/big.avif" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read())
i = d.find(b"ispe")
d[i + 8:i + 12] = (32).to_bytes(4, "big")
open("hostile/coded-beyond-stored.avif", "wb").write(d)
PY
