#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on a fresh Debian machine.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libgmock-dev flex python3 libbenchmark-dev universal-ctags strace)
# --corpus: also the Fortran sources that bench/fortran_corpus.sh runs through
# quarn_fortran and GNAT's runtime sources that bench/ada_corpus.sh scans
# (never needed by the build or the tests).
if [ "${1:-}" = "--corpus" ]; then
  pkgs+=(dcl-f77-docs plplot-examples python3-numpy gfortran-12 gcc-12-source gnat-12)
fi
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
