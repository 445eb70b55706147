"""Reading the decoded answers that python_corpus_driver prints for a corpus:
a line "file PATH" before the record lines of each file, the answer of a file
complete once its "messages count=" line came. Shared by the corpus
comparison scripts, with the reading of ctags' tags files."""


def line_starts(path, drop_cr=False):
    """Offsets (1-based) at which the lines of a file begin; with drop_cr,
    carriage returns are not counted."""
    with open(path, 'rb') as f:
        data = f.read()
    if drop_cr:
        data = data.replace(b'\r', b'')
    starts = [1]
    pos = data.find(b'\n')
    while pos >= 0:
        starts.append(pos + 2)
        pos = data.find(b'\n', pos + 1)
    return starts


def line_of(starts, offset):
    """The 1-based line of an offset, from line_starts."""
    lo, hi = 0, len(starts) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if starts[mid] <= offset:
            lo = mid
        else:
            hi = mid - 1
    return lo + 1


def tag_lines(path):
    """The tab-separated fields of each tag line of a ctags tags file."""
    with open(path, encoding='utf-8', errors='replace') as f:
        for raw in f:
            if not raw.startswith('!_TAG'):
                yield raw.rstrip('\n').split('\t')


def read_answers(path, record, drop_cr=False, **open_args):
    """Walks the answers. Answers (records, errors, incomplete): records maps
    each answered file to the (match, line) of every record line that the
    regular expression record matches, its group 3 the record's start offset;
    errors lists the (file, line) of the decoding errors; incomplete the
    files whose answer did not end."""
    records, errors, incomplete = {}, [], []
    current, seen_end, starts = None, False, None
    with open(path, **open_args) as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('file '):
                if current is not None and not seen_end:
                    incomplete.append(current)
                current = line[5:]
                records[current] = []
                seen_end = False
                starts = line_starts(current, drop_cr)
                continue
            if line.startswith('error'):
                errors.append((current, line))
            if line.startswith('messages count='):
                seen_end = True
            m = record.match(line)
            if m:
                records[current].append((m, line_of(starts, int(m.group(3)))))
    if current is not None and not seen_end:
        incomplete.append(current)
    return records, errors, incomplete
