#!/usr/bin/env python3
"""Compares quarnpython's definitions with Universal Ctags' on the same files.

Input 1: the decoded answers of quarnpython, a line "file PATH" before the
record lines of each file (as python_corpus_driver prints them).
Input 2: a ctags tags file made with --fields=+nK.

Prints the share of ctags' class, function and member definitions (name and
line) that quarnpython also reports, and the misses grouped by ctags kind.
"""
import collections
import re
import sys

from corpus_answers import read_answers, tag_lines

KINDS = ('class', 'function', 'member')
RECORD = re.compile(r'^(class-begin kind=\w+|function|method-decl|method-impl(?: class="[^"]*")?(?: template-text="[^"]*")?) name="((?:[^"\\]|\\.)*)" pos=(-?\d+)\.\.')


def read_ours(path):
    # Carriage returns are not counted in the offsets of the records.
    records, errors, incomplete = read_answers(path, RECORD, drop_cr=True, encoding='utf-8', errors='replace')
    ours = {f: {(m.group(2), line) for m, line in matches} for f, matches in records.items()}
    return ours, errors, incomplete


def read_ctags(path):
    tags = []
    for parts in tag_lines(path):
        name, file_name = parts[0], parts[1]
        kind = line_no = None
        for field in parts[3:]:
            if field.startswith('line:'):
                line_no = int(field[5:])
            elif ':' not in field:
                kind = field
        if line_no is not None and kind in KINDS:
            tags.append((file_name, name, line_no, kind))
    return tags


def main():
    ours, errors, incomplete = read_ours(sys.argv[1])
    tags = read_ctags(sys.argv[2])
    misses = collections.defaultdict(list)
    found = 0
    for file_name, name, line_no, kind in tags:
        if (name, line_no) in ours.get(file_name, ()):
            found += 1
        else:
            misses[kind].append((file_name, line_no, name))
    total = len(tags)
    print(f'files answered: {len(ours)}; decode errors: {len(errors)}; incomplete answers: {len(incomplete)}')
    for file_name, line in errors[:10]:
        print(f'  {file_name}: {line}')
    share = 100.0 * found / total if total else 100.0
    print(f'ctags definitions (class, function, member): {total}; also reported by quarnpython: {found} ({share:.2f}%)')
    for kind, items in sorted(misses.items()):
        print(f'  missed {kind}: {len(items)}')
        for file_name, line_no, name in items[:int(sys.argv[3]) if len(sys.argv) > 3 else 8]:
            print(f'    {file_name}:{line_no} {name}')
    return 0 if not errors and not incomplete else 1


if __name__ == '__main__':
    sys.exit(main())
