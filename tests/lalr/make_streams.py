#!/usr/bin/env python3
"""Writes token streams for the engine's damaged-input test on a large grammar.

One stream per line: a flag (1 = undamaged sentence, 0 = damaged) and the
terminal codes. Sentences are random derivations of the grammar; damaged
ones are cut, have tokens dropped, doubled, replaced or inserted.
"""
import argparse
import importlib.util
import random
import sys

# The shared sentence maker sits next to this script; its byte code is not
# to land in the source tree.
sys.dont_write_bytecode = True
from sentences import random_sentence  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--lalrgen", required=True)
ap.add_argument("--grammar", required=True)
ap.add_argument("--output", required=True)
ap.add_argument("--count", type=int, default=1500)
ap.add_argument("--seed", type=int, default=11)
args = ap.parse_args()

found = importlib.util.spec_from_file_location("lalrgen", args.lalrgen)
lalrgen = importlib.util.module_from_spec(found)
found.loader.exec_module(lalrgen)

g = lalrgen.read_grammar(args.grammar)
lalrgen.analyse(g)
rng = random.Random(args.seed)
terminals = sorted(t for t in g.term_name if t != 0)


def damage(tokens):
    for _ in range(rng.randint(1, 5)):
        at = rng.randint(0, max(0, len(tokens) - 1))
        op = rng.randint(0, 4)
        if op == 0:
            del tokens[at:]
        elif op == 1 and tokens:
            del tokens[at]
        elif op == 2 and tokens:
            tokens.insert(at, tokens[at])
        elif op == 3 and tokens:
            tokens[at] = rng.choice(terminals)
        else:
            tokens.insert(at, rng.choice(terminals + [999, -5]))
    return tokens


with open(args.output, "w") as f:
    for i in range(args.count):
        s = random_sentence(g, rng, depth_limit=11)
        if s and s[-1] == 0:
            s = s[:-1]
        if i % 4 == 0:
            f.write("1 " + " ".join(map(str, s)) + "\n")
        else:
            f.write("0 " + " ".join(map(str, damage(s))) + "\n")
