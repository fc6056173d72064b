#!/usr/bin/env bash
# Rasterises mark.svg into the application's icon files (needs ImageMagick,
# rsvg-convert and gtk-encode-symbolic-svg, from libgtk-3-bin). Run it again
# after changing the mark; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
render() { rsvg-convert -w "$1" -h "$1" -b none mark.svg -o "$2"; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
render 44 tray.png
# The tray's symbolic icon, pre-encoded for GTK (which recolours it in the
# tray's foreground colour), so that drawing it needs no SVG renderer in the
# program. 96 pixels: downscaled, it stays sharp up to a 48-pixel tray at
# scale 2.
cp mark.svg "$tmp/tray.svg"
gtk-encode-symbolic-svg -o "$tmp" "$tmp/tray.svg" 96x96
cp "$tmp/tray.symbolic.png" tray.symbolic.png
for size in 16 24 32 48 64 256; do render "$size" "$tmp/$size.png"; done
# The application icon's frames, in the order 32, 16, 24, 48, 64, 256.
# ImageMagick stores the small frames as bitmaps, so the file is put together
# here: the ICO header, one directory entry per frame, then the PNG images.
for size in 16 24 32 48 64 256; do convert "$tmp/$size.png" "PNG32:$tmp/$size.png"; done
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
sizes = [32, 16, 24, 48, 64, 256]
images = [open(f"{tmp}/{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip(sizes, images):
    dim = 0 if size == 256 else size
    out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("icon.ico", "wb").write(out + b"".join(images))
PY
# The default window icon: the 32-pixel frame decoded to RGBA, rows from the top.
convert 32x32.png -depth 8 rgba:32x32.rgba
for f in 32x32.png 128x128.png 128x128@2x.png tray.png; do convert "$f" "PNG32:$f"; done
