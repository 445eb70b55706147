#!/usr/bin/env bash
# Installs what is missing of what the build and the tests need on a Debian
# machine, with apt-get (through sudo unless run as root).
#   usage: scripts/setup.sh [--corpus] [--bench]
set -euo pipefail
pkgs=(cmake ninja-build g++ flex python3 libgtest-dev)
# Options add what only the benchmarks need, never the build or the tests:
# --corpus: the Fortran sources that bench/fortran_corpus.sh runs through quarn_fortran,
#   the Tcl and Tk libraries (with tclsh) of bench/itcl_corpus.sh, the [incr Widgets]
#   library (with [incr Tk] and [incr Tcl]) of bench/itcl_class_corpus.sh, tcllib, tklib
#   and BWidget, which bench/itcl_speed.sh and itcl_same_answers.sh add to the Tcl corpus,
#   and GNAT's runtime sources that bench/ada_corpus.sh scans;
# --bench: the micro-benchmarks' library (-DQUARN_BENCH=ON), ctags that the corpus
#   runs compare with, strace for bench/request_syscalls.sh, compress for the LZW
#   comparison of bench/stream_corpus.sh, what only the comparison benchmarks link
#   (pixman for the region benchmark, nlohmann-json for the value-format benchmark),
#   and perf, with which bench/ada_server_corpus.sh shows where quarnada's time goes.
for arg in "$@"; do
  case "$arg" in
    --corpus) pkgs+=(dcl-f77-docs plplot-examples python3-numpy gfortran-12 gcc-12-source tcl8.6 libtk8.6 iwidgets4 tcllib tklib bwidget gnat-12) ;;
    --bench) pkgs+=(libbenchmark-dev universal-ctags strace ncompress libpixman-1-dev nlohmann-json3-dev linux-perf) ;;
    *) echo "usage: $0 [--corpus] [--bench]" >&2; exit 2 ;;
  esac
done
if ! command -v apt-get >/dev/null || ! command -v dpkg >/dev/null; then
  echo "setup.sh: no apt-get and dpkg, the only package manager it knows; install by hand: ${pkgs[*]}" >&2
  exit 1
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
