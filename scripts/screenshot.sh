#!/usr/bin/env bash
# Starts the real window under Xvfb with the sample files listed and saves pictures of it.
#
#   scripts/screenshot.sh                    the pictures of docs/: docs/screenshot.png, again at twice
#                                            the scale (QT_SCALE_FACTOR=2, as on a high-density screen)
#                                            as docs/screenshot-2x.png, on a dark desktop as
#                                            docs/screenshot-dark.png and in German as docs/screenshot-de.png
#   scripts/screenshot.sh [--dark] [--locale NAME] [--scale N] OUTPUT.png
#                                            one picture: on a dark desktop palette, in a locale's
#                                            language (de_DE, fr_FR), at a scale
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb xauth
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quorrix-screenshot

# shot SCALE OUTPUT [tool options...]
shot() {
    local scale=$1 output=$2
    shift 2
    local screen="1024x768x24"
    [ "$scale" = 1 ] || screen="1600x1200x24"
    mkdir -p "$(dirname "$output")"
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 $screen -dpi 96" \
        build/bin/quorrix-screenshot "$@" "$output"
}

if [ $# -eq 0 ]; then
    shot 1 docs/screenshot.png
    shot 2 docs/screenshot-2x.png
    shot 1 docs/screenshot-dark.png --dark
    shot 1 docs/screenshot-de.png --locale de_DE
    exit 0
fi

scale=1
options=()
output=""
while [ $# -gt 0 ]; do
    case "$1" in
    --dark) options+=(--dark) ;;
    --locale) options+=(--locale "$2"); shift ;;
    --scale) scale=$2; shift ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) output=$1 ;;
    esac
    shift
done
[ -n "$output" ] || { echo "usage: $0 [--dark] [--locale NAME] [--scale N] OUTPUT.png" >&2; exit 2; }
shot "$scale" "$output" "${options[@]}"
