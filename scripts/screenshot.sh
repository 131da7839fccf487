#!/usr/bin/env bash
# Starts the real window under Xvfb with the sample files listed and saves docs/screenshot.png, and
# again at twice the scale (QT_SCALE_FACTOR=2, as on a high-density screen) as docs/screenshot-2x.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb xauth
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quorrix-screenshot
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" build/bin/quorrix-screenshot docs/screenshot.png
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
    build/bin/quorrix-screenshot docs/screenshot-2x.png
