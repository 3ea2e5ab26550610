#!/bin/sh
# Writes pictures of every wizard page and dialog in English, Japanese and
# Russian into build/screenshots/ (headless, on Qt's offscreen platform).
#   scripts/screenshots.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
GANLET_TARGETS=gui_screenshots "$root/scripts/setup.sh" "$build"
QT_QPA_PLATFORM=offscreen "$build/bin/gui_screenshots" "$build/screenshots"
echo "screenshots: $(ls "$build/screenshots" | wc -l) pictures in $build/screenshots"
