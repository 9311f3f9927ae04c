#!/usr/bin/env bash
# Tries the project as a new user would, on a minimal Debian root made with
# mmdebstrap, with no sound card and no sound server:
#   fresh-root-check.sh build [RELEASE]     the README's first command,
#                                 exactly as written, on the host's Xvfb:
#                                 it must end with the program's one line
#                                 for no device, and status 0
#   fresh-root-check.sh test [RELEASE]      the README's second command,
#                                 exactly as written
#   fresh-root-check.sh package [RELEASE]   the README's command that builds
#                                 the package (install-deps.sh, then
#                                 build-package.sh: dpkg-buildpackage with
#                                 the tests, then lintian), in a clean clone
#                                 of the project's HEAD; the .deb, the
#                                 source package, .changes and .buildinfo
#                                 land in build-deb/RELEASE/
#   fresh-root-check.sh deb FILE [RELEASE]  the package's own tests
#                                 (debian/tests/) run by autopkgtest on the
#                                 installed FILE; its log and results land
#                                 in build-deb/RELEASE/autopkgtest/
# RELEASE is bookworm (Debian 12, the default), trixie (Debian 13) or
# forky (Debian testing, also named testing). The root comes from the
# registry the machine's apt uses, with the machine's sources for its own
# release turned into those for RELEASE.
# Runs as root. Needs: scripts/install-deps.sh test package
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$PROJECT_DIR"

usage() {
  echo "usage: $0 build|test|package [RELEASE], or $0 deb FILE.deb [RELEASE];" \
    "RELEASE: bookworm, trixie, forky or testing" >&2
  exit 2
}
mode=${1:-}
case "$mode" in
  build | test | package) release=${2:-bookworm}; [ $# -le 2 ] || usage ;;
  deb)
    if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
    deb=$(realpath "$2")
    release=${3:-bookworm}
    ;;
  *) usage ;;
esac
aptopts=()
case "$release" in
  bookworm) version=12 ;;
  trixie) version=13 ;;
  forky | testing)
    # Testing by its name of today: the suites beside it (forky-updates,
    # forky-security) and the root's os-release go by that name.
    release=forky
    version=testing
    # The registry's copy of testing can be older than its Release file's
    # Valid-Until date, which apt refuses; mmdebstrap keeps the option in
    # the root, for the apt-get updates of the commands run there.
    aptopts=(--aptopt='Acquire::Check-Valid-Until "false"')
    ;;
  *) usage ;;
esac

work=$(mktemp -d "$PROJECT_DIR/build-root.XXXXXX")
root="$work/root"
mounts=()
cleanup() {
  local i
  stop_tracked
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" || true; done
  # And whatever else is mounted inside the root: a run once left a proc
  # there, which rm's --one-file-system then keeps.
  awk -v r="$root/" 'index($5, r) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r m; do umount -l "$m" || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

bind() {  # bind HOST_PATH: the same path inside the root
  # The X servers' socket folder may not exist before the first one starts.
  [ -d "$1" ] || install -d -m 1777 "$1"
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounts+=("$root$1")
}

# The second command of the README's Quick start is its last code block
# there; the first, the one before it. The package is built by the first
# line of the code in its section "Installing".
readme_command() {  # readme_command 1|2 [SECTION]
  awk -v section="## ${2:-Quick start}" '$0 == section { on = 1; next } on && /^## / { exit }
       on && /^```/ { inside = !inside; next } on && inside { print }' README.md |
    sed -n "${1}p"
}

# inside [VAR=VALUE...] -- COMMAND: runs COMMAND with bash in the project's
# copy, with a clean environment.
inside() {
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 "${vars[@]}" bash -c "cd /root/tonmira && $1"
}
# So that the X server's starter can run it with the display it made.
export -f inside
export root

start=$(date +%s)
echo "== making a minimal Debian $version ($release) root"
# From the registry the machine's apt uses: its sources, with its own
# release's name (in suites such as bookworm-updates too) made RELEASE's.
sources=/etc/apt/sources.list.d/debian.sources
suffix=.sources
[ -f "$sources" ] || { sources=/etc/apt/sources.list; suffix=.list; }
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$host_release" ] || fail "/etc/os-release names no release"
sed "s/\b$host_release\b/$release/g" "$sources" >"$work/$release$suffix"
grep -qw "$release" "$work/$release$suffix" || fail "$sources names no suite of $host_release"
mmdebstrap --variant=apt --quiet "${aptopts[@]}" "$release" "$root" "$work/$release$suffix"
[ "$(. "$root/etc/os-release" && echo "$VERSION_CODENAME")" = "$release" ] ||
  fail "the root is not Debian $version"
for dir in /proc /sys /dev /dev/pts /dev/shm; do bind "$dir"; done
if [ "$mode" = package ]; then
  # A clean clone, as a builder would start from; build-package.sh copies
  # it again with git, which the package tools bring.
  git clone --quiet --no-hardlinks "$PROJECT_DIR" "$root/root/tonmira"
  echo "== the clone of HEAD, $(git -C "$root/root/tonmira" log -1 --format='%h %s')"
  [ -z "$(git status --porcelain)" ] || echo "(the changes not committed are not in it)"
else
  copy_tree "$root/root/tonmira"
fi

case "$mode" in
  build)
    command=$(readme_command 1)
    [ -n "$command" ] || fail "no first command in the README's Quick start"
    bind /tmp/.X11-unix
    echo "== running: $command"
    # The command ends by starting the program; with no device it must end
    # at once, and if it does not, it is stopped after 30 s and fails.
    program="$root/root/tonmira/build/tonmira"
    (
      while :; do
        for exe in /proc/[0-9]*/exe; do
          if [ "$(readlink "$exe" 2>/dev/null)" = "$program" ]; then
            pid=${exe#/proc/}
            pid=${pid%/exe}
            await_gone "$pid" 30 && exit 0
            touch "$work/killed"
            stop_pid "$pid"
            exit 0
          fi
        done
        sleep 0.2
      done
    ) &
    track_pid $!
    status=0
    "$PROJECT_DIR/tests/app/own-display.sh" bash -c 'inside DISPLAY="$DISPLAY" -- "$0"' "$command" \
      >"$work/out" 2>"$work/err" || status=$?
    tail -n 20 "$work/out"
    tail -n 5 "$work/err" >&2
    [ ! -e "$work/killed" ] || fail "the program did not exit within 30 s"
    [ "$status" = 0 ] || fail "the first command ended with status $status"
    [ "$(tail -n 1 "$work/err")" = "No default output device available" ] ||
      fail "the program's last line was not the one for no output device"
    ! grep -q '^Default output device:' "$work/out" || fail "the program found a device"
    ;;
  test)
    command=$(readme_command 2)
    [ -n "$command" ] || fail "no second command in the README's Quick start"
    echo "== running: $command"
    inside -- "$command" || fail "the second command failed"
    ;;
  package)
    command=$(readme_command 1 Installing)
    [ -n "$command" ] || fail "no command in the README's section Installing"
    echo "== running: $command"
    inside -- "$command" || fail "the package command failed"
    out="$PROJECT_DIR/build-deb/$release"
    rm -rf "$out"
    mkdir -p "$out"
    cp "$root"/root/tonmira/build-deb/tonmira_* "$out/"
    ls "$out"/tonmira_*.deb
    ;;
  deb)
    # autopkgtest installs the package with what it depends on, then each
    # test's own packages in their turn, and runs the tests of the project's
    # copy (debian/tests/) against /usr/bin/tonmira. Its chroot backend
    # makes and mounts nothing, so the root and its mounts are made above by
    # hand; the unshare backend would make its own, but it maps ids from
    # /etc/subuid, where root on a CI machine has no range. mmdebstrap
    # leaves the root without package lists: --apt-upgrade fetches them.
    name=$(basename "$deb")
    echo "== autopkgtest $name, on Debian $version"
    echo "Depends: $(dpkg-deb -f "$deb" Depends)"
    results="$PROJECT_DIR/build-deb/$release/autopkgtest"
    rm -rf "$results"
    mkdir -p "$(dirname "$results")"
    status=0
    autopkgtest --apt-upgrade --output-dir "$results" "$deb" "$root/root/tonmira/" \
      -- chroot "$root" >"$work/autopkgtest.log" 2>&1 || status=$?
    # Status 2 is a test skipped: here every one applies, so it fails too.
    if [ "$status" != 0 ]; then
      tail -n 60 "$work/autopkgtest.log" >&2
      fail "autopkgtest ended with status $status; its log: $results/log"
    fi
    cat "$results/summary"
    ;;
esac
echo "fresh root ($release): $mode: OK in $(($(date +%s) - start)) s"
