#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on a fresh Debian machine.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libgmock-dev flex python3 libbenchmark-dev universal-ctags strace ncompress)
# Options add what only the benchmarks need, never the build or the tests:
# --corpus: the Fortran sources that bench/fortran_corpus.sh runs through quarn_fortran,
#   the Tcl and Tk libraries (with tclsh) of bench/itcl_corpus.sh, the [incr Widgets]
#   library (with [incr Tk] and [incr Tcl]) of bench/itcl_class_corpus.sh,
#   and GNAT's runtime sources that bench/ada_corpus.sh scans;
# --bench: what only the comparison benchmarks link (pixman for the region benchmark,
#   nlohmann-json for the value-format benchmark), and perf, with which
#   bench/ada_server_corpus.sh shows where quarnada's time goes.
for arg in "$@"; do
  case "$arg" in
    --corpus) pkgs+=(dcl-f77-docs plplot-examples python3-numpy gfortran-12 gcc-12-source tcl8.6 libtk8.6 iwidgets4 gnat-12) ;;
    --bench) pkgs+=(libpixman-1-dev nlohmann-json3-dev linux-perf) ;;
    *) echo "usage: $0 [--corpus] [--bench]" >&2; exit 2 ;;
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
