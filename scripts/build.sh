#!/usr/bin/env bash
# Builds everything for Linux (library, tool, tests, benchmarks), lists what
# the library exports and renders the chart with the velmar tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
echo "libvelmar exports:"
nm -D --defined-only build/linux/src/previewer/libvelmar.so
build/linux/tools/velmar chart --out build/linux/chart.png
echo "chart: build/linux/chart.png (build/linux/tools/velmar --help for more)"
