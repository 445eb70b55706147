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

KINDS = ('class', 'function', 'member')
RECORD = re.compile(r'^(class-begin kind=\w+|function|method-decl|method-impl(?: class="[^"]*")?(?: template-text="[^"]*")?) name="((?:[^"\\]|\\.)*)" pos=(-?\d+)\.\.')


def line_starts(path):
    """Offsets (1-based, carriage returns not counted) at which lines begin."""
    with open(path, 'rb') as f:
        data = f.read().replace(b'\r', b'')
    starts = [1]
    pos = data.find(b'\n')
    while pos >= 0:
        starts.append(pos + 2)
        pos = data.find(b'\n', pos + 1)
    return starts


def line_of(starts, offset):
    lo, hi = 0, len(starts) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if starts[mid] <= offset:
            lo = mid
        else:
            hi = mid - 1
    return lo + 1


def read_ours(path):
    ours = {}
    errors = []
    incomplete = []
    current = None
    seen_end = False
    starts = None
    with open(path, encoding='utf-8', errors='replace') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('file '):
                if current is not None and not seen_end:
                    incomplete.append(current)
                current = line[5:]
                ours[current] = set()
                seen_end = False
                starts = line_starts(current)
                continue
            if line.startswith('error'):
                errors.append((current, line))
            if line.startswith('messages count='):
                seen_end = True
            m = RECORD.match(line)
            if m:
                ours[current].add((m.group(2), line_of(starts, int(m.group(3)))))
    if current is not None and not seen_end:
        incomplete.append(current)
    return ours, errors, incomplete


def read_ctags(path):
    tags = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for raw in f:
            if raw.startswith('!_TAG'):
                continue
            parts = raw.rstrip('\n').split('\t')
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
