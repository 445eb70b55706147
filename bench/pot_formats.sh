#!/bin/bash
# The value formats against nlohmann::json: installs Debian's
# nlohmann-json3-dev when missing, builds the benchmark and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f /usr/include/nlohmann/json.hpp ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y nlohmann-json3-dev || { $sudo apt-get update && $sudo apt-get install -y nlohmann-json3-dev; }
fi
cmake -S . -B build/bench -G Ninja -DQUARN_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j4 --target pot_formats
build/bench/bench/pot_formats
