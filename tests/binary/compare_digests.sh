#!/usr/bin/env bash
# compare_digests.sh STORED REFERENCE_DIGEST [COMMAND...]
# Runs the reference build's velmar_digest (the x86-64 Linux one) and fails
# unless it prints well-formed digests of the library's results, one line
# for each rounding mode, equal to those stored in STORED (tests/data/
# digests.txt, without its comment lines). Builds that share one change of
# the bits in some mode would still agree with each other: the stored
# digests catch that. Given COMMAND (the emulator, if any, and the program
# of the build under test), that program must print the same digests too.
set -uo pipefail
stored_file=$1 reference_program=$2
shift 2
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

stored=$(grep -v '^#' "$stored_file") || status=1
# The reference program must load its own libvelmar.so, not the library
# that the tests of this build name.
reference=$(digests_of reference env -u VELMAR_LIBRARY "$reference_program") || status=1
[ $status -eq 0 ] || exit 1
echo "x86-64 Linux:"
echo "$reference"
if [ "$reference" != "$stored" ]; then
  echo "stored in $stored_file:"
  echo "$stored"
  echo "FAIL: the x86-64 Linux digests differ from the stored ones"
  exit 1
fi
[ $# -gt 0 ] || exit 0
tested=$(digests_of tested "$@") || exit 1
echo "this build:"
echo "$tested"
if [ "$reference" != "$tested" ]; then
  echo "FAIL: the digests differ"
  exit 1
fi
