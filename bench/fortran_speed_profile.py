#!/usr/bin/env python3
"""Where the CPU time of a fortran_corpus_driver run goes, by stage.

usage: fortran_speed_profile.py [SERVER_SECONDS] < perf-script-output
The input is `perf script -F comm,pid,ip,sym,dso` of a `perf record -g` of
fortran_corpus_driver (built with frame pointers): one block per sample, the
leaf first. The driver is the process named fortran_corpus_* with the most
samples; every other process is a server (or a child of the driver before it
becomes one) and is counted to the servers.

A server sample goes to the stage of its innermost frame that names one,
so that what a stage calls (allocation, copying, the C library) counts to
that stage:
  start-up    the process start (execve, the dynamic loader, static
              initialisers, the server's setup before its first request) and
              its end (exit, the last clean-up)
  request     the kit's request cycle: the request read, the message list
              and the request's end
  reading     the source file read and laid out: the fixed-form reader, the
              buffer the scanner reads from, the source filter
  scanning    the scanners (flex) and the identifier and text tables
  token layer classification of statements: the trial parser, the re-scanner
  parse       the parser engine and its error repair
  model       the grammar's actions, the symbol model, its resolution and
              its deletion
  emission    the records, cross-reference file and messages written
  kernel      system calls and page faults during requests, when no frame
              of the program names a stage
  libc        C library functions whose callers are lost (they keep no
              frame pointer): mostly malloc and free
With the servers' CPU seconds of an unprofiled run the shares are also given
in seconds.
"""
import re
import sys
from collections import Counter, defaultdict

STAGES = ('start-up', 'request', 'reading', 'scanning', 'token layer', 'parse', 'model', 'emission', 'kernel',
          'libc', 'other')

# A sample whose chain passes one of these is the process's start or end.
START_UP = re.compile(r'^(_GLOBAL__sub_I|__static_initialization|_dl_start|_dl_init|_dl_fini|_dl_relocate|'
                      r'__run_exit_handlers|exit|_exit|__libc_csu_init|call_init|__x64_sys_execve|'
                      r'__x64_sys_exit_group|do_exit|do_group_exit|pi_start_server|pi_shutdown|sig_Init|'
                      r'InitProgramFilter|__cxa_finalize)$')
# Frame patterns by stage, tried in this order for each frame.
RULES = [
    ('emission', re.compile(r'(SendToQuarn|SendAllUnits|SendReferences|SendUnlessIncluded|^pi_put_|'
                            r'pi_write_ref_file|^Ref[A-Z]|RefTable|^pi_report_|^Message[A-Z]|MessageBy|'
                            r'RouteMessage|pi_record|Record[A-Z]|^Send[A-Z]|WriteRef|^pi_send|Emit[A-Z]|'
                            r'FlushRecords|pi_add_message|pi_member|pi_comment)')),
    ('request', re.compile(r'^(pi_begin_request|pi_end_request|pi_stop_listening|ReadRequest|AcceptRequest|'
                           r'ServeOne|pi_accept|pi_connection|pi_clear_request|ReadDialectOptions|ReadMessageRouting)')),
    ('reading', re.compile(r'(FixedReader|ReadSourceText|OpenSourceFile|pi_open_source|Fixed_BeginFile|'
                           r'Free_BeginFile|yy_get_next_buffer|yy_create_buffer|Feed$|'
                           r'Filter|LoadRequestRules|CloseSourceFile|yyensure_buffer_stack|'
                           r'yy_init_buffer|yy_load_buffer_state)')),
    ('token layer', re.compile(r'(TrialTraits|ParseTrial|ClassifyStatement|'
                               r'ReScan|Rescan|GetParserToken|ReadAheadToken|ResolveAttributeWords|'
                               r'SplitFunctionPrefix|EqualsIgnoringCase|PieceMap|Replace\(|rescan_)')),
    ('scanning', re.compile(r'(ScanFixed|ScanFree|Fixed_GetToken|Free_GetToken|fixed_|free_|EnterIdent|'
                            r'EnterName|EnterRaw|StoreText|StoreString|AppendSqueezed|DigitsValue|StoreMatch|'
                            r'Hollerith|yy_|IdentStringRef|StringBytes|StringLength|AttributeAt)')),
    ('model', re.compile(r'(fortran_tables::Reduce|fortran_values::|^F[A-Z][A-Za-z]*::|Resolve|'
                         r'CloseFortranParser|DataReference|IntegerLiteral|ET_|Object::|Text\(|'
                         r'ClearParseValues|FSymbolTable|UnitAction|ReferenceAction|^Create|^Add[A-Z]|'
                         r'ResetIdents|ResetStringMemory)')),
    ('parse', re.compile(r'(ParseFortran|kit::lalr|Lalr|ParseOn|RecoverFromSyntaxError|TerminalsOf|RestartWalk|'
                         r'ReportSyntaxError|ReportExpected|AddContinuation|IsContinuation)')),
]
KERNEL = re.compile(r'kernel|\[k\]')


def stage_of(frames):
    """frames: (sym, dso) pairs, leaf first."""
    if not frames:
        return 'other', '?'
    syms = [s for s, _ in frames]
    if any(START_UP.search(s) for s in syms):
        return 'start-up', frames[0][0]
    for sym, dso in frames:
        for name, pattern in RULES:
            if pattern.search(sym):
                return name, sym
    kernel_leaf = KERNEL.search(frames[0][1]) is not None
    if 'main' in syms or 'RunFortranServer' in syms or 'ServeFortranRequest' in syms:
        # The server's loop (inlined into main when linked with link-time
        # optimisation): its system calls are the kernel's share, the rest
        # the request cycle's.
        return ('kernel' if kernel_leaf else 'request'), frames[0][0]
    if any('ld-linux' in d for _, d in frames) or '__libc_start_main' in ''.join(syms):
        return 'start-up', frames[0][0]
    if kernel_leaf:
        return 'kernel', frames[0][0]
    # The C library's own functions keep no frame pointer: a sample in one
    # (mostly malloc and free) loses its callers.
    return 'libc', frames[0][0]


def samples(stream):
    head, frames = None, []
    for line in stream:
        line = line.rstrip('\n')
        if not line.strip():
            if head is not None:
                yield head, frames
            head, frames = None, []
            continue
        if not line.startswith((' ', '\t')):
            if head is not None:
                yield head, frames
            parts = line.split()
            head = (parts[0], int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else -1)
            frames = []
            continue
        m = re.match(r'\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$', line)
        if m:
            sym = re.sub(r'\+0x[0-9a-f]+$', '', m.group(1))
            frames.append((sym, m.group(2)))
    if head is not None:
        yield head, frames


def main(argv):
    server_s = float(argv[1]) if len(argv) > 1 else None
    all_samples = list(samples(sys.stdin))
    drivers = Counter(pid for (comm, pid), _ in all_samples if comm.startswith('fortran_corpus'))
    driver = drivers.most_common(1)[0][0] if drivers else -1
    stages, leaves = Counter(), defaultdict(Counter)
    client = 0
    for (comm, pid), frames in all_samples:
        if pid == driver:
            client += 1
            continue
        name, leaf = stage_of(frames)
        stages[name] += 1
        leaves[name][frames[0][0] if frames else '?'] += 1
    server = sum(stages.values())
    if server == 0:
        print('  no server samples')
        return 1
    print('  servers: %d samples; client: %d samples' % (server, client))
    for name in STAGES:
        n = stages[name]
        if n == 0 and name == 'other':
            continue
        sec = ' %6.3f s' % (server_s * n / server) if server_s is not None else ''
        top = ', '.join('%s %.1f%%' % (f[:32], 100.0 * c / server) for f, c in leaves[name].most_common(3))
        print('  %-11s %5.1f%%%s  (%s)' % (name, 100.0 * n / server, sec, top))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
