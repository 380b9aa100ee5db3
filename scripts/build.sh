#!/usr/bin/env bash
# Builds everything: the Linux library, tool, tests and benchmarks, and
# velmar.dll with its tests and velmar.exe from both Windows toolchains, and
# the Python wheel; lists what each library exports and renders the chart
# with the velmar tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
for preset in linux windows-mingw windows-clang; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
echo "libvelmar.so exports:"
nm -D --defined-only build/linux/src/libvelmar.so
for preset in windows-mingw windows-clang; do
  echo "velmar.dll ($preset) exports, ordinal and name:"
  /usr/bin/python3 -c 'import sys, pefile
for e in pefile.PE(sys.argv[1]).DIRECTORY_ENTRY_EXPORT.symbols:
    print("  %d %s" % (e.ordinal, e.name.decode()))' "build/$preset/src/velmar.dll"
done
build/linux/tools/velmar chart --out build/linux/chart.png
echo "Python wheel: $(ls build/linux/bindings/python/velmar-*.whl)"
echo "chart: build/linux/chart.png (build/linux/tools/velmar --help for more)"
