#!/usr/bin/env bash
# `cmake --install` of the build into a temporary DESTDIR, in Debian's layout under the prefix:
# it holds exactly the product (no tests, benchmarks, demo controller, resolvconf stand-in,
# static libraries or headers) with the right modes, every program resolves its libraries from
# the system and is hardened, the manual pages and the AppStream metadata check out, and the
# desktop entry and the service's unit name the programs of the prefix installed to. A prefix
# that an Exec line would have to quote is refused before anything is installed.
#   install_tree_test.sh <cmake> <build folder> <version>
set -euo pipefail
cmake=$1
build=$2
version=$3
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

# Everything installed under the root, as `find` prints it: mode and path ("/" after a folder),
# or a link and its target. The assets folder's content is checked against the build's on its
# own.
listing() {
  (cd "$1" && find . -mindepth 1 -path "./*/share/tarvoneth/app_assets/*" -prune -o \
    \( -type d -printf '%m %P/\n' \) -o \( -type l -printf 'link %P -> %l\n' \) -o \
    -printf '%m %P\n' | sort)
}

prefix=/usr
root=$work/root
if ! install_to "$root" "$prefix"; then
  fail "cmake --install failed: $(cat "$work/install.log")"
  finish
fi
compare_listing "the install" "$(expected_listing "$prefix")" "$(listing "$root")"
stray=$(find "$root" \( -name resolvconf -o -name 'demo_controller*' -o -name '*_tests' \
  -o -name '*_bench' -o -name 'stub_service*' -o -name '*test_host*' -o -name '*.a' \
  -o -name '*.h' -o -name no_export \) -printf '%P\n')
[ -z "$stray" ] || fail "installed what is no part of the product: $stray"

check_assets "$root/usr/lib/tarvoneth/data/app_assets" "$build/bin/data/app_assets"
check_elf_files "$root/usr/lib/tarvoneth"
check_units "$root/usr/lib/systemd/system" "$prefix"
check_desktop_entry "$root/usr/share/applications/tarvoneth.desktop" "$prefix" \
  "$root/usr/share/icons/hicolor"
check_policy "$root/usr/share/polkit-1/actions/com.tarvoneth.vpn.policy"
check_documents "$root/usr/share" "$version"

# Another prefix: the files written at install time follow it.
other=/srv/tarvoneth-1.1+test
if install_to "$work/other" "$other"; then
  compare_listing "the install to $other" "$(expected_listing "$other")" "$(listing "$work/other")"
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
