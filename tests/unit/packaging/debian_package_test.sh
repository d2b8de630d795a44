#!/usr/bin/env bash
# The Debian package, built with `cpack -G DEB` into a temporary folder: its name and control
# fields (Depends holds what the programs link, found by dpkg-shlibdeps, and what they run, ask
# or load by name), its file list with modes and owners (the product's folder in /opt/tarvoneth,
# the desktop entry, icons, polkit action and documents in /usr/share, the units in
# /usr/lib/systemd/system), its maintainer scripts, and the unpacked files checked like an
# install. The modes must not depend on the umask of the one who packs.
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
for entry in wireguard-tools wireguard-go iproute2 nftables "openresolv | resolvconf" polkitd \
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
  libsodium23 libuuid1 libsystemd0 libc6; do
  grep -q -x -F "$entry" <<<"$depends" || missing+=("$entry")
done
[ "${#missing[@]}" -eq 0 ] || fail "Depends lacks ${missing[*]}: $(field Depends)"
# The window is Qt Widgets: nothing of Qt Quick or QML is needed at run time. (What it uses of
# QCoro is header-only, so no QCoro library is either.)
! grep -q -E 'qml|quick' <<<"$depends" || fail "Depends names Qt Quick or QML: $(field Depends)"

# The file list: "mode owner path [-> target]", the assets folder's content apart.
contents=$(dpkg-deb -c "$deb")
listing=$(awk '$6 !~ /^\.\/opt\/tarvoneth\/data\/app_assets\/./ {
  line = $1 " " $2 " " $6; if ($7 == "->") line = line " -> " $8; print line }' <<<"$contents" |
  sort)
expected=$(
  {
    printf 'drwxr-xr-x root/root ./%s/\n' opt opt/tarvoneth opt/tarvoneth/data \
      opt/tarvoneth/data/app_assets usr usr/bin usr/lib usr/lib/systemd usr/lib/systemd/system \
      usr/share usr/share/applications usr/share/doc usr/share/doc/tarvoneth \
      usr/share/icons usr/share/icons/hicolor usr/share/polkit-1 usr/share/polkit-1/actions
    printf -- '-rwxr-xr-x root/root ./opt/tarvoneth/%s\n' ostrevan tarvonethd TRVPNCmd
    printf -- '-rw-r--r-- root/root ./%s\n' opt/tarvoneth/tunnel.so opt/tarvoneth/data/app.so \
      usr/lib/systemd/system/tarvoneth.service usr/lib/systemd/system/tarvoneth.socket \
      usr/share/applications/tarvoneth.desktop usr/share/doc/tarvoneth/copyright \
      usr/share/doc/tarvoneth/changelog.Debian.gz \
      usr/share/polkit-1/actions/com.tarvoneth.vpn.policy
    for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
      ext=png
      [ "$size" = scalable ] && ext=svg
      printf 'drwxr-xr-x root/root ./usr/share/icons/hicolor/%s/\n' "$size" "$size/apps"
      printf -- '-rw-r--r-- root/root ./usr/share/icons/hicolor/%s/apps/tarvoneth.%s\n' "$size" "$ext"
    done
    echo 'lrwxrwxrwx root/root ./usr/bin/tarvoneth -> /opt/tarvoneth/ostrevan'
  } | sort
)
compare_listing "the package's file list" "$expected" "$listing"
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
folder=$root/opt/tarvoneth
check_assets "$folder/data/app_assets" "$build/bin/data/app_assets"
check_elf_files "$folder"
check_units "$root/usr/lib/systemd/system" /opt/tarvoneth
check_desktop_entry "$root/usr/share/applications/tarvoneth.desktop" /opt/tarvoneth \
  "$root/usr/share/icons/hicolor"
check_policy "$root/usr/share/polkit-1/actions/com.tarvoneth.vpn.policy"
gzip -t "$root/usr/share/doc/tarvoneth/changelog.Debian.gz" || fail "the changelog is no gzip file"
readelf -S "$folder/ostrevan" | grep -q '\.debug_info' && fail "ostrevan is not stripped"
readelf -p .tarvoneth.version "$folder/ostrevan" | grep -q -E "\] +${version//./\\.}$" ||
  fail "ostrevan lost its version block"

finish
