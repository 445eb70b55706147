#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on a fresh Debian machine.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libgmock-dev flex python3 libbenchmark-dev universal-ctags ncompress)
# --bench: also what only the comparison benchmarks link (pixman for the region benchmark).
for arg in "$@"; do
  case "$arg" in
    --bench) pkgs+=(libpixman-1-dev) ;;
    *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
