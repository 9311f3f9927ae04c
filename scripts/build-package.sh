#!/usr/bin/env bash
# Builds the Debian package, source and binary, from a clean copy of the
# tree, with its tests, and checks both with lintian: no tag at all, pedantic
# and informational ones included. The source package is built so that
# lintian sees it, and with it the package's own tests (debian/tests/),
# which make its Testsuite field.
#   build-package.sh [OUT_DIR]    default OUT_DIR: build-deb
# The .deb, the .dsc and the rest land in OUT_DIR; dpkg-buildpackage writes
# beside the tree it builds, so the copy keeps them out of the clone's
# parent folder.
# This builds on the machine it runs on, for its release. For a fresh root
# of a release (Debian 12, 13 or testing), from a clean clone:
# fresh-root-check.sh package RELEASE.
# Needs: scripts/install-deps.sh test package
source "$(dirname "$0")/lib.sh"
cd "$PROJECT_DIR"
out=$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)

# Build-Depends come from the one list of packages.
listed=$(bash scripts/install-deps.sh --list test package)
for dep in $(sed -n '/^Build-Depends:/,/^[^ ]/s/^ \+\([a-z0-9][a-z0-9.+-]*\).*/\1/p' debian/control); do
  [ "$dep" = debhelper-compat ] || grep -qx "$dep" <<<"$listed" ||
    fail "debian/control: $dep is not in scripts/install-deps.sh"
done

version=$(dpkg-parsechangelog -S Version)
tree="$out/tonmira-$version"
rm -rf "$tree" "$out"/tonmira_*
copy_tree "$tree"

# The build-time tests run in parallel like the suite's.
jobs=$(nproc)
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc)

deb=$(ls "$out"/tonmira_"$version"_*.deb)
grep -qx 'Testsuite: autopkgtest' "$out/tonmira_$version.dsc" || fail "the source package declares no tests"
# Standards-Version names the newest policy that Debian 12's lintian knows
# (a newer one is a warning there); Debian 13's lintian calls that out of
# date.
lintian --fail-on error,warning,info,pedantic --info --display-info --pedantic \
  --suppress-tags out-of-date-standards-version "$out"/tonmira_"$version"_*.changes
echo "package: $deb"
