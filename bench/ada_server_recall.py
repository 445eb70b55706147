#!/usr/bin/env python3
"""Recall of quarnada's records against ctags' tags of the same files.

usage: ada_server_recall.py ANSWERS CTAGS_X [-v]
ANSWERS: quarnclient's decoded answers, each after a line "FILE <path>".
CTAGS_X: ctags -x output (name kind line file ...).
A tag counts as found when a class-begin, method-decl, method-impl or
function record of its file names the same last name component (case
folded) at the same line.
"""
import re
import sys
from collections import defaultdict

from corpus_answers import line_of, line_starts


record = re.compile(r'^(class-begin|method-decl|method-impl|function) .*?name="((?:[^"\\]|\\.)*)" pos=(\d+)\.\.')
found = defaultdict(set)
current = None
starts = None
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    if line.startswith('FILE '):
        current = line[5:].strip()
        starts = line_starts(current, drop_cr=True)
        continue
    m = record.match(line)
    if m and current:
        name = m.group(2).replace('\\"', '"').replace('\\\\', '\\')
        found[current].add((name.split('.')[-1].lower(), line_of(starts, int(m.group(3)))))

total = hit = 0
missed = defaultdict(int)
for line in open(sys.argv[2], encoding='utf-8', errors='replace'):
    parts = line.split()
    if len(parts) < 4:
        continue
    name, kind, number, path = parts[0], parts[1], int(parts[2]), parts[3]
    total += 1
    if (name.split('.')[-1].lower(), number) in found[path]:
        hit += 1
    else:
        missed[kind] += 1
        if len(sys.argv) > 3:
            print('missed: ' + line.rstrip())
print('ctags tags: %d, found: %d, recall: %.2f%%' % (total, hit, 100.0 * hit / max(total, 1)))
print('missed by kind: ' + ', '.join('%s %d' % kv for kv in sorted(missed.items())))
