#!/usr/bin/env python3
"""Compares quarnitcl's [incr Tcl] records with Universal Ctags' tags.

Input 1: the decoded answers of quarnitcl, a line "file PATH" before the
record lines of each file (as python_corpus_driver prints them).
Input 2: a ctags tags file made with --fields=+nKl.
Input 3 (optional): how many differences of each kind to list.

Each ctags tag of the kinds class, namespace, method, procedure, variable
and common is looked for among quarnitcl's records of the matching kinds at
the same name and line: classes and namespaces by their whole name without
leading "::", methods and procedures by their last "::" part. Prints per
kind how many were found and lists the misses; then the records quarnitcl
reports that ctags has no tag for, grouped by kind.
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from itcl_corpus_compare import line_of, line_starts, unescape  # noqa: E402

RECORD = re.compile(r'^(class-begin kind=class|method-decl|method-impl class="(?:[^"\\]|\\.)*"|function|instvar|variable)'
                    r' name="((?:[^"\\]|\\.)*)" pos=(-?\d+)\.\.-?\d+( static)?')

# The record kinds that stand for each ctags kind.
GROUPS = {
    'class': {'class'},
    'namespace': {'class'},
    'method': {'method-decl', 'method-impl', 'function'},
    'procedure': {'method-decl', 'method-impl', 'function'},
    'variable': {'instvar', 'variable'},
    'common': {'instvar static'},
}


def record_kind(head, static):
    if head.startswith('class-begin'):
        return 'class'
    if head.startswith('method-impl'):
        return 'method-impl'
    if head == 'instvar' and static:
        return 'instvar static'
    return head


def key_name(kind, name):
    if kind in ('class', 'namespace'):
        return name.lstrip(':')
    return name.rsplit('::', 1)[-1]


def read_ours(path):
    ours = collections.defaultdict(list)  # file -> [(record kind, name, line)]
    errors, incomplete = [], []
    current, seen_end, starts = None, False, None
    with open(path, encoding='latin-1') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('file '):
                if current is not None and not seen_end:
                    incomplete.append(current)
                current, seen_end = line[5:], False
                starts = line_starts(current)
                continue
            if line.startswith('error'):
                errors.append((current, line))
            if line.startswith('messages count='):
                seen_end = True
            m = RECORD.match(line)
            if m:
                kind = record_kind(m.group(1), m.group(4))
                ours[current].append((kind, unescape(m.group(2)), line_of(starts, int(m.group(3)))))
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
            fields = dict(p.split(':', 1) for p in parts[3:] if ':' in p)
            kind = fields.get('kind', next((p for p in parts[3:] if ':' not in p), None))
            if kind not in GROUPS or 'line' not in fields:
                continue
            tags.append((parts[1], kind, parts[0], int(fields['line'])))
    return tags


def main():
    ours, errors, incomplete = read_ours(sys.argv[1])
    tags = read_ctags(sys.argv[2])
    show = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    found, total = collections.Counter(), collections.Counter()
    misses = collections.defaultdict(list)
    matched = set()  # (file, index of our record)
    for file_name, kind, name, line in tags:
        total[kind] += 1
        hit = None
        for i, (rkind, rname, rline) in enumerate(ours.get(file_name, ())):
            if rline == line and rkind in GROUPS[kind] and key_name(kind, rname) == key_name(kind, name):
                hit = i
                matched.add((file_name, i))
        if hit is not None:
            found[kind] += 1
        else:
            misses[kind].append('%s:%d %s' % (file_name, line, name))
    print('answers with decoding errors: %d; incomplete answers: %d' % (len(errors), len(incomplete)))
    for f, e in errors[:show]:
        print('  %s: %s' % (f, e))
    for kind in sorted(total):
        print('%-10s ctags %5d, quarnitcl at the same name and line %5d (%.2f%%)' %
              (kind, total[kind], found[kind], 100.0 * found[kind] / total[kind]))
        for m in misses[kind][:show]:
            print('    miss: %s' % m)
    all_found, all_total = sum(found.values()), sum(total.values())
    if all_total:
        print('together: %d of %d (%.2f%%)' % (all_found, all_total, 100.0 * all_found / all_total))
    extras = collections.defaultdict(list)
    for file_name, records in sorted(ours.items()):
        for i, (rkind, rname, rline) in enumerate(records):
            if (file_name, i) not in matched:
                extras[rkind].append('%s:%d %s' % (file_name, rline, rname))
    print('quarnitcl records without a ctags tag at the same name and line:')
    for rkind in sorted(extras):
        print('  %-14s %5d' % (rkind, len(extras[rkind])))
        for e in extras[rkind][:show]:
            print('    %s' % e)
    return 1 if errors or incomplete else 0


if __name__ == '__main__':
    sys.exit(main())
