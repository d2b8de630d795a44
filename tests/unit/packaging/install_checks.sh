# Checks of an installed product, shared by the install and package tests (sourced by bash).
# Each check reports every fault it finds through `fail`; the test exits non-zero at its end when
# any was found, so one run shows them all.

faults=0
fail() {
  echo "FAIL: $*" >&2
  faults=$((faults + 1))
}

finish() {
  if [ "$faults" -ne 0 ]; then
    echo "$faults fault(s)" >&2
    exit 1
  fi
  echo "all checks passed"
}

# compare_listing <what> <expected text> <actual text>: the two listings, one entry a line, must
# be equal; the difference is shown.
compare_listing() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    fail "$what differs from the expected one (- expected, + installed):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | grep '^[<>]' |
      sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

# expected_listing <prefix>: what an install under <prefix> holds, one entry a line, sorted:
# "<mode> <path>" (a folder's path ends in "/") or "link <path> -> <target>", paths relative to
# the root; the assets folder's content is checked against the build's on its own (check_assets).
expected_listing() {
  local prefix=${1#/} folder="" part
  {
    for part in ${prefix//\// }; do
      folder+="$part/"
      echo "755 $folder"
    done
    local programs=${folder}lib/tarvoneth shared=${folder}share units=${folder}lib/systemd/system
    printf '755 %s/\n' "${folder}bin" "${folder}lib" "$programs" "$programs/data" \
      "${folder}lib/systemd" "$units" "$shared" "$shared/tarvoneth" \
      "$shared/tarvoneth/app_assets" "$shared/applications" "$shared/metainfo" "$shared/man" \
      "$shared/man/man1" "$shared/man/man8" "$shared/doc" "$shared/doc/tarvoneth" \
      "$shared/polkit-1" "$shared/polkit-1/actions" "$shared/icons" "$shared/icons/hicolor"
    printf '755 %s\n' "$programs/ostrevan" "$programs/tarvonethd" "$programs/TRVPNCmd"
    printf '644 %s\n' "$programs/tunnel.so" "$programs/data/app.so" "$units/tarvoneth.service" \
      "$units/tarvoneth.socket" "$shared/applications/tarvoneth.desktop" \
      "$shared/metainfo/com.tarvoneth.vpn.metainfo.xml" "$shared/man/man1/tarvoneth.1.gz" \
      "$shared/man/man8/tarvonethd.8.gz" "$shared/doc/tarvoneth/copyright" \
      "$shared/doc/tarvoneth/changelog.gz" "$shared/polkit-1/actions/com.tarvoneth.vpn.policy"
    echo "link ${folder}bin/tarvoneth -> ../lib/tarvoneth/ostrevan"
    echo "link $programs/data/app_assets -> ../../../share/tarvoneth/app_assets"
    local size ext
    for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
      ext=png
      [ "$size" = scalable ] && ext=svg
      printf '755 %s/\n' "$shared/icons/hicolor/$size" "$shared/icons/hicolor/$size/apps"
      echo "644 $shared/icons/hicolor/$size/apps/tarvoneth.$ext"
    done
  } | sort
}

# check_documents <share folder> <version>: the manual pages format without a warning, the
# AppStream metadata validates (without fetching its URLs), and its newest release is the
# package's version, as the changelog's newest entry is.
check_documents() {
  local shared=$1 version=$2 page report
  for page in man1/tarvoneth.1.gz man8/tarvonethd.8.gz; do
    if [ ! -s "$shared/man/$page" ]; then
      fail "no manual page $page"
    elif ! report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$shared/man/$page" 2>&1 >/dev/null) ||
      [ -n "$report" ]; then
      fail "manual page $page: $report"
    fi
  done
  local metainfo=$shared/metainfo/com.tarvoneth.vpn.metainfo.xml
  if ! report=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1); then
    fail "AppStream metadata: does not validate: $report"
  fi
  local newest
  newest=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")
  [ "$newest" = "$version" ] || fail "AppStream metadata: newest release $newest, not $version"
  newest=$(gzip -dc "$shared/doc/tarvoneth/changelog.gz" | sed -n '1s/^tarvoneth (\([^)]*\)).*/\1/p')
  [ "$newest" = "$version" ] || fail "changelog: newest entry $newest, not $version"
  local launchable
  launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo")
  [ -f "$shared/applications/$launchable" ] ||
    fail "AppStream metadata: its launchable $launchable is not installed"
}

# check_assets <installed app_assets> <build's app_assets>: the engine's assets folder is
# installed whole (same files, 0644 files in 0755 folders) and holds what the UI loads.
check_assets() {
  local installed=$1 built=$2
  if [ ! -d "$installed" ]; then
    fail "no assets folder $installed"
    return
  fi
  compare_listing "the assets folder" \
    "$(cd "$built" && find . -mindepth 1 \( -type d -printf '755 %P/\n' \) -o -printf '644 %P\n' | sort)" \
    "$(cd "$installed" && find . -mindepth 1 \( -type d -printf '%m %P/\n' \) -o -printf '%m %P\n' | sort)"
  local file
  for file in assets/app_icon.png assets/try_on.ico assets/try_off.ico assets/ui/power-on.png \
    fonts/Pretendard-Regular.otf fonts/Poppins-Bold.ttf icons/flags/png/kr.png; do
    [ -s "$installed/$file" ] || fail "assets: $file is missing or empty"
  done
}

# check_elf_files <folder>: every ELF file resolves all its libraries from the system's library
# folders (Qt, QCoro and the rest come from Debian's packages), carries no RPATH or RUNPATH
# that could point into a build tree, and is hardened: relocations read-only and bound at load
# time (RELRO, BIND_NOW). Fortified libc calls show only where the compiler knows a buffer's
# size, so they are asked of the programs together: none at all means no _FORTIFY_SOURCE.
check_elf_files() {
  local folder=$1 file magic count=0 fortified=0
  while IFS= read -r -d '' file; do
    magic=
    LC_ALL=C read -r -n 4 magic <"$file" || true
    [ "$magic" = $'\x7fELF' ] || continue
    count=$((count + 1))
    local name=${file#"$folder"/} libraries
    if ! libraries=$(ldd "$file" 2>&1); then
      fail "$name: ldd failed: $libraries"
      continue
    fi
    if grep -q 'not found' <<<"$libraries"; then
      fail "$name: unresolved libraries: $(grep 'not found' <<<"$libraries" | tr -s ' \t' ' ')"
    fi
    local outside
    outside=$(sed -n 's/.*=> \(\/[^ ]*\) (.*/\1/p' <<<"$libraries" |
      grep -v -E '^/(usr/)?lib(64)?/' || true)
    [ -z "$outside" ] || fail "$name: libraries from outside the system's folders: $outside"
    local dynamic
    dynamic=$(readelf -d "$file")
    if grep -q -E '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
      fail "$name: has a run path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
    fi
    grep -q -E '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$name: not bound now"
    local segments
    segments=$(readelf -l -W "$file")
    grep -q GNU_RELRO <<<"$segments" || fail "$name: no RELRO segment"
    fortified=$((fortified + $(readelf --dyn-syms -W "$file" | grep -E ' __[a-z_]+_chk@' |
      grep -c -v __stack_chk_fail || true)))
  done < <(find "$folder" -type f -print0)
  [ "$fortified" -gt 0 ] || fail "no fortified libc call in any program: built without _FORTIFY_SOURCE"
  [ "$count" -eq 5 ] ||
    fail "expected 5 ELF files (ostrevan, tarvonethd, TRVPNCmd, tunnel.so, app.so), found $count"
}

# check_units <unit folder> <prefix>: the service's unit runs the installed tarvonethd as
# systemd's notify service, stops it with KillMode=mixed and time for a take-down, keeps its
# runtime folder over a restart and is hardened; the socket unit listens where the window looks.
# (systemd-analyze verifies them in the installed-package test, which has a whole system.)
check_units() {
  local folder=$1 prefix=$2
  local service=$folder/tarvoneth.service socket=$folder/tarvoneth.socket key
  for key in "ExecStart=$prefix/lib/tarvoneth/tarvonethd" Type=notify KillMode=mixed TimeoutStopSec=45 \
    RuntimeDirectory=tarvoneth RuntimeDirectoryPreserve=yes StateDirectory=tarvoneth \
    LogsDirectory=tarvoneth "CapabilityBoundingSet=CAP_NET_ADMIN CAP_NET_RAW" \
    NoNewPrivileges=yes "DeviceAllow=/dev/net/tun rw" Requires=tarvoneth.socket; do
    grep -q -x -F "$key" "$service" || fail "tarvoneth.service: no line $key"
  done
  for key in ListenStream=/run/tarvoneth/agent.sock SocketMode=0666 WantedBy=sockets.target; do
    grep -q -x -F "$key" "$socket" || fail "tarvoneth.socket: no line $key"
  done
}

# check_desktop_entry <file> <prefix> <icon theme folder>: the entry validates, runs the
# window (ostrevan, as the desktop user) and names an installed icon.
check_desktop_entry() {
  local file=$1 prefix=$2 icons=$3 report
  if [ ! -f "$file" ]; then
    fail "no desktop entry $file"
    return
  fi
  if ! report=$(desktop-file-validate "$file" 2>&1); then
    fail "desktop entry: does not validate: $report"
  elif [ -n "$report" ]; then
    fail "desktop entry: the validator warns: $report"
  fi
  local key
  local program=$prefix/lib/tarvoneth/ostrevan
  for key in "Exec=$program" "TryExec=$program" "Icon=tarvoneth" "Terminal=false"; do
    grep -q -x -F "$key" "$file" || fail "desktop entry: no line $key"
  done
  [ -s "$icons/scalable/apps/tarvoneth.svg" ] || fail "icon: no scalable tarvoneth.svg"
  local size
  for size in 16 24 32 48 64 128 256; do
    local png=$icons/${size}x$size/apps/tarvoneth.png
    if [ ! -s "$png" ]; then
      fail "icon: no ${size}x$size tarvoneth.png"
    elif [ "$(od -An -tu1 -j 16 -N 8 "$png" | tr -s ' ' | sed 's/^ //')" != \
      "0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ]; then
      fail "icon: ${size}x$size tarvoneth.png is not $size × $size pixels"
    fi
  done
}

# check_policy <file>: the polkit action is well-formed XML in the order polkit's DTD gives: the
# one action the service asks for, granted to the active local session and to others with an
# administrator's password (kept for a while).
check_policy() {
  local file=$1
  if ! xmllint --noout "$file"; then
    fail "polkit action: not well-formed XML"
    return
  fi
  value() { xmllint --xpath "string($1)" "$file"; }
  local action='/policyconfig/action[@id="com.tarvoneth.vpn.control"]'
  [ "$(xmllint --xpath "count(/policyconfig/action)" "$file")" = 1 ] ||
    fail "polkit action: expected one action"
  [ "$(xmllint --xpath "count($action)" "$file")" = 1 ] ||
    fail "polkit action: no com.tarvoneth.vpn.control"
  [ "$(value "$action/defaults/allow_active")" = yes ] ||
    fail "polkit action: allow_active is not yes"
  local level
  for level in allow_any allow_inactive; do
    [ "$(value "$action/defaults/$level")" = auth_admin_keep ] ||
      fail "polkit action: $level is not auth_admin_keep"
  done
  [ "$(xmllint --xpath "count($action/annotate)" "$file")" = 0 ] ||
    fail "polkit action: no program is run through polkit any more"
  local children="" i
  for ((i = 1; i <= $(xmllint --xpath "count($action/*)" "$file"); i++)); do
    children+="$(value "name($action/*[$i])") "
  done
  [[ $children =~ ^(description\ )+(message\ )+(icon_name\ )?defaults\ $ ]] ||
    fail "polkit action: children out of the DTD's order: $children"
}
