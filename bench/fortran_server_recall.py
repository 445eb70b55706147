#!/usr/bin/env python3
"""Recall of quarn_fortran's unit records against ctags' tags of the same files.

usage: fortran_server_recall.py ANSWERS TAGS [--files LIST] [-v]
(-v lists every miss; otherwise three of each kind and cause are shown)
ANSWERS: fortran_corpus_driver's decoded answers (--answers), each after a
  line "file <path>".
TAGS: a ctags tags file of the same files with the fields n, K and s
  (--fields=+nKsZ).
LIST: only the files it names (one path a line) count, e.g. the valid set.

The units compared: ctags' subroutines, functions, modules, programs,
derived types, generic interfaces and block data. Ours: the function and
method-impl records (subroutines, functions, named interfaces), the
class-begin records (kind=class a module, kind=struct a derived type) and
the user-object records of type "PROGRAM" and "BLOCK DATA". A ctags entry
counts as found when a unit record of its file has the same name (case
folded; OPERATOR(+) and ASSIGNMENT(=) by their symbol, as ctags names them)
at the same line, the line taken from the record's start offset (the offsets
do not count carriage returns). A miss is
told apart by whether a unit record of that name is in the file at another
line (found elsewhere) or not at all (absent), and by whether the answer of
its file holds a syntax error, and by ctags' scope of the entry (e.g. an
interface body, whose procedures are not sent).
Last, the share of our unit records that no ctags entry of these kinds
matches by name and line, with samples.
"""
import re
import sys
from collections import Counter, defaultdict

from corpus_answers import read_answers, tag_lines

CTAGS_KINDS = {'subroutine', 'function', 'module', 'program', 'type', 'interface', 'blockData'}
record = re.compile(r'^(function|method-impl|class-begin|user-object) (?:class="(?:[^"\\]|\\.)*" )?'
                    r'(?:kind=(\S+) )?name="((?:[^"\\]|\\.)*)" pos=(\d+)\.\.\d+(?: type="([^"]*)")?')
operator = re.compile(r'^(?:operator|assignment)\s*\((.*)\)$')


class Rec:
    """read_answers takes the start offset from group 3: the record's groups
    shifted by one."""

    def __init__(self, m):
        self.m = m

    def group(self, i):
        return self.m.group({3: 4}.get(i, i))


def norm(name):
    name = name.replace('\\"', '"').replace('\\\\', '\\').strip().lower()
    m = operator.match(name)
    return m.group(1).strip() if m else name


def unit_kind(m):
    kind, subkind, objtype = m.group(1), m.group(2), m.group(5)
    if kind in ('function', 'method-impl'):
        return 'procedure'
    if kind == 'class-begin':
        return 'module' if subkind == 'class' else 'type'
    if objtype == 'PROGRAM':
        return 'program'
    if objtype == 'BLOCK DATA':
        return 'block data'
    return None


def syntax_error_files(path):
    bad, current = set(), None
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            if line.startswith('file '):
                current = line[5:].rstrip('\n')
            elif line.startswith('message ') and 'syntax error' in line:
                bad.add(current)
    return bad


def main(argv):
    verbose = '-v' in argv
    argv = [a for a in argv if a != '-v']
    files = None
    if '--files' in argv:
        i = argv.index('--files')
        files = set(line.strip() for line in open(argv[i + 1]) if line.strip())
        del argv[i:i + 2]
    answers, tags_path = argv[1], argv[2]

    class Wrapped:
        def match(self, line):
            m = record.match(line)
            return Rec(m) if m else None

    records, errors, incomplete = read_answers(answers, Wrapped(), drop_cr=True, encoding='utf-8', errors='replace')
    if files is not None:
        records = {f: r for f, r in records.items() if f in files}
    bad = syntax_error_files(answers)
    ours = defaultdict(set)      # file -> {(name, line)}
    our_names = defaultdict(set)  # file -> {name}
    our_units = []                # (file, kind, name, line)
    for f, recs in records.items():
        for rec, line in recs:
            kind = unit_kind(rec.m)
            if kind is None:
                continue
            name = norm(rec.m.group(3))
            if not name:
                continue
            ours[f].add((name, line))
            our_names[f].add(name)
            our_units.append((f, kind, name, line))

    total, found = Counter(), Counter()
    misses = defaultdict(list)
    theirs = defaultdict(set)
    for t in tag_lines(tags_path):
        if len(t) < 4:
            continue
        f, kind = t[1], t[3]
        if kind not in CTAGS_KINDS or f not in records:
            continue
        fields = dict(x.split(':', 1) for x in t[4:] if ':' in x)
        line = int(fields.get('line', '0'))
        name = norm(t[0])
        theirs[f].add((name, line))
        total[kind] += 1
        if (name, line) in ours[f]:
            found[kind] += 1
            continue
        where = 'found elsewhere' if name in our_names[f] else 'absent'
        scope = fields.get('scope', '').split(':', 1)[0]
        cause = where + (', in an interface body' if scope == 'interface' else '') + \
            (', file with a syntax error' if f in bad else '')
        misses[(kind, cause)].append('%s:%d %s%s' % (f, line, t[0], ' (scope %s)' % fields['scope']
                                                       if 'scope' in fields else ''))

    all_total, all_found = sum(total.values()), sum(found.values())
    print('  files: %d (%d with a syntax error); answers not complete: %d; decoding errors: %d' %
          (len(records), len(bad & set(records)), len(incomplete), len(errors)))
    print('  ctags units found: %d of %d (%.2f%%)' % (all_found, all_total, 100.0 * all_found / max(1, all_total)))
    for kind in sorted(total):
        print('    %-10s %6d of %6d (%.2f%%)' % (kind, found[kind], total[kind],
                                                 100.0 * found[kind] / max(1, total[kind])))
    if misses:
        print('  misses by kind and cause:')
    for (kind, cause), items in sorted(misses.items(), key=lambda kv: -len(kv[1])):
        print('    %-10s %-55s %5d' % (kind, cause, len(items)))
        for item in (items if verbose else items[:3]):
            print('        ' + item)
    extra = [u for u in our_units if (u[2], u[3]) not in theirs[u[0]]]
    print('  our unit records: %d; not among ctags\' entries: %d (%.2f%%)' %
          (len(our_units), len(extra), 100.0 * len(extra) / max(1, len(our_units))))
    by_kind = defaultdict(list)
    for f, kind, name, line in extra:
        by_kind[kind].append('%s:%d %s' % (f, line, name))
    for kind, items in sorted(by_kind.items(), key=lambda kv: -len(kv[1])):
        print('    %-10s %5d' % (kind, len(items)))
        for item in (items if verbose else items[:3]):
            print('        ' + item)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
