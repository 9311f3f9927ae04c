#!/usr/bin/env bash
# Installs the Debian 12 packages Tonmira needs. The one list of packages.
#   install-deps.sh build   what building and running the program needs
#   install-deps.sh test    that, plus what the test suite needs
set -euo pipefail

BUILD_PACKAGES=(
  g++ cmake make pkg-config
  libgtk-3-dev libasound2-dev
  fonts-dejavu-core
)
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps imagemagick libx11-dev
  pulseaudio pulseaudio-utils libasound2-plugins
  python3 procps
  desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
)

case "${1:-}" in
  build) packages=("${BUILD_PACKAGES[@]}") ;;
  test) packages=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
