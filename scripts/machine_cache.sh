# The machine-wide cache that every clone on this machine shares: Qt for Windows
# (scripts/windows_qt) and the compiler cache (ccache). Sourced by scripts/setup, scripts/trees.sh
# and scripts/windows_qt.
#
# It lives in TARVONETH_CACHE_DIR when that is set, else in /var/cache/tarvoneth for root and in
# ~/.cache/tarvoneth for anyone else. What it holds ends up in the programs we ship, so each of
# its folders must belong to the user who builds (root for /var/cache) and be writable by nobody
# else: a folder that fails that check stops the build instead of being used.

machine_cache_root() {
  if [ -n "${TARVONETH_CACHE_DIR:-}" ]; then
    realpath -m "$TARVONETH_CACHE_DIR"
  elif [ "$(id -u)" -eq 0 ]; then
    echo /var/cache/tarvoneth
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/tarvoneth"
  fi
}

# Makes the folder $1 (and its missing parents) private to the current user, and fails unless
# it is a real folder of that user's that neither group nor others may write.
ensure_cache_folder() {
  local dir=$1
  (umask 022 && mkdir -p "$dir")
  if [ -L "$dir" ] || [ ! -d "$dir" ]; then
    echo "machine cache: $dir is not a folder" >&2
    return 1
  fi
  local owner mode
  read -r owner mode < <(stat -c '%u %a' "$dir")
  if [ "$owner" != "$(id -u)" ] || (((8#$mode & 8#022) != 0)); then
    echo "machine cache: $dir must belong to $(id -un) and be writable by nobody else" \
      "(it is owned by uid $owner, mode $mode); remove it or fix it by hand" >&2
    return 1
  fi
}

# The cache folder $1 under the root, checked with the root itself.
machine_cache_folder() {
  local root
  root=$(machine_cache_root)
  ensure_cache_folder "$root" && ensure_cache_folder "$root/$1" && echo "$root/$1"
}
