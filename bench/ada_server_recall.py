#!/usr/bin/env python3
"""Recall of quarnada's records against ctags' tags of the same files.

usage: ada_server_recall.py ANSWERS TAGS [--decl-files LIST] [-v]
(-v lists every miss; otherwise three of each kind are shown)
ANSWERS: python_corpus_driver's decoded answers, each after a line
  "file <path>".
TAGS: a ctags tags file of the same files with the fields n, K, s and Z
  (--fields=+nKsZ) and the specification kinds on (--kinds-Ada=+TUVE).

Program structure, in every file: a package, task or protected
specification, a subprogram specification or body or an entry counts as
found when a class-begin, method-decl, method-impl or function record of its
file names the same last name component (case folded) at the same line.

Declarations, in the files that LIST names (one path a line; the files gnat
accepts as Ada 95): the types, subtypes, constants, variables, exceptions,
record components and enumeration literals declared in a package, task or
protected specification, or in a record or enumeration type declared there,
count as found when a declaration record (class-begin, enum, enum-item,
typedef, variable, instvar, user-object) of the file does. A miss is told
apart by whether a declaration record of that name is in the file at another
line (found elsewhere) or not at all (absent), and marked "not on ctags'
line" when the source line that ctags gives does not hold the name (ctags
counts some lines wrong, e.g. after comments between enumeration literals).
"""
import re
import sys
from collections import Counter, defaultdict

from corpus_answers import read_answers, tag_lines

STRUCTURE_RECORDS = ('class-begin', 'method-decl', 'method-impl', 'function')
DECL_RECORDS = ('class-begin', 'enum', 'enum-item', 'typedef', 'variable', 'instvar', 'user-object')
STRUCTURE_KINDS = {'packspec', 'taskspec', 'protectspec', 'subprogspec', 'subprogram', 'entryspec', 'entry'}
DECL_KINDS = {'type', 'typespec', 'subtype', 'subspec', 'constant', 'variable', 'varspec', 'component',
              'literal', 'exception'}
SPEC_SCOPES = {'packspec', 'taskspec', 'protectspec'}
TYPE_KINDS = {'type', 'typespec'}

record = re.compile(r'^(\S+) (?:class="(?:[^"\\]|\\.)*" )?(?:kind=\S+ )?name="((?:[^"\\]|\\.)*)" pos=(\d+)\.\.')


def last_component(name):
    return name.replace('\\"', '"').replace('\\\\', '\\').split('.')[-1].lower()


def main(argv):
    verbose = '-v' in argv
    argv = [a for a in argv if a != '-v']
    decl_files = None
    if '--decl-files' in argv:
        i = argv.index('--decl-files')
        decl_files = set(line.strip() for line in open(argv[i + 1]) if line.strip())
        del argv[i:i + 2]
    answers, tags_path = argv[1], argv[2]

    records, _, _ = read_answers(answers, record, drop_cr=True, encoding='utf-8', errors='replace')
    structure, decls = defaultdict(set), defaultdict(set)
    decl_names = defaultdict(set)
    for path, found in records.items():
        for m, line in found:
            key = (last_component(m.group(2)), line)
            if m.group(1) in STRUCTURE_RECORDS:
                structure[path].add(key)
            if m.group(1) in DECL_RECORDS:
                decls[path].add(key)
                decl_names[path].add(key[0])

    tags = []
    for fields in tag_lines(tags_path):
        if len(fields) < 4:
            continue
        extra = dict(f.split(':', 1) for f in fields[3:] if ':' in f)
        kind = extra.get('kind', fields[3] if ':' not in fields[3] else '')
        scope_kind, _, scope = extra.get('scope', ':').partition(':')
        tags.append((fields[0], fields[1], kind, int(extra.get('line', '0')), scope_kind, scope))

    # Types declared directly in a specification, per file, by last name
    # component: ctags names a component's or literal's scope by the type's
    # name alone.
    spec_types = defaultdict(set)
    for name, path, kind, _, scope_kind, _ in tags:
        if kind in TYPE_KINDS and scope_kind in SPEC_SCOPES:
            spec_types[path].add(name.split('.')[-1].lower())

    sources = {}

    def on_line(name, path, line):
        if path not in sources:
            with open(path, encoding='latin-1') as f:
                sources[path] = f.read().split('\n')
        text = sources[path][line - 1] if 0 < line <= len(sources[path]) else ''
        return re.search(r'(?<![\w.])' + re.escape(name.split('.')[-1]) + r'(?!\w)', text, re.I) is not None

    def report(title, selected, have, names=None):
        total = hit = 0
        missed = Counter()
        examples = defaultdict(list)
        for name, path, kind, line, scope_kind, scope in selected:
            total += 1
            key = (name.split('.')[-1].lower(), line)
            if key in have[path]:
                hit += 1
                continue
            why = ''
            if names is not None:
                why = ' found elsewhere' if key[0] in names[path] else ' absent'
                if not on_line(name, path, line):
                    why += ", not on ctags' line"
            missed[kind + why] += 1
            example = '%s %s:%d in %s %s' % (name, path, line, scope_kind, scope)
            if verbose:
                print('missed (%s%s): %s' % (kind, why, example))
            elif len(examples[kind + why]) < 3:
                examples[kind + why].append(example)
        print('%s: ctags tags %d, found %d, recall %.2f%%' % (title, total, hit, 100.0 * hit / max(total, 1)))
        wrong = sum(n for kind, n in missed.items() if kind.endswith("not on ctags' line"))
        if wrong:
            print("  without the %d tags whose line lacks the name: recall %.2f%%"
                  % (wrong, 100.0 * hit / max(total - wrong, 1)))
        print('  missed by kind: ' + (', '.join('%s %d' % kv for kv in sorted(missed.items())) or 'none'))
        for kind, lines in sorted(examples.items()):
            print('    %s, e.g. %s' % (kind, '; '.join(lines)))
        return total, hit

    report('program structure (all files)', [t for t in tags if t[2] in STRUCTURE_KINDS], structure)
    if decl_files is not None:
        def in_spec(t):
            _, path, kind, _, scope_kind, scope = t
            if path not in decl_files or kind not in DECL_KINDS:
                return False
            if scope_kind in SPEC_SCOPES:
                return True
            return scope_kind in TYPE_KINDS and scope.split('.')[-1].lower() in spec_types[path]
        selected = [t for t in tags if in_spec(t)]
        print('declarations by kind: ' + ', '.join('%s %d' % kv for kv in sorted(Counter(t[2] for t in selected).items())))
        report('declarations in specifications (%d files)' % len(decl_files), selected, decls, decl_names)


if __name__ == '__main__':
    main(sys.argv)
