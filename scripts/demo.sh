#!/usr/bin/env bash
# Builds everything and shows a parser at work on a sample file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=ON >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x scripts/demo-run.sh ]; then
  bash scripts/demo-run.sh build/release
fi
