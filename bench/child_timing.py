"""Timing a whole child process from its own accounting (wait4), for the
corpus scripts that compare our drivers with ctags."""
import os
import subprocess
import sys
import time


def run_timed(argv, stdin_path):
    """Runs argv with stdin_path as its standard input and its output thrown
    away. Answers (CPU seconds, user + system; wall seconds; its standard
    error text, stripped); a child that fails ends the script after printing
    its standard error."""
    with open(stdin_path, 'rb') as stdin, open(os.devnull, 'wb') as out:
        t0 = time.monotonic()
        p = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE)
        err = p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - t0
    if status != 0:
        sys.stderr.write(err.decode(errors='replace'))
        raise SystemExit('%s failed' % argv[0])
    return usage.ru_utime + usage.ru_stime, wall, err.decode().strip()


if __name__ == '__main__':
    # usage: child_timing.py STDIN_PATH COMMAND [ARG...]
    # Prints the command's CPU seconds (user + system) and wall seconds.
    cpu, wall, _ = run_timed(sys.argv[2:], sys.argv[1])
    print('%.3f %.3f' % (cpu, wall))
