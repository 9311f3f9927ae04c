# Installs into a scratch prefix and validates what a desktop sees: the
# binary, the launcher, the icon and the AppStream data, all under the
# application identifier the program registers, and the manual page; and
# that they, the build and the package name one release.
#   validate.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

source "$source_dir/tests/support/app_id.sh"
app_id=$(application_id "$source_dir")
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
# One release everywhere: the version the build was configured with, and
# the newest entries of the package's changelog and of the AppStream data
# and the manual page's header, name one version on one day.
same() {  # same WHAT FOUND EXPECTED
  [ "$2" = "$3" ] || fail "$1 is '$2', not '$3'"
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
changelog=$source_dir/debian/changelog
# The package's revision, if any, is not the program's.
same "the changelog's version" "$(sed -n '1s/^tonmira (\([^)-]*\).*/\1/p' "$changelog")" "$version"
stamp=$(sed -n '0,/^ -- /s/^ -- .*>  //p' "$changelog")
# The day as written, whatever the zone.
day=$(date -d "$(cut -d ' ' -f 2-4 <<<"$stamp")" +%F) || fail "the changelog's date '$stamp' does not read as a date"
release=$(grep -o '<release [^>]*>' "$metainfo" | head -n 1)
same "the metainfo's version" "$(sed -n 's/.* version="\([^"]*\)".*/\1/p' <<<"$release")" "$version"
same "the metainfo's date" "$(sed -n 's/.* date="\([^"]*\)".*/\1/p' <<<"$release")" "$day"
header=$(head -n 1 "$page")
same "the manual page's version" "$(sed -n 's/.*"Tonmira \([^"]*\)".*/\1/p' <<<"$header")" "$version"
same "the manual page's date" "$(sed -n 's/^\.TH [^ ]* [^ ]* \([^ ]*\) .*/\1/p' <<<"$header")" "$day"
echo "desktop files: OK"
