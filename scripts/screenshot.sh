#!/usr/bin/env bash
# Screenshots of the window at its default size under Xvfb, on the fake
# device: before a tone, during a burst's sustain, and after it.
#   scripts/screenshot.sh [BUILD_DIR] [OUT_DIR]
# The one taken during the burst is the README's docs/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export OUT_DIR=$(mkdir -p "${2:-$root/docs}" && cd "${2:-$root/docs}" && pwd)
export TONMIRA=$build/tonmira
export FAKEDEV_PLUGIN=$build/tests/fakedev/libasound_module_pcm_fakedev.so
export TOOLS_DIR=$build/tests/tools
exec bash "$root/scripts/screenshot-session.sh"
