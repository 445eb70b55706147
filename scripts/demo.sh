#!/usr/bin/env bash
# Installs what is missing, builds the five programs and the protocol client
# (not the tests) and shows each parser server at work on a sample of its
# language (scripts/demo-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target quarn_fortran quarnada quarnitcl quarnpython tagfilter quarnclient
bash scripts/demo-run.sh build/demo
