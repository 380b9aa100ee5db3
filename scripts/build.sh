#!/usr/bin/env bash
# Builds everything for Linux and lists what the library exports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
echo "libvelmar exports:"
nm -D --defined-only build/linux/src/previewer/libvelmar.so
