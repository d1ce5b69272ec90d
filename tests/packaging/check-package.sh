#!/usr/bin/env bash
# The Debian package made from a build tree, checked with Debian's own tools:
#   check-package.sh CPACK BUILD_DIR VERSION [RSVG_CONVERT]
# cpack makes the .deb in a temporary folder; lintian must report no error on it, the desktop
# entry and the AppStream metainfo inside must pass desktop-file-validate and appstreamcli, the
# package must depend on what the program loads at run time, and the program unpacked into a
# temporary root must run from there.
set -euo pipefail

cpack=$1
build=$2
version=$3
rsvg_convert=${4:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without Debian's tools the package cannot be checked: in CI (CI=true) that fails, elsewhere
# the test is skipped (77) with one line saying what is missing.
missing=()
for tool in lintian desktop-file-validate appstreamcli dpkg-deb; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
case $rsvg_convert in ""|*-NOTFOUND) missing+=("rsvg-convert (looked for when the build is configured)") ;; esac
if [ ${#missing[@]} -gt 0 ]; then
  part="${missing[*]} (packages lintian, desktop-file-utils, appstream, dpkg-dev, librsvg2-bin: scripts/install-deps)"
  ci=${CI:-}
  if [ "${ci,,}" = true ] || [ "$ci" = 1 ]; then fail "CI=true, and this test needs $part"; fi
  echo "magazin_package: partial run: without $part: tests magazin_package" >&2
  exit 77
fi

work=$(mktemp -d /tmp/magazin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(ls "$work"/out/magazin_"$version"_*.deb 2>/dev/null) || fail "no magazin_${version}_*.deb in $work/out"

lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors"
fi

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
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
               libodbc2 tdsodbc libsecret-1-0; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/magazin" --version </dev/null)
[ "$out" = "magazin $version" ] || fail "the unpacked program's --version said: $out"
[ ! -s "$work/lintian.log" ] || { echo "lintian (no errors):"; cat "$work/lintian.log"; }
echo "package $(basename "$deb") checked"
