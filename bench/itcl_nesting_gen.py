#!/usr/bin/env python3
"""Writes one input of quarnitcl's nesting benchmark (itcl_nesting.sh).

usage: itcl_nesting_gen.py SHAPE FACTOR OUTFILE

Each shape nests 900 bodies of one command inside each other, each level
holding its share of FACTOR MiB of commands before the next level opens, so
that a body holds the text of all the levels inside it. The walker walks
each body as a script: a level that copied its body's text held, with the
levels around it, hundreds of times the file. The commands that fill the
levels are of a built-in command (puts, which the benchmark's built-in list
names) and make no symbols, so that what is measured is the walk.
"""
import sys

MB = 1 << 20
DEPTH = 900

# What opens a level; a "}" closes it.
SHAPES = {
    # eval with an empty word before its body: the joined words are the body.
    'eval_empty': 'eval {} {\n',
    # eval with a command word before the body: the joined words are a new
    # text, the command and then the body.
    'eval_words': 'eval {set w 1;} {\n',
    # after with a time and several words.
    'after_words': 'after 10 {} {\n',
    # namespace eval with several words after the name.
    'namespace_words': 'namespace eval n {} {\n',
    # A procedure body inside each body.
    'proc': 'proc p {a} {\n',
    # if: a body word walked as it stands in the file.
    'if': 'if 1 {\n',
}


def main():
    shape, factor, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    opener = SHAPES[shape]
    line = 'puts {a few words}\n'
    per_level = max(1, factor * MB // DEPTH // len(line))
    pad = line * per_level
    text = (opener + pad) * DEPTH + '}\n' * DEPTH
    with open(out, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
