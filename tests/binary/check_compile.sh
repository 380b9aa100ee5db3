#!/usr/bin/env bash
# check_compile.sh KIND FLAGS... -- SOURCE...
# Compiles each library source (syntax and semantics only, no code) with
# the compiler command and library flags FLAGS, the first of them the
# compiler itself.
#   standard  every source must compile as ISO C++20: -std=c++20
#             -pedantic-errors turns every language extension into an error.
#   binary64  the compiler targets 32-bit x86; each row of the table below
#             adds its flags, and the build must fail with the row's message
#             (or compile, for the SSE2 row that shows the others fail for
#             the reason tested and no other).
set -uo pipefail
kind=$1
shift
flags=()
while [ "$1" != "--" ]; do flags+=("$1"); shift; done
shift
sources=("$@")

compile() {
  local source
  for source in "${sources[@]}"; do
    "${flags[@]}" "$@" -std=c++20 -fsyntax-only "$source" 2>&1 || return 1
  done
}

status=0
case $kind in
  standard)
    if ! output=$(compile -pedantic-errors); then
      echo "FAIL: not standard C++20:"
      echo "$output"
      status=1
    fi
    ;;
  binary64)
    # Extra flags | the message the build must stop with ("" = it compiles).
    rows=(
      "-msse2 -mfpmath=sse|"
      "-mfpmath=387|SSE2, not x87"
      "-mfpmath=387|FLT_EVAL_METHOD 0"
      "-msse2 -mfpmath=sse -ffast-math|fast-math"
    )
    if [[ "${flags[0]}" != *clang* ]]; then
      # GCC can split double arithmetic between both units; clang cannot.
      rows+=("-msse2 -mfpmath=sse,387|FLT_EVAL_METHOD 0")
    fi
    for row in "${rows[@]}"; do
      extra=${row%%|*} message=${row#*|}
      read -ra extra_flags <<<"$extra"
      output=$(compile "${extra_flags[@]}")
      result=$?
      if [ -z "$message" ]; then
        if [ $result -ne 0 ]; then
          echo "FAIL: $extra: does not compile:"
          echo "$output"
          status=1
        fi
      elif [ $result -eq 0 ]; then
        echo "FAIL: $extra: compiled, but must stop with '$message'"
        status=1
      elif [[ "$output" != *"$message"* ]]; then
        echo "FAIL: $extra: failed without '$message':"
        echo "$output"
        status=1
      else
        echo "$extra: refused ($message)"
      fi
    done
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
exit $status
