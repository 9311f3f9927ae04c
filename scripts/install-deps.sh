#!/usr/bin/env bash
# Installs the Debian packages Tonmira needs, on Debian 12 (bookworm) or 13
# (trixie). The one list of packages; debian/control's Build-Depends is
# checked against it. Every name is one that both releases have; where a
# release's own version matters, the name is Debian's default for it (clang
# and libclang-rt-dev: clang 14 on Debian 12, clang 19 on Debian 13).
#   install-deps.sh build     what building and running the program needs
#   install-deps.sh test      that, plus what the test suite needs
#   install-deps.sh bench     that, plus what the whole-process benchmarks need
#   install-deps.sh package   what building the .deb, testing it and the fresh-root checks need
# Several groups may be given at once. --list prints the names instead.
set -euo pipefail

BUILD_PACKAGES=(
  g++ cmake make pkgconf
  libgtk-3-dev libasound2-dev
  fonts-dejavu-core
)
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps imagemagick libx11-dev
  pulseaudio pulseaudio-utils libasound2-plugins
  pipewire pipewire-bin wireplumber dbus-daemon
  python3 procps python3-pytest python3-pytest-timeout
  at-spi2-core python3-gi gir1.2-atspi-2.0
  desktop-file-utils appstream groff-base mandoc
  clang libclang-rt-dev
)
BENCH_PACKAGES=(
  sox hyperfine libxtst-dev
)
PACKAGE_PACKAGES=(
  build-essential debhelper dpkg-dev lintian
  git mmdebstrap autopkgtest
  man-db
)

list=false
if [ "${1:-}" = --list ]; then list=true; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [--list] build|test|bench|package..." >&2; exit 2; }

packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=("${BUILD_PACKAGES[@]}") ;;
    test) packages+=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
    bench) packages+=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}") ;;
    package) packages+=("${PACKAGE_PACKAGES[@]}") ;;
    *) echo "usage: $0 [--list] build|test|bench|package..." >&2; exit 2 ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"

# PipeWire's ALSA plugin, for the tests that play through PipeWire: unpacked
# into a folder of its own (pipewire_alsa.sh says why).
if printf '%s\n' "${packages[@]}" | grep -qx pipewire; then
  source "$(dirname "$0")/../tests/support/pipewire_alsa.sh"
  plugin_dir=$PIPEWIRE_ALSA_ROOT
  download=$(mktemp -d)
  chmod 755 "$download"
  (cd "$download" && "${as_root[@]}" apt-get download -qq pipewire-alsa 2>/dev/null)
  "${as_root[@]}" rm -rf "$plugin_dir"
  "${as_root[@]}" mkdir -p "$plugin_dir"
  "${as_root[@]}" dpkg -x "$download"/pipewire-alsa_*.deb "$plugin_dir"
  "${as_root[@]}" rm -rf "$download"
fi
