#!/usr/bin/env bash
# The Linux programs' command lines, run for real: --help and --version answer on standard
# output with status 0 and start nothing (the window needs no display for them); an argument a
# program does not take is refused with one line on standard error and status 2. The window
# judges its arguments after Qt took its own (-platform).
#   command_line_test.sh <program folder> <version>
set -uo pipefail
programs=$1
version=$2
faults=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check <program> <status> <stdout's first line, a regex or -> <stderr, a regex or -> args...
# Run without a display and with nothing of Qt's platform chosen, unless the arguments choose.
check() {
  local program=$1 status=$2 out=$3 err=$4
  shift 4
  local got
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work" \
    timeout 20 "$programs/$program" "$@" >"$work/out" 2>"$work/err" </dev/null
  got=$?
  local what="$program $*"
  local problems=()
  [ "$got" -eq "$status" ] || problems+=("status $got, not $status")
  if [ "$out" = - ]; then
    [ ! -s "$work/out" ] || problems+=("printed on standard output: $(head -c 300 "$work/out")")
  elif ! head -n 1 "$work/out" | grep -q -E -x -- "$out"; then
    problems+=("standard output does not begin with /$out/: $(head -c 300 "$work/out")")
  fi
  if [ "$err" = - ]; then
    [ ! -s "$work/err" ] || problems+=("printed on standard error: $(head -c 300 "$work/err")")
  elif [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q -E -x -- "$err" "$work/err"; then
    problems+=("standard error is not one line /$err/: $(head -c 300 "$work/err")")
  fi
  if [ "${#problems[@]}" -ne 0 ]; then
    printf 'FAIL: %s: %s\n' "$what" "${problems[@]}" >&2
    faults=$((faults + 1))
  fi
}

v=${version//./\\.}
usage='usage: %s.*'
unknown="%s: unknown argument '%s' \\(see %s --help\\)"
# shellcheck disable=SC2059
{
  check ostrevan 0 "$(printf "$usage" tarvoneth)" - --help
  check ostrevan 0 "tarvoneth $v" - --version
  check ostrevan 0 "$(printf "$usage" tarvoneth)" - --hidden --help
  check ostrevan 0 "tarvoneth $v" - -platform offscreen --version
  check ostrevan 2 - "$(printf "$unknown" tarvoneth --bogus tarvoneth)" -platform offscreen --bogus
  check ostrevan 2 - "$(printf "$unknown" tarvoneth extra tarvoneth)" -platform offscreen --hidden extra
  check ostrevan 2 - "$(printf "$unknown" tarvoneth -x tarvoneth)" -platform offscreen -x --help
  check tarvonethd 0 "$(printf "$usage" tarvonethd)" - --help
  check tarvonethd 0 "tarvonethd $v" - --version
  check tarvonethd 2 - "$(printf "$unknown" tarvonethd --bogus tarvonethd)" --bogus
  check tarvonethd 2 - "$(printf "$unknown" tarvonethd /service tarvonethd)" /service
  check TRVPNCmd 0 "$(printf "$usage" TRVPNCmd)" - --help
  check TRVPNCmd 0 "TRVPNCmd $v" - --version
  check TRVPNCmd 2 - "$(printf "$unknown" TRVPNCmd --bogus TRVPNCmd)" /service --bogus
  check TRVPNCmd 2 - "TRVPNCmd: missing argument \\(see TRVPNCmd --help\\)"
}
if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s)" >&2
  exit 1
fi
echo "all checks passed"
