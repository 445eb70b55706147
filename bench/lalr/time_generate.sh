#!/usr/bin/env bash
# Times the table generator on a synthetic grammar of about 900 productions
# (the size of the Fortran grammar); the target is under 10 seconds.
# Usage: bench/lalr/time_generate.sh [groups]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
gen="$here/../../Tools/lalrgen/lalrgen.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_grammar.py" --groups "${1:-26}" > "$work/big.grammar"
start=$(date +%s.%N)
python3 "$gen" "$work/big.grammar" --name big --output-dir "$work" --stats
end=$(date +%s.%N)
python3 -c "import sys; print('generation took %.2f s' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$end"
