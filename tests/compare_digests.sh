#!/usr/bin/env bash
# compare_digests.sh LINUX_DIGEST WINDOWS_COMMAND...
# Runs the Linux build's velmar_digest and the Windows one (WINDOWS_COMMAND:
# the emulator and the program) and fails unless both print the same
# well-formed digest of the library's results.
set -uo pipefail
linux_program=$1
shift
status=0

digest_of() {
  local label=$1 output
  shift
  if ! output=$("$@" | tr -d '\r'); then
    echo "FAIL: the $label digest program failed: $*" >&2
    return 1
  fi
  if ! [[ "$output" =~ ^[0-9a-f]{16}$ ]]; then
    echo "FAIL: the $label digest program printed '$output'" >&2
    return 1
  fi
  echo "$output"
}

# The Linux program must load its own libvelmar.so, not the library that
# the Windows tests name.
linux=$(digest_of Linux env -u VELMAR_LIBRARY "$linux_program") || status=1
windows=$(digest_of Windows "$@") || status=1
[ $status -eq 0 ] || exit 1
echo "Linux:   $linux"
echo "Windows: $windows"
if [ "$linux" != "$windows" ]; then
  echo "FAIL: the digests differ"
  exit 1
fi
