#!/usr/bin/env bash
# Builds every preset and runs all of its tests; ends with one summary line
# over all presets. Exits non-zero if anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1

presets=(linux linux-sanitize linux-fuzz windows-mingw windows-clang linux-aarch64 linux-s390x
         linux-i686 linux-riscv64 linux-ppc64el wasm32)
# VELMAR_JOBS caps build and test parallelism (default: every processor).
jobs=${VELMAR_JOBS:-$(nproc)}
passed=0 failed=0 status=0
for preset in "${presets[@]}"; do
  echo "=== $preset"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: build failed"
    status=1 failed=$((failed + 1))
    continue
  fi
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  # ctest's summary: "N% tests passed, F tests failed out of T".
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$summary" ]; then
    status=1 failed=$((failed + 1))
  else
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    passed=$((passed + t - f)) failed=$((failed + f))
  fi
  rm -f "$log"
done
echo "all presets: $passed passed, $failed failed"
exit $status
