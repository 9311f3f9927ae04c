# The files a desktop and man look for under an installation PREFIX, all
# named after the application identifier the program registers: the
# binary, the launcher, the icon, the AppStream data and the manual page
# (gzipped or not, as a package or cmake installs it); each present and
# valid by the tools the desktop uses. Needs no build: the package's own
# tests run it against /usr.
#   check_installed.sh PREFIX SOURCE_DIR
set -euo pipefail
prefix=$1
source_dir=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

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
page=""
for candidate in "$prefix"/share/man/man1/tonmira.1{,.gz}; do
  if [ -f "$candidate" ]; then page=$candidate; break; fi
done
[ -n "$page" ] || fail "no manual page"

desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic "$metainfo"
# Any warning of either formatter fails.
warnings=$(zcat -f "$page" | LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
mandoc -Tlint -W warning "$page" || fail "mandoc finds fault with the manual page"

grep -qx "Exec=tonmira" "$desktop" || fail "Exec is not the installed binary"
grep -qx "Icon=$app_id" "$desktop" || fail "Icon is not $app_id"
grep -qx "StartupNotify=true" "$desktop" || fail "no StartupNotify"
grep -q "^Categories=.*Audio" "$desktop" || fail "not in the Audio family"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id differs"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"
