#!/usr/bin/env bash
# The Debian package, built with `cpack -G DEB` into a temporary folder: its name and control
# fields (Depends holds what the programs link, found by dpkg-shlibdeps, and what they run, ask
# or load by name), its file list with modes and owners (Debian's layout: the programs in
# /usr/lib/tarvoneth, what is the same on every architecture in /usr/share, the units in
# /usr/lib/systemd/system), its maintainer scripts, the unpacked files checked like an install,
# and lintian, Debian's own checks. The modes must not depend on the umask of the one who packs.
#   debian_package_test.sh <cpack> <build folder> <version>
set -euo pipefail
cpack=$1
build=$2
version=$3
. "$(dirname "$0")/install_checks.sh"
# Packed under the strictest umask: the package's modes must not depend on it.
umask 077

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  fail "cpack failed: $(cat "$work/cpack.log")"
  finish
fi
deb=$work/tarvoneth_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  fail "no $(basename "$deb"); cpack made: $(cd "$work" && ls ./*.deb 2>/dev/null)"
  finish
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvoneth ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is $(field Maintainer)"

# Depends, one entry a line with version bounds dropped.
missing=()
depends=$(field Depends | tr ',' '\n' | sed -E 's/ *\([^)]*\)//g; s/^ +//; s/ +$//')
for entry in wireguard-tools wireguard-go iproute2 nftables procps "openresolv | resolvconf" polkitd \
  qt6-wayland \
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
  libsodium23 libuuid1 libsystemd0 libc6; do
  grep -q -x -F "$entry" <<<"$depends" || missing+=("$entry")
done
[ "${#missing[@]}" -eq 0 ] || fail "Depends lacks ${missing[*]}: $(field Depends)"
# The window is Qt Widgets: nothing of Qt Quick or QML is needed at run time. (What it uses of
# QCoro is header-only, so no QCoro library is either.)
! grep -q -E 'qml|quick' <<<"$depends" || fail "Depends names Qt Quick or QML: $(field Depends)"

# The file list in the form of expected_listing: "<mode> <path>" or "link <path> -> <target>",
# the assets folder's content apart.
contents=$(dpkg-deb -c "$deb")
listing=$(awk '
  function octal(bits, i, n, value) {
    value = ""
    for (i = 2; i <= 10; i += 3) {
      n = (substr(bits, i, 1) != "-") * 4 + (substr(bits, i + 1, 1) != "-") * 2 + \
        (substr(bits, i + 2, 1) != "-")
      value = value n
    }
    return value
  }
  $6 == "./" || $6 ~ /^\.\/usr\/share\/tarvoneth\/app_assets\/./ { next }
  { path = substr($6, 3)
    if ($7 == "->") print "link " path " -> " $8; else print octal($1) " " path }' <<<"$contents" |
  sort)
compare_listing "the package's file list" "$(expected_listing /usr)" "$listing"
not_root=$(awk '$2 != "root/root"' <<<"$contents")
[ -z "$not_root" ] || fail "files not owned by root: $not_root"

# Maintainer scripts: postinst enables and starts the socket, prerm stops the service (which takes
# the tunnel down) before anything goes, postrm drops the keys and the logs on purge. What they
# do is tried on an installed package by the installed-package test.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  if [ ! -x "$work/control/$script" ]; then
    fail "no executable $script"
  else
    sh -n "$work/control/$script" || fail "$script: not valid sh"
  fi
done
grep -q 'deb-systemd-helper enable tarvoneth.socket' "$work/control/postinst" ||
  fail "postinst does not enable the socket"
grep -q 'deb-systemd-invoke stop tarvoneth.service tarvoneth.socket' "$work/control/prerm" ||
  fail "prerm does not stop the service"
grep -q -x '    rm -rf /run/tarvoneth /var/lib/tarvoneth /var/log/tarvoneth' "$work/control/postrm" ||
  fail "postrm does not remove the keys and the logs on purge"

# The unpacked files, checked as an install; the programs are stripped, and the version block
# that the version reader finds in ostrevan survives that.
root=$work/root
# Unpacked as dpkg would; a user who is not root unpacks through the umask.
(umask 022 && dpkg-deb -x "$deb" "$root")
programs=$root/usr/lib/tarvoneth
check_assets "$programs/data/app_assets" "$build/bin/data/app_assets"
check_elf_files "$programs"
check_units "$root/usr/lib/systemd/system" /usr
check_desktop_entry "$root/usr/share/applications/tarvoneth.desktop" /usr \
  "$root/usr/share/icons/hicolor"
check_policy "$root/usr/share/polkit-1/actions/com.tarvoneth.vpn.policy"
check_documents "$root/usr/share" "$version"
readelf -S "$programs/ostrevan" | grep -q '\.debug_info' && fail "ostrevan is not stripped"
readelf -p .tarvoneth.version "$programs/ostrevan" | grep -q -E "\] +${version//./\\.}$" ||
  fail "ostrevan lost its version block"

# Debian's own checks: no error and no warning, and none silenced: the package carries no
# lintian overrides. (Its informational notes stay, such as the fonts the window bundles outside
# the system's font folders, which no other program is meant to pick up.)
[ ! -e "$root/usr/share/lintian" ] ||
  fail "the package overrides lintian: $(find "$root/usr/share/lintian" -type f -exec cat {} +)"
if ! report=$(lintian --no-cfg --fail-on none --display-level '>=warning' "$deb" 2>&1); then
  fail "lintian failed to run: $report"
fi
complaints=$(grep -E '^[EW]: ' <<<"$report" || true)
[ -z "$complaints" ] || fail "lintian: $complaints"

finish
