# Debian source packages for the libraries the Windows tree cross-builds (scripts/windows_qt,
# scripts/windows_sodium): source entries for apt, and a package fetched and unpacked with
# Debian's patches applied. Sourced; the caller defines log() and as_root().

debian_sources_file=/etc/apt/sources.list.d/tarvoneth-deb-src.sources

# The source version of an installed binary package.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# A deb-src entry for each suite of the Debian archive the machine installs from, in a file of
# our own; apt-get update when the entries are new or a wanted source is not indexed.
#   ensure_source_entries PACKAGE VERSION [PACKAGE VERSION...]
ensure_source_entries() {
  local codename entries
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  entries=$(python3 "$(dirname "${BASH_SOURCE[0]}")/deb_src_entries.py" "$codename" \
    "$debian_sources_file")
  local update=false
  if [ -n "$entries" ] && [ "$entries" != "$(cat "$debian_sources_file" 2>/dev/null || true)" ]; then
    log "adding source entries in $debian_sources_file"
    printf '%s\n' "$entries" | as_root tee "$debian_sources_file" >/dev/null
    update=true
  fi
  local package version
  while [ "$#" -gt 0 ]; do
    package=$1 version=$2
    shift 2
    if ! apt-cache showsrc --only-source "$package" 2>/dev/null | grep -qx "Version: $version"; then
      update=true
    fi
  done
  if "$update"; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
      -o Acquire::Retries=3 update -qq
  fi
}

# Fetches a source package into DOWNLOADS (checked against the archive's signed index) and
# unpacks it, with Debian's patches applied, into DIR.
#   unpack_source PACKAGE VERSION DOWNLOADS DIR
unpack_source() {
  local package=$1 version=$2 downloads=$3 dir=$4
  mkdir -p "$downloads"
  (cd "$downloads" && apt-get -o Acquire::Retries=3 source --download-only -qq "$package=$version")
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  dpkg-source --no-copy -x "$downloads/${package}_${version#*:}.dsc" "$dir" >/dev/null
}
