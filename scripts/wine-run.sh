#!/usr/bin/env bash
# Runs Windows programs under Wine in a private prefix, quietly and without
# a display, as the tests and tools of the Windows presets need.
#
#   wine-run.sh --boot PREFIX            create and initialise the prefix and
#                                        keep its wineserver running
#   wine-run.sh --stop PREFIX            shut its wineserver down and report
#                                        the runs that were made again
#   wine-run.sh PREFIX PROGRAM [ARG...]  run PROGRAM, exit with its status
#   wine-run.sh --stream PREFIX PROGRAM [ARG...]
#                                        the same with PROGRAM writing to this
#                                        script's own streams (for tests of
#                                        pipes and terminals), and no second
#                                        run
#
# A prefix that does not exist yet is booted before the first program runs.
# Now and then Wine fails to start a program: status 1 and no output at all,
# which no program of this project ever gives. Such a run is made once more
# and noted in PREFIX.reruns (not on the program's own streams, which tests
# compare byte for byte).
set -euo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

mode=run
case "${1:-}" in
  --boot | --stop | --stream) mode=${1#--}; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: $0 [--boot|--stop] PREFIX [PROGRAM ARG...]" >&2; exit 2; }
[ "$mode" != run ] && [ "$mode" != stream ] || [ $# -ge 2 ] || { echo "$0: no program to run" >&2; exit 2; }

mkdir -p "$(dirname "$1")"
export WINEPREFIX
WINEPREFIX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
export WINEDEBUG=-all
# No Mono or Gecko installers, and no windows to show.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

boot() {
  # Several tests may start at once; one of them boots the prefix.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  # A server that stays up until --stop, with Wine's services started
  # once: otherwise every program starts a new server and new services,
  # which costs seconds each time. Those processes outlive this script, so
  # none of them may hold on to the caller's output (ctest and the tests
  # wait for it to close).
  # (--persistent fails if the server is already up, which is as good.)
  mkdir -p "$WINEPREFIX"
  "$wineserver" --persistent </dev/null >/dev/null 2>&1 || true
  # The server writes the registry files out late; this marker says the
  # prefix has been initialised.
  if [ ! -f "$WINEPREFIX/velmar-booted" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/velmar-booted"
  else
    "$wine" wineboot </dev/null >/dev/null 2>&1
  fi
  flock --unlock 9
  exec 9>&-
}

case "$mode" in
  boot) rm -f "$WINEPREFIX.reruns"; boot ;;
  stop)
    [ ! -d "$WINEPREFIX" ] || "$wineserver" --kill || true
    if [ -s "$WINEPREFIX.reruns" ]; then
      echo "runs made again after Wine failed to start them:"
      cat "$WINEPREFIX.reruns"
    fi
    ;;
  stream)
    [ -f "$WINEPREFIX/velmar-booted" ] || boot
    exec "$wine" "$@"
    ;;
  run)
    [ -f "$WINEPREFIX/velmar-booted" ] || boot
    out=$(mktemp) err=$(mktemp)
    trap 'rm -f "$out" "$err"' EXIT
    for attempt in 1 2; do
      status=0
      "$wine" "$@" >"$out" 2>"$err" || status=$?
      [ "$attempt" = 1 ] && [ "$status" = 1 ] && [ ! -s "$out" ] && [ ! -s "$err" ] || break
      echo "$*" >>"$WINEPREFIX.reruns"
    done
    cat "$out"
    cat "$err" >&2
    exit "$status"
    ;;
esac
