#!/usr/bin/env bash
# Tries the project as a new user would, on a minimal Debian 12 root made
# with mmdebstrap, with no sound card and no sound server:
#   fresh-root-check.sh build     the README's first command, exactly as
#                                 written, on the host's Xvfb: it must end
#                                 with the program's one line for no device,
#                                 and status 0
#   fresh-root-check.sh test      the README's second command, exactly as
#                                 written
#   fresh-root-check.sh deb FILE  apt-get install ./FILE; the program, the
#                                 launcher, the AppStream data, the icon and
#                                 the manual page where a desktop and man
#                                 look for them, and valid
# Runs as root. Needs: scripts/install-deps.sh test package
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$PROJECT_DIR"

mode=${1:-}
case "$mode" in
  build | test) ;;
  deb) deb=$(realpath "${2:?usage: $0 deb FILE.deb}") ;;
  *) echo "usage: $0 build|test|deb FILE.deb" >&2; exit 2 ;;
esac

work=$(mktemp -d "$PROJECT_DIR/build-root.XXXXXX")
root="$work/root"
mounts=()
watcher=
cleanup() {
  local i
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" || true; done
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
# there; the first, the one before it.
readme_command() {  # readme_command 1|2
  awk '/^## Quick start/ { on = 1; next } on && /^## / { exit }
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
echo "== making a minimal Debian 12 root"
# From the registry the machine's apt uses.
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
mmdebstrap --variant=apt --quiet bookworm "$root" "$sources"
for dir in /proc /sys /dev /dev/pts /dev/shm; do bind "$dir"; done
copy_tree "$root/root/tonmira"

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
            for _ in $(seq 150); do
              kill -0 "$pid" 2>/dev/null || exit 0
              sleep 0.2
            done
            kill "$pid" 2>/dev/null && touch "$work/killed"
            exit 0
          fi
        done
        sleep 0.2
      done
    ) &
    watcher=$!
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
  deb)
    cp "$deb" "$root/root/tonmira/"
    name=$(basename "$deb")
    echo "== apt-get install ./$name"
    inside DEBIAN_FRONTEND=noninteractive -- "apt-get update -qq && apt-get install -y -qq ./$name" ||
      fail "the package did not install"
    app_id=org.tonmira.Tonmira
    for file in /usr/bin/tonmira \
      /usr/share/applications/$app_id.desktop \
      /usr/share/metainfo/$app_id.metainfo.xml \
      /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
      /usr/share/man/man1/tonmira.1.gz; do
      [ -f "$root$file" ] || fail "$file is not installed"
    done
    desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
    appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml"
    # man finds the page by name where the package put it.
    page=$(MANPATH="$root/usr/share/man" man -w tonmira)
    [ "$page" = "$root/usr/share/man/man1/tonmira.1.gz" ] || fail "man finds '$page'"
    MANPATH="$root/usr/share/man" MANWIDTH=80 man tonmira 2>&1 | grep -q 'pure-tone generator' ||
      fail "man tonmira does not show the page"
    bind /tmp/.X11-unix
    status=0
    "$PROJECT_DIR/tests/app/own-display.sh" bash -c 'inside DISPLAY="$DISPLAY" -- "timeout 30 tonmira"' \
      >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 0 ] || fail "the installed program ended with status $status"
    [ "$(cat "$work/err")" = "No default output device available" ] ||
      fail "the installed program printed: $(cat "$work/err")"
    ;;
esac
echo "fresh root: $mode: OK in $(($(date +%s) - start)) s"
