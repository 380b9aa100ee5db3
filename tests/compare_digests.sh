#!/usr/bin/env bash
# compare_digests.sh REFERENCE_DIGEST COMMAND...
# Runs the reference build's velmar_digest (the x86-64 Linux one) and that
# of the build under test (COMMAND: the emulator, if any, and the program)
# and fails unless both print the same well-formed digests of the library's
# results, one line for each rounding mode.
set -uo pipefail
reference_program=$1
shift
status=0

digests_of() {
  local label=$1 output
  shift
  if ! output=$("$@" | tr -d '\r'); then
    echo "FAIL: the $label digest program failed: $*" >&2
    return 1
  fi
  if ! [[ "$output" =~ ^to-nearest\ [0-9a-f]{16}$'\n'upward\ [0-9a-f]{16}$'\n'downward\ [0-9a-f]{16}$'\n'toward-zero\ [0-9a-f]{16}$ ]]; then
    echo "FAIL: the $label digest program printed '$output'" >&2
    return 1
  fi
  echo "$output"
}

# The reference program must load its own libvelmar.so, not the library
# that the tests of this build name.
reference=$(digests_of reference env -u VELMAR_LIBRARY "$reference_program") || status=1
tested=$(digests_of tested "$@") || status=1
[ $status -eq 0 ] || exit 1
echo "x86-64 Linux:"
echo "$reference"
echo "this build:"
echo "$tested"
if [ "$reference" != "$tested" ]; then
  echo "FAIL: the digests differ"
  exit 1
fi
