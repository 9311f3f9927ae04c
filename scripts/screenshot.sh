#!/usr/bin/env bash
# Screenshots of the window at its default size under Xvfb, on the fake
# device: before a tone, during a burst's sustain, and after it.
#   scripts/screenshot.sh [BUILD_DIR] [OUT_DIR]
# The one taken during the burst is the README's docs/screenshot.png.
source "$(dirname "$0")/lib.sh"
build_dirs "${1:-$PROJECT_DIR/build}"
export OUT_DIR=$(mkdir -p "${2:-$PROJECT_DIR/docs}" && cd "${2:-$PROJECT_DIR/docs}" && pwd)
exec bash "$PROJECT_DIR/scripts/screenshot-session.sh"
