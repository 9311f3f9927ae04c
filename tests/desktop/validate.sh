# Installs into a scratch prefix and validates what a desktop sees there
# (check_installed.sh), and that those files, the build and the package
# name one release.
#   validate.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

bash "$(dirname "$0")/check_installed.sh" "$prefix" "$source_dir"

source "$source_dir/tests/support/app_id.sh"
app_id=$(application_id "$source_dir")
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
page="$prefix/share/man/man1/tonmira.1"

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
