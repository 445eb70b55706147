#!/usr/bin/env python3
"""Writes one input of quarnpython's input-shape benchmark (python_shapes.sh).

usage: python_shapes_gen.py SHAPE FACTOR OUTFILE

Each shape is an input that once cost time or memory growing faster than its
size; FACTOR (1, 2, 4, ...) scales it linearly from the base size below.
"""
import sys

MB = 1 << 20


def defs(k):
    """Many functions with one parameter each."""
    return ''.join('def f%d(a): pass\n' % i for i in range(5000 * k))


def dict_line(k):
    """One long line of "k0: v0, k1: v1, ..." (25 KB per factor)."""
    items, size, i = [], 0, 0
    while size < 25000 * k:
        item = 'k%d: v%d, ' % (i, i)
        items.append(item)
        size += len(item)
        i += 1
    return 'd = {' + ''.join(items) + '}\n'


def colons(k):
    """One line of "a:" repeated (25 KB per factor: 400 KB at 16)."""
    return 'a:' * (12500 * k) + '\n'


def attribute_list(k):
    """One long line "[m.A0, m.A1, ...]" (about 15 KB per factor)."""
    items, size, i = [], 0, 0
    while size < 15000 * k:
        item = 'm.A%d, ' % i
        items.append(item)
        size += len(item)
        i += 1
    return 'x = [' + ''.join(items) + ']\n'


def continuations(k):
    """Lines "a.b \\" continuing each other (25 KB per factor)."""
    return 'a.b \\\n' * (25000 * k // 6) + 'a.b\n'


def long_comment(k):
    """A single comment of half a megabyte per factor (8 MB at 16)."""
    return '# ' + 'c' * (MB // 2 * k) + '\ndef after(): pass\n'


def long_string(k):
    """A single string of half a megabyte per factor."""
    return 's = "' + 's' * (MB // 2 * k) + '"\ndef after(): pass\n'


def long_name(k):
    """A single identifier of half a megabyte per factor."""
    return 'n' * (MB // 2 * k) + ' = 1\ndef after(): pass\n'


def comment_lines(k):
    """250,000 comment lines per factor (4 M at 16)."""
    return '#\n' * (250000 * k)


SHAPES = {f.__name__: f for f in (defs, dict_line, colons, attribute_list, continuations, long_comment,
                                  long_string, long_name, comment_lines)}

if __name__ == '__main__':
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES:
        sys.exit('usage: python_shapes_gen.py {%s} FACTOR OUTFILE' % '|'.join(SHAPES))
    with open(sys.argv[3], 'w') as out:
        out.write(SHAPES[sys.argv[1]](int(sys.argv[2])))
