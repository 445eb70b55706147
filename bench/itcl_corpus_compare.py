#!/usr/bin/env python3
"""Compares quarnitcl's procedures and namespaces with Universal Ctags'.

Input 1: the decoded answers of quarnitcl, a line "file PATH" before the
record lines of each file (as python_corpus_driver prints them).
Input 2: a ctags tags file made with --fields=+nK.
Input 3 (optional): how many misses of each kind to list.

Names are compared as ctags' Tcl parser and quarnitcl write them apart:
procedures by their last "::" part, namespaces without leading "::". Prints
the share of ctags' procedure and namespace tags that quarnitcl reports at
the same name and line, and the misses grouped by kind.
"""
import collections
import re
import sys

from corpus_answers import read_answers, tag_lines

RECORD = re.compile(r'^(class-begin kind=class|function) name="((?:[^"\\]|\\.)*)" pos=(-?\d+)\.\.')
ESCAPE = re.compile(rb'\\(x[0-9a-fA-F]{2}|.)')


def unescape(text):
    def one(m):
        s = m.group(1)
        return bytes([int(s[1:], 16)]) if s.startswith(b'x') and len(s) == 3 else s
    return ESCAPE.sub(one, text.encode('latin-1', 'backslashreplace')).decode('utf-8', 'replace')


def procedure_name(name):
    return name.rsplit('::', 1)[-1]


def namespace_name(name):
    return name.lstrip(':')


def read_ours(path):
    records, errors, incomplete = read_answers(path, RECORD, encoding='latin-1')
    ours = collections.defaultdict(set)
    for file_name, matches in records.items():
        for m, line in matches:
            name = unescape(m.group(2))
            kind = 'procedure' if m.group(1) == 'function' else 'namespace'
            name = procedure_name(name) if kind == 'procedure' else namespace_name(name)
            ours[file_name].add((kind, name, line))
    return ours, errors, incomplete


def read_ctags(path):
    tags = []
    for parts in tag_lines(path):
        fields = dict(p.split(':', 1) for p in parts[3:] if ':' in p)
        # --fields=+K writes the kind's full name as a field of its own.
        kind = fields.get('kind', next((p for p in parts[3:] if ':' not in p), None))
        if kind not in ('procedure', 'namespace') or 'line' not in fields:
            continue
        name = procedure_name(parts[0]) if kind == 'procedure' else namespace_name(parts[0])
        tags.append((parts[1], kind, name, int(fields['line'])))
    return tags


def main():
    ours, errors, incomplete = read_ours(sys.argv[1])
    tags = read_ctags(sys.argv[2])
    show = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    found = collections.Counter()
    total = collections.Counter()
    misses = collections.defaultdict(list)
    for file_name, kind, name, line in tags:
        total[kind] += 1
        if (kind, name, line) in ours.get(file_name, ()):
            found[kind] += 1
        else:
            misses[kind].append('%s:%d %s' % (file_name, line, name))
    print('answers with decoding errors: %d; incomplete answers: %d' % (len(errors), len(incomplete)))
    for f, e in errors[:show]:
        print('  %s: %s' % (f, e))
    all_found, all_total = sum(found.values()), sum(total.values())
    for kind in sorted(total):
        print('%-10s ctags %6d, quarnitcl at the same name and line %6d (%.2f%%)' %
              (kind, total[kind], found[kind], 100.0 * found[kind] / total[kind]))
        for m in misses[kind][:show]:
            print('    miss: %s' % m)
    if all_total:
        print('together: %d of %d (%.2f%%)' % (all_found, all_total, 100.0 * all_found / all_total))
    return 1 if errors or incomplete else 0


if __name__ == '__main__':
    sys.exit(main())
