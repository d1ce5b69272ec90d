#!/usr/bin/env bash
# The Debian package built from a copy of the source tree as `make package` builds it
# (dpkg-buildpackage with debhelper, nocheck), checked with Debian's own tools:
#   check-package.sh SOURCE_DIR VERSION
# lintian must report nothing at all (pedantic and info tags included), hardening-check must
# find Debian's hardening in the program, the desktop entry and the AppStream metainfo must pass
# desktop-file-validate and appstreamcli, the package must depend on what the program loads at
# run time (each package once), a dbgsym package must carry the program's debug symbols, and the
# program unpacked into a temporary root must run from there.
set -euo pipefail

source_dir=$(realpath "$1")
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without Debian's tools the package cannot be built and checked: in CI (CI=true) that fails,
# elsewhere the test is skipped (77) with one line saying what is missing.
missing=()
for tool in dpkg-buildpackage dpkg-parsechangelog dh lintian hardening-check desktop-file-validate appstreamcli \
            dpkg-deb readelf rsvg-convert; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  part="${missing[*]} (the Build-Depends of debian/control: scripts/install-deps)"
  ci=${CI:-}
  if [ "${ci,,}" = true ] || [ "$ci" = 1 ]; then fail "CI=true, and this test needs $part"; fi
  echo "magazin_package: partial run: without $part: tests magazin_package" >&2
  exit 77
fi

work=$(mktemp -d /tmp/magazin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Only the source: no build trees, no repository, nothing a build left in debian/.
mkdir "$work/src"
tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' --exclude=./.git --exclude='./.ci' \
    --exclude=./debian/.debhelper --exclude=./debian/magazin --exclude=./debian/tmp \
    --exclude='./debian/*.log' --exclude='./debian/*.substvars' --exclude=./debian/files -cf - . \
  | tar -C "$work/src" -xf -
changelog_version=$(dpkg-parsechangelog -l "$work/src/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "debian/changelog says $changelog_version, CMake says $version"

(cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=${JOBS:-$(nproc)}" DEB_BUILD_PROFILES=nocheck \
   dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 \
  || { tail -50 "$work/build.log" >&2; fail "dpkg-buildpackage could not build the package"; }
deb=$work/magazin_${version}_$(dpkg --print-architecture).deb
dbgsym=$work/magazin-dbgsym_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb")"
[ -f "$dbgsym" ] || fail "no dbgsym package"
grep -q '^   dh_builddeb' "$work/build.log" || fail "the package was not built by debhelper's dh"

lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$work"/magazin_"${version}"_*.changes \
  >"$work/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian.log" >"$work/lintian.tags" || true
[ ! -s "$work/lintian.tags" ] || { cat "$work/lintian.tags" >&2; fail "lintian reports tags"; }

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
# Debian 12's start files carry no control-flow protection marking, so no program built on it
# can pass that one check.
hardening-check --nocfprotection "$root/bin/magazin" || fail "hardening-check"
desktop-file-validate "$root/share/applications/magazin.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

# What the menu and the package need, each in its place.
expected=(
  bin/magazin share/applications/magazin.desktop share/icons/hicolor/scalable/apps/magazin.svg
  share/magazin/schema/sqlserver.sql share/magazin/schema/sqlserver-demo.sql share/magazin/schema/postgresql.sql
  share/magazin/schema/sqlite.sql share/man/man1/magazin.1.gz share/doc/magazin/copyright
  share/doc/magazin/changelog.gz
)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/magazin.png"); done
for file in "${expected[@]}"; do [ -s "$root/$file" ] || fail "the package lacks /usr/$file"; done
for size in 16 48 256; do
  # The width and height in a PNG's header, bytes 17 to 24.
  read -r width height < <(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/${size}x${size}/apps/magazin.png" \
    | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done
grep -qx 'Categories=Office;Database;' "$root/share/applications/magazin.desktop" || fail "desktop categories"
grep -q '^Name\[ru\]=' "$root/share/applications/magazin.desktop" || fail "no Russian name in the desktop entry"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libqt6keychain1 \
               libodbc2 tdsodbc libsecret-1-0 fonts-liberation; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done
repeated=$(sed 's/, /\n/g' <<<"$depends" | awk '{print $1}' | sort | uniq -d)
[ -z "$repeated" ] || fail "Depends names $repeated more than once: $depends"

# The debug symbols of the program, found by its build id.
build_id=$(readelf -n "$root/bin/magazin" | awk '/Build ID/ {print $3}')
[[ $(dpkg-deb -c "$dbgsym") == *"usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"* ]] \
  || fail "the dbgsym package lacks the debug symbols of build id $build_id"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/magazin" --version </dev/null)
[ "$out" = "magazin $version" ] || fail "the unpacked program's --version said: $out"
echo "package $(basename "$deb") checked"
