#!/usr/bin/env bash
# scripts/test.sh [--quick]
# Builds every preset and runs all of its tests; ends with each preset's
# build and test times and one summary line over all presets. Exits non-zero
# if anything fails. --quick builds and tests the linux preset alone (its
# default tests: no long label), the check to run between commits.
#
# Presets are built one after another, each with every processor; a built
# preset's tests run while the later presets build (one preset's tests at a
# time, two once every preset is built), so that the serial stretches of
# either leave no processor idle, and no build waits for tests. Each
# preset's test log is printed at the end.
# Builds share what they can: the cross builds compare their results with
# the linux build's digest program rather than building their own, and
# windows-clang and windows-zip run the tool and test programs of
# windows-mingw against their own velmar.dll rather than building them again.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1

# Every test preset named after its configure preset, in the order of
# CMakePresets.json (linux-long, the long checks, is left out): linux comes
# before the cross builds, windows-mingw before windows-clang.
mapfile -t presets < <(/usr/bin/python3 -c 'import json
for preset in json.load(open("CMakePresets.json"))["testPresets"]:
    if preset["name"] == preset.get("configurePreset"):
        print(preset["name"])')
case ${1:-} in
  --quick) presets=(linux) ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
# VELMAR_JOBS caps build and test parallelism (default: every processor).
jobs=${VELMAR_JOBS:-$(nproc)}
logs=$(mktemp -d)
runners=()
trap 'kill "${runners[@]}" 2>/dev/null; rm -rf "$logs"' EXIT
passed=0 failed=0 status=0
declare -A build_time test_time
started=$SECONDS

# Cache entries through which a preset reuses what an earlier preset built
# in this run (empty ones, if that did not build, make it build its own).
declare -A built
shared_arguments() {
  # CI turns the warnings on the project's own code into errors.
  echo "-DVELMAR_WERROR=$([ "${CI:-}" = true ] && echo ON || echo OFF)"
  case $1 in
    linux|linux-sanitize|linux-fuzz) ;;
    *) echo "-DVELMAR_NATIVE_DIGEST=${built[linux]:+$PWD/build/linux/tests/velmar_digest}" ;;
  esac
  # (The web page's test compares its chart with the linux build's tool's.)
  [ "$1" = wasm32 ] && echo "-DVELMAR_NATIVE_TOOL=${built[linux]:+$PWD/build/linux/tools/velmar}"
  # (The shared programs' digest test needs the linux build's digest program.)
  [ "$1" = windows-clang ] || [ "$1" = windows-zip ] &&
    echo "-DVELMAR_HOST_PROGRAMS=${built[windows-mingw]:+${built[linux]:+$PWD/build/windows-mingw}}"
}

# Adds the counts of ctest's summary in LOG ("N% tests passed, F tests
# failed out of T") to the totals; no summary counts as a failure.
count() {
  local summary f t
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  if [ -z "$summary" ]; then
    status=1 failed=$((failed + 1))
  else
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    passed=$((passed + t - f)) failed=$((failed + f))
  fi
}

# Runs the tests of each built preset in turn, as the presets are built
# (each one's tests once, however many runners there are): the test log,
# exit status and time of PRESET go to $logs/PRESET, .status and .seconds.
run_tests() {
  local preset begin result
  for preset in "${presets[@]}"; do
    while [ ! -e "$logs/$preset.built" ] && [ ! -e "$logs/$preset.failed" ]; do sleep 1; done
    [ -e "$logs/$preset.built" ] && mkdir "$logs/$preset.taken" 2>/dev/null || continue
    begin=$SECONDS
    ctest --preset "$preset" -j "$jobs" >"$logs/$preset" 2>&1
    result=$?
    echo $((SECONDS - begin)) >"$logs/$preset.seconds"
    echo $result >"$logs/$preset.status"
    echo "=== $preset: tests finished ($([ $result -eq 0 ] && echo passed || echo failed))"
  done
}

run_tests &
runners+=($!)
for preset in "${presets[@]}"; do
  echo "=== $preset"
  begin=$SECONDS
  mapfile -t shared < <(shared_arguments "$preset")
  if ! cmake --preset "$preset" "${shared[@]}" >/dev/null ||
     ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: build failed"
    build_time[$preset]=$((SECONDS - begin))
    status=1 failed=$((failed + 1))
    touch "$logs/$preset.failed"
    continue
  fi
  build_time[$preset]=$((SECONDS - begin))
  built[$preset]=1
  touch "$logs/$preset.built"
done
# The processors the builds had take the tests of a second preset.
run_tests &
runners+=($!)
wait "${runners[@]}"

for preset in "${presets[@]}"; do
  [ -n "${built[$preset]:-}" ] || continue
  echo "=== $preset: tests"
  cat "$logs/$preset"
  count "$logs/$preset"
  [ "$(<"$logs/$preset.status")" = 0 ] || status=1
  test_time[$preset]=$(<"$logs/$preset.seconds")
done

echo "=== times (s; tests run while later presets build)"
printf '%-16s %6s %6s\n' preset build test
for preset in "${presets[@]}"; do
  printf '%-16s %6s %6s\n' "$preset" "${build_time[$preset]:--}" "${test_time[$preset]:--}"
done
echo "wall time: $((SECONDS - started)) s"
echo "presets: $passed passed, $failed failed"
exit $status
