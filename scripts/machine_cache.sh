# The machine-wide cache that every clone on this machine shares: Qt for Windows
# and libsodium for Windows (scripts/windows_qt, scripts/windows_sodium) and the compiler cache
# (ccache). Sourced by scripts/setup, scripts/trees.sh, scripts/windows_qt and
# scripts/windows_sodium.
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

# Points the link $2 at the keyed build $1 (atomically), marks that build as the newest used
# (its stamp file $3 and the folder itself), and removes every other build of the same name
# pattern but the one used most recently before it, so that a clone still on the previous key
# keeps its build.
publish_cache_entry() {
  local keyed=$1 link=$2 stamp=$3
  local cache pattern
  cache=$(dirname "$keyed")
  pattern=$(basename "$keyed" | sed 's/-[^-]*$//')
  mkdir -p "$(dirname "$link")"
  ln -sfn "$keyed" "$link.new-link"
  mv -T "$link.new-link" "$link"
  touch "$keyed/$stamp" "$keyed"
  local old
  ls -1dt "$cache/$pattern"-* 2>/dev/null | grep -v '/work-' | tail -n +3 | while read -r old; do
    echo "machine cache: removing $old (two newer keys are kept)"
    rm -rf "$old"
  done
}
