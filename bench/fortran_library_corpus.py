#!/usr/bin/env python3
"""Builds the large fixed-form corpus of bench/fortran_speed.sh from the
fixed-form files of the machine's Fortran corpus (.f, .F and .for): the
files laid end to end in the order of the list, folder by folder, as library
files of at most LIMIT bytes each (a file is never split, so a larger one
stands alone); files of equal text count once. Library files of many program
units are what an indexer meets in the large fixed-form libraries; the
Debian package corpora and the GCC test suites hold many small files of such
code, few of them larger than a few kilobytes.

usage: fortran_library_corpus.py OUT_DIR LIMIT < file-list
Writes OUT_DIR/libNNNN.f and prints their names, one a line.
"""
import hashlib
import os
import sys
from collections import defaultdict


def main(argv):
    out, limit = argv[1], int(argv[2])
    os.makedirs(out, exist_ok=True)
    seen = set()
    folders = defaultdict(list)
    for name in sys.stdin.read().split('\n'):
        if not name or not name.endswith(('.f', '.F', '.for')):
            continue
        data = open(name, 'rb').read()
        if not data.endswith(b'\n'):
            data += b'\n'
        digest = hashlib.sha1(data).digest()
        if digest in seen:
            continue
        seen.add(digest)
        folders[os.path.dirname(name)].append((os.path.basename(name), data))
    count = 0
    names = []

    def flush(parts):
        nonlocal count
        if not parts:
            return
        count += 1
        path = os.path.join(out, 'lib%04d.f' % count)
        with open(path, 'wb') as f:
            f.write(b''.join(parts))
        names.append(path)

    parts, size = [], 0
    for folder in sorted(folders):
        for _, data in sorted(folders[folder]):
            if parts and size + len(data) > limit:
                flush(parts)
                parts, size = [], 0
            parts.append(data)
            size += len(data)
    flush(parts)
    sys.stdout.write(''.join(n + '\n' for n in names))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
