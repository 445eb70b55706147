#!/usr/bin/env python3
"""Recall of quarnada's member references against GNAT's own cross-reference.

usage: ada_ali_recall.py QUARNCLIENT SAVED_DIR ALI_LIST [-v]

SAVED_DIR: a run of bench/ada_same_answers.sh save (its ref/ holds every
cross-reference file, decoded here with QUARNCLIENT --ref). ALI_LIST: lines
"SOURCE ALI MODE", the ALI file that gnat wrote when it compiled a copy of
SOURCE; the references that SOURCE makes are measured when MODE is 95 (gnat
took it as Ada 95), every file's ALI tells where its declarations stand.

Counted: the references (ALI types r, m, s, R) that a source file makes
where quarnada records references, to targets that it records:
- places: inside a subprogram (its specification too, formal part and
  return type included), an entry, or a package, task or protected body
  (outside the subprograms in it as well), and not inside a record type
  definition, a generic formal part or a package, task or protected
  specification nested there;
- targets: subprograms, entries and packages anywhere, and the other
  entities declared directly in a package, task or protected specification
  (not in a record, a generic formal part or a subprogram), in a file of
  the corpus;
- not counted: prefixes of selected names, also after indices or calls
  (quarnada records a dotted name once, as its last part), and operators
  used infix.
Regions come from the ALI files themselves: a package's specification runs
from its name to its "e" reference, bodies from "b" to "t", a subprogram
specification without body from its name to its ";", a record from its name
to its "end record", a generic formal part from "generic" to the unit's name.

Found: quarnada's cross-reference file of SOURCE has a member of that name
(case folded) on that line (entry begin plus member offset), counted with
multiplicity. Of the found references to entities of package specifications
in other files, the share whose qualifier ends with that package's name.
"""
import os
import re
import subprocess
import sys
from collections import Counter, defaultdict

REF = re.compile(r'^(?:(\d+)\|)?(\d+)(.)(?:<[^>]*>)?(\d+)')
ENTITY = re.compile(r'^(\d+)(.)(\d+)([ *])("(?:[^"]|"")*"|[^ {}<>()\[\]=]+)(.*)$')
SUBPROGRAM_KINDS = set('UVuvxyY')
PACKAGE_KINDS = set('Kk')
UNIT_KINDS = set('TtWw')
COUNTED = set('rmsR')


def split_refs(rest):
    """The reference tokens after an entity's name and attributes."""
    i, depth, out, token = 0, 0, [], ''
    # Skip the entity's attributes: bracketed groups and a renaming.
    while i < len(rest):
        c = rest[i]
        if depth == 0 and c == ' ':
            break
        if c in '{<([':
            depth += 1
        elif c in '}>)]':
            depth -= 1
        i += 1
    for t in rest[i:].split():
        out.append(t)
    return out


def read_ali(path):
    """X sections: [(file name, [(line, kind, col, name, [(file name, line, type, col)])])]."""
    files, sections, current, entity = {}, [], None, None
    lines = open(path, encoding='latin-1').read().split('\n')
    # References name files by number, also files whose section comes later.
    for line in lines:
        if line.startswith('X '):
            num, name = line[2:].split(' ', 1)
            files[num] = name.strip()
    for line in lines:
        if line.startswith('X '):
            num = line[2:].split(' ', 1)[0]
            current = (files[num], [])
            sections.append(current)
            entity = None
            continue
        if current is None or not line:
            continue
        if line.startswith('. '):
            if entity is None:
                continue
            tokens = line[2:].split()
        else:
            m = ENTITY.match(line)
            if m is None:
                entity = None
                continue
            entity = [int(m.group(1)), m.group(2), int(m.group(3)), m.group(5), []]
            current[1].append(entity)
            entity.append(current[0])  # the reference file defaults to the declaring one
            tokens = split_refs(m.group(6))
        for t in tokens:
            r = REF.match(t)
            if r is None:
                continue
            if r.group(1):
                num = r.group(1)
                entity[5] = files.get(num, num)
            entity[4].append((entity[5], int(r.group(2)), r.group(3), int(r.group(4))))
    return sections


class Source:
    def __init__(self, path):
        self.text = open(path, encoding='latin-1').read().replace('\r', '')
        self.lines = self.text.split('\n')

    def at(self, line, col):
        if line - 1 >= len(self.lines):
            return ''
        return self.lines[line - 1][col - 1:]

    def spec_end(self, line, col):
        """Position of the ";" that ends a subprogram specification starting there."""
        depth, l, c = 0, line, col
        while l - 1 < len(self.lines):
            s = self.lines[l - 1]
            while c - 1 < len(s):
                ch = s[c - 1]
                if ch == '-' and s[c - 1:c + 1] == '--':
                    break
                if ch == '"':
                    end = s.find('"', c)
                    c = (end + 2) if end >= 0 else len(s) + 1
                    continue
                if ch == '(':
                    depth += 1
                elif ch == ')':
                    depth -= 1
                elif ch == ';' and depth == 0:
                    return (l, c)
                elif depth == 0 and re.match(r'(?i)(is|renames)\b', s[c - 1:]) and \
                        (c == 1 or not (s[c - 2].isalnum() or s[c - 2] == '_')):
                    return (l, c)
                c += 1
            l, c = l + 1, 1
        return (line, col)


def is_prefix(text):
    """Whether the name at the start of text is the prefix of a selected
    component (P.X, also after indices or calls: T (I).X), but not of .all."""
    m = re.match(r'"[^"]*"|[A-Za-z0-9_]+', text)
    if m is None:
        return False
    i = m.end()
    while True:
        while i < len(text) and text[i] == ' ':
            i += 1
        if i < len(text) and text[i] == '(':
            depth = 0
            while i < len(text):
                depth += text[i] == '('
                depth -= text[i] == ')'
                i += 1
                if depth == 0:
                    break
            continue
        break
    rest = text[i:]
    return re.match(r'\.\s*[A-Za-z"]', rest) is not None and re.match(r'(?i)\.\s*all\b', rest) is None


def generic_start(src, line):
    """Position of the "generic" that begins the formal part of a generic
    unit declared at that line, or none."""
    for l in range(line, max(0, line - 300), -1):
        text = src.lines[l - 1] if l - 1 < len(src.lines) else ''
        m = re.match(r'(?i)\s*generic\b', text)
        if m:
            return (l, m.end() - 6)
    return None


def main(argv):
    verbose = '-v' in argv
    argv = [a for a in argv if a != '-v']
    client, saved, ali_list = argv[1], argv[2], argv[3]
    listed = [l.split() for l in open(ali_list) if l.strip()]
    corpus = {os.path.basename(f[0]): f[0] for f in listed}
    pairs = [(f[0], f[1]) for f in listed]
    measured = set(f[0] for f in listed if len(f) < 3 or f[2] == '95')

    # Every entity of every file, merged over all ALI files.
    entities = defaultdict(dict)  # base name -> (line, col) -> [kind, name, set of refs]
    per_source = {}
    for src, ali in pairs:
        sections = read_ali(ali)
        per_source[src] = sections
        for fname, ents in sections:
            for line, kind, col, name, refs, _ in ents:
                e = entities[fname].setdefault((line, col), [kind, name, set()])
                e[2].update(refs)

    sources = {}

    def source(base):
        if base not in sources:
            sources[base] = Source(corpus[base]) if base in corpus else None
        return sources[base]

    # Regions per file: (start, end, kind, name); kind is 'spec', 'body',
    # 'subprogram', 'record'.
    regions = defaultdict(list)
    for fname, ents in entities.items():
        src = source(fname)
        for (line, col), (kind, name, refs) in ents.items():
            own = sorted((r[1], r[3], r[2]) for r in refs if r[0] == fname)
            ends = [(l, c) for l, c, t in own if t == 'e' and (l, c) > (line, col)]
            bodies = [(l, c) for l, c, t in own if t == 'b']
            body_ends = [(l, c) for l, c, t in own if t == 't']
            if kind in PACKAGE_KINDS or kind in UNIT_KINDS:
                if ends:
                    regions[fname].append(((line, col), ends[0], 'spec', name))
                if bodies and body_ends:
                    regions[fname].append((bodies[0], min(e for e in body_ends if e > bodies[0]) if any(
                        e > bodies[0] for e in body_ends) else body_ends[-1], 'body', name))
            elif kind in SUBPROGRAM_KINDS:
                if bodies and body_ends:
                    after = [e for e in body_ends if e > bodies[0]]
                    regions[fname].append((bodies[0], after[0] if after else body_ends[-1], 'subprogram', name))
                if not bodies and body_ends:  # a body without specification
                    regions[fname].append(((line, col), body_ends[0], 'subprogram', name))
                elif src is not None and not (bodies and bodies[0] == (line, col)):
                    regions[fname].append(((line, col), src.spec_end(line, col), 'subprogram', name))
            elif kind == 'R' and ends:
                regions[fname].append(((line, col), ends[0], 'record', name))
            if kind in 'kuv' and src is not None:
                start = generic_start(src, line)
                if start is not None:
                    regions[fname].append((start, (line, col - 1), 'formal', name))

    def place_counts(fname, pos):
        inside = [r for r in regions.get(fname, ()) if r[0] <= pos <= r[1]]
        if not inside:
            return False
        inner = max(inside, key=lambda r: r[0])
        if any(r[2] in ('record', 'formal') for r in inside):
            return False
        return inner[2] in ('subprogram', 'body')

    def target(fname, line, col):
        e = entities.get(fname, {}).get((line, col))
        if e is None:
            return None
        kind, name, _ = e
        if kind in SUBPROGRAM_KINDS or kind in PACKAGE_KINDS:
            return (name, None)
        inside = [r for r in regions.get(fname, ()) if r[0] <= (line, col) <= r[1] and r[0] != (line, col)]
        if not inside:
            return None
        inner = max(inside, key=lambda r: r[0])
        if inner[2] != 'spec' or any(r[2] in ('record', 'formal') for r in inside):
            return None
        return (name, inner[3])

    total = found = 0
    qualified = qualified_right = 0
    misses = Counter()
    by_file = {}
    for src_path, sections in per_source.items():
        if src_path not in measured:
            continue
        base = os.path.basename(src_path)
        src = source(base)
        wanted = Counter()
        owners = {}
        for fname, ents in sections:
            if fname not in corpus:
                continue
            for line, kind, col, name, refs, _ in ents:
                t = target(fname, line, col)
                if t is None:
                    continue
                for rfile, rline, rtype, rcol in refs:
                    if rfile != base or rtype not in COUNTED:
                        continue
                    here = src.at(rline, rcol)
                    if name.startswith('"') and not here.startswith('"'):
                        continue  # an operator used infix
                    if is_prefix(here):
                        continue  # a prefix of a selected name
                    if not place_counts(base, (rline, rcol)):
                        continue
                    key = (rline, name.lower())
                    wanted[key] += 1
                    owners.setdefault(key, (t[1], fname != base))
        got = Counter()
        quals = defaultdict(list)
        ref_path = os.path.join(saved, 'ref', base + '.ref.V0.31')
        if os.path.exists(ref_path):
            out = subprocess.run([client, '--ref', ref_path], capture_output=True, text=True,
                                 errors='replace').stdout
            starts = [0]
            for l in src.text.split('\n'):
                starts.append(starts[-1] + len(l) + 1)
            base_offset = 0
            for l in out.splitlines():
                b = re.search(r' begin=(-?\d+)', l)
                if l.startswith('entry '):
                    base_offset = int(b.group(1)) if b else 0
                elif l.startswith('member ') and b:
                    offset = base_offset + int(b.group(1))
                    lo, hi = 0, len(starts) - 1
                    while lo < hi:
                        mid = (lo + hi + 1) // 2
                        if starts[mid] <= offset - 1:
                            lo = mid
                        else:
                            hi = mid - 1
                    name = re.search(r' name="((?:[^"\\]|\\.)*)"', l).group(1).replace('\\"', '"').lower()
                    got[(lo + 1, name)] += 1
                    q = re.search(r' class="((?:[^"\\]|\\.)*)"', l)
                    quals[(lo + 1, name)].append(q.group(1) if q else '')
        n_found = 0
        for key, n in wanted.items():
            k = min(n, got.get(key, 0))
            n_found += k
            if k < n:
                misses[key[1]] += n - k
                if verbose:
                    print('miss %s:%d %s (%d of %d)' % (base, key[0], key[1], n - k, n))
            package, other_file = owners[key]
            if k and package is not None and other_file:
                qualified += k
                qualified_right += min(k, sum(1 for q in quals[key]
                                              if q.lower().split('::')[-1] == package.lower()))
        total += sum(wanted.values())
        found += n_found
        by_file[base] = (sum(wanted.values()), n_found)
    print('files measured: %d; references counted: %d; found: %d (%.1f%%)' % (
        len(measured), total, found, 100.0 * found / total if total else 0))
    print('found references to declarations of package specifications in other files: %d; '
          'qualified by that package: %d (%.1f%%)' % (
              qualified, qualified_right, 100.0 * qualified_right / qualified if qualified else 0))
    print('most missed names: ' + ', '.join('%s %d' % kv for kv in misses.most_common(12)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
