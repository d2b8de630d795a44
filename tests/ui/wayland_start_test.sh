#!/usr/bin/env bash
# The window on a Wayland-only desktop: a headless weston (no X server, no tray) and Qt's wayland
# platform, as a Wayland session without Xwayland gives it. The window must draw its first frame
# there; without Qt's Wayland platform plugin (qt6-wayland, which the package depends on) it
# cannot start at all.
#   wayland_start_test.sh <test host> <program folder>
set -uo pipefail
host=$1
programs=$2
work=$(mktemp -d)
chmod 0700 "$work"
weston_pid=
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null && wait "$window_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in weston window.err; do
    [ -s "$work/$log" ] && { echo "--- $log" >&2; tail -n 30 "$work/$log" >&2; }
  done
  exit 1
}

# wait_for <seconds> <command...>: true once the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

socket=wayland-trv-$$
env -u DISPLAY XDG_RUNTIME_DIR="$work" weston --backend=headless-backend.so \
  --socket="$socket" --idle-time=0 --no-config --width=1280 --height=800 >"$work/weston" 2>&1 &
weston_pid=$!
wait_for 20 test -S "$work/$socket" || fail "weston did not start"

env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY="$socket" \
  QT_QPA_PLATFORM=wayland HOME="$work" XDG_CONFIG_HOME="$work/config" \
  TARVONETH_TEST_PROGRAM="$programs" TARVONETH_TEST_AGENT_SOCKET="$work/no-service.sock" \
  TARVONETH_TEST_INSTANCE="$work" "$host" >"$work/window.out" 2>"$work/window.err" &
window_pid=$!
# shellcheck disable=SC2317
drawn() {
  grep -q -x "first frame" "$work/window.out" || ! kill -0 "$window_pid" 2>/dev/null
}
wait_for 60 drawn || fail "the window did not draw within 60 s"
grep -q -x "first frame" "$work/window.out" || fail "the window ended before its first frame"
! grep -q "Could not find the Qt platform plugin" "$work/window.err" ||
  fail "Qt has no Wayland platform"
# Without a tray the window says how to quit instead of hiding.
wait_for 10 grep -q "notice: No system tray was found" "$work/window.err" ||
  fail "the window did not show the no-tray notice"
kill "$window_pid"
wait "$window_pid"
status=$?
window_pid=
[ "$status" -eq 0 ] || fail "the window ended with status $status on SIGTERM"
echo "the window drew on Wayland and ended cleanly"
