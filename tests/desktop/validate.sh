# Installs into a scratch prefix and validates what a desktop sees: the
# binary, the launcher, the icon and the AppStream data, all under the
# application identifier the program registers, and the manual page.
#   validate.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

app_id=$(sed -n 's/.*APPLICATION_ID = "\([^"]*\)".*/\1/p' "$source_dir/src/shell/activation.h")
[ -n "$app_id" ] || fail "no application identifier found"
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
icon="$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"

[ -x "$prefix/bin/tonmira" ] || fail "binary not installed"
[ -f "$desktop" ] || fail "no $app_id.desktop"
[ -f "$metainfo" ] || fail "no $app_id.metainfo.xml"
[ -f "$icon" ] || fail "no $app_id.svg"
page="$prefix/share/man/man1/tonmira.1"
[ -f "$page" ] || fail "no manual page"

desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic "$metainfo"
# Any warning of either formatter fails.
warnings=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$page" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
mandoc -Tlint -W warning "$page" || fail "mandoc finds fault with the manual page"

grep -qx "Exec=tonmira" "$desktop" || fail "Exec is not the installed binary"
grep -qx "Icon=$app_id" "$desktop" || fail "Icon is not $app_id"
grep -qx "StartupNotify=true" "$desktop" || fail "no StartupNotify"
grep -q "^Categories=.*Audio" "$desktop" || fail "not in the Audio family"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id differs"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"
echo "desktop files: OK"
