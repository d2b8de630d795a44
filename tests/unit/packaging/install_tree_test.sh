#!/usr/bin/env bash
# `cmake --install` of the build into a temporary DESTDIR: the product's folder holds exactly the
# product (no tests, benchmarks, demo controller, resolvconf stand-in, static libraries or
# headers) with the right modes, every program resolves its libraries from the system, and the
# desktop entry and the service's unit name the programs of the folder installed to. A prefix
# that an Exec line would have to quote is refused before anything is installed.
#   install_tree_test.sh <cmake> <build folder>
set -euo pipefail
cmake=$1
build=$2
. "$(dirname "$0")/install_checks.sh"
# The install makes folders through the umask, as install(1) does: the usual one.
umask 022

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# install_to <destdir> <prefix>: false, with cmake's output kept in $work/install.log, when the
# install fails.
install_to() {
  DESTDIR=$1 "$cmake" --install "$build" --prefix "$2" >"$work/install.log" 2>&1
}

# The product's folder, share/ included, as `find` prints it: mode, path, "/" after a folder.
# The assets folder's content is checked against the build's on its own.
listing() {
  (cd "$1" && find . -mindepth 1 -path ./data/app_assets/'*' -prune -o \
    \( -type d -printf '%m %P/\n' \) -o -printf '%m %P\n' | sort)
}

expected_listing() {
  {
    printf '%s\n' '755 TRVPNCmd' '755 data/' '644 data/app.so' '755 data/app_assets/' \
      '755 ostrevan' '755 tarvonethd' '644 tunnel.so' \
      '755 lib/' '755 lib/systemd/' '755 lib/systemd/system/' \
      '644 lib/systemd/system/tarvoneth.service' '644 lib/systemd/system/tarvoneth.socket' \
      '755 share/' '755 share/applications/' '644 share/applications/tarvoneth.desktop' \
      '755 share/doc/' '755 share/doc/tarvoneth/' '644 share/doc/tarvoneth/copyright' \
      '644 share/doc/tarvoneth/changelog.Debian.gz' \
      '755 share/polkit-1/' '755 share/polkit-1/actions/' \
      '644 share/polkit-1/actions/com.tarvoneth.vpn.policy' \
      '755 share/icons/' '755 share/icons/hicolor/'
    local size
    for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
      local ext=png
      [ "$size" = scalable ] && ext=svg
      printf '%s\n' "755 share/icons/hicolor/$size/" "755 share/icons/hicolor/$size/apps/" \
        "644 share/icons/hicolor/$size/apps/tarvoneth.$ext"
    done
  } | sort
}

prefix=/opt/tarvoneth
root=$work/root
if ! install_to "$root" "$prefix"; then
  fail "cmake --install failed: $(cat "$work/install.log")"
  finish
fi
folder=$root$prefix

compare_listing "the installed folder" "$(expected_listing)" "$(listing "$folder")"
outside=$(cd "$root" && find . -mindepth 1 ! -path ./opt ! -path "./opt/tarvoneth" \
  ! -path "./opt/tarvoneth/*")
[ -z "$outside" ] || fail "installed outside $prefix: $outside"
stray=$(find "$root" \( -name resolvconf -o -name 'demo_controller*' -o -name '*_tests' \
  -o -name '*_bench' -o -name 'stub_service*' -o -name '*test_host*' -o -name '*.a' \
  -o -name '*.h' -o -name no_export \) -printf '%P\n')
[ -z "$stray" ] || fail "installed what is no part of the product: $stray"

check_assets "$folder/data/app_assets" "$build/bin/data/app_assets"
check_elf_files "$folder"
check_units "$folder/lib/systemd/system" "$prefix"
check_desktop_entry "$folder/share/applications/tarvoneth.desktop" "$prefix" \
  "$folder/share/icons/hicolor"
check_policy "$folder/share/polkit-1/actions/com.tarvoneth.vpn.policy"
gzip -t "$folder/share/doc/tarvoneth/changelog.Debian.gz" || fail "the changelog is no gzip file"

# Another prefix: the files written at install time follow it.
other=/srv/tarvoneth-1.1+test
if install_to "$work/other" "$other"; then
  check_units "$work/other$other/lib/systemd/system" "$other"
  check_desktop_entry "$work/other$other/share/applications/tarvoneth.desktop" "$other" \
    "$work/other$other/share/icons/hicolor"
else
  fail "install to $other failed: $(cat "$work/install.log")"
fi

# Prefixes an Exec line would read differently are refused up front.
for refused in "/opt/tar voneth" "/opt/tarvoneth'x" '/opt/$(id)' '/opt/a&b' '/'; do
  destdir=$work/refused
  if install_to "$destdir" "$refused"; then
    fail "install to prefix \"$refused\" was not refused"
  elif ! grep -q "Install prefix" "$work/install.log"; then
    fail "install to prefix \"$refused\" failed for another reason: $(cat "$work/install.log")"
  fi
  if [ -n "$(find "$destdir" -type f 2>/dev/null)" ]; then
    fail "refused prefix \"$refused\" still installed files"
  fi
  rm -rf "$destdir"
done

finish
