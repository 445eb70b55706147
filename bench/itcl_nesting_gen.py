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

The shapes procs_N nest N levels of eval with a command before its body
(eval {set aN 1;} {) around FACTOR times a number of procedures (60,000 for
3 levels, 20,000 for more), every one of which is recorded: the number of
records tells whether the inner levels were walked; procs_flat holds the
procedures of procs_3 without the levels.
"""
import sys

MB = 1 << 20
DEPTH = 900

# What opens a level; a "}" closes it unless CLOSERS says otherwise.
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
    # eval with its body before a short word: the joined words are the body
    # and that word (see CLOSERS).
    'eval_body_first': 'eval {\n',
    # A procedure body inside each body.
    'proc': 'proc p {a} {\n',
    # if: a body word walked as it stands in the file.
    'if': 'if 1 {\n',
}


# What closes a level where it is not "}".
CLOSERS = {'eval_body_first': '} {x}\n'}

# Levels of eval {set aN 1;} { and the procedures inside them per FACTOR.
PROC_SHAPES = {
    # The procedures of procs_3 without the levels: what they cost alone.
    'procs_flat': (0, 60000),
    'procs_3': (3, 60000),
    'procs_4': (4, 20000),
    'procs_100': (100, 20000),
    'procs_900': (900, 20000),
}


def procedures(levels, count):
    text = ''.join('eval {set a%d 1;} {\n' % i for i in range(1, levels + 1))
    text += ''.join('proc p%d {x} {set y $x}\n' % i for i in range(count))
    return text + '}\n' * levels


def main():
    shape, factor, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if shape in PROC_SHAPES:
        levels, count = PROC_SHAPES[shape]
        with open(out, 'w') as f:
            f.write(procedures(levels, count * factor))
        return
    opener = SHAPES[shape]
    line = 'puts {a few words}\n'
    per_level = max(1, factor * MB // DEPTH // len(line))
    pad = line * per_level
    text = (opener + pad) * DEPTH + CLOSERS.get(shape, '}\n') * DEPTH
    with open(out, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
