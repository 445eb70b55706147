#!/usr/bin/env python3
"""Runs the examples of a document as a user would, and checks the lines it
quotes from the demo.

    usage: docs_test.py [--demo-output FILE] BUILD_DIR SOURCE_DIR DOCUMENT

An indented block after a line "<!-- example -->" is run with bash from the
top of the repository, with the build's programs on the PATH. Without "$ "
lines the whole block is one script that must succeed and write nothing on
standard error. With them, each "$ " line is a command (a here-document
continues it up to its end word) and the other lines are what the commands
print, standard output and standard error together; "..." stands for any
number of lines, "/path/to" for the repository's directory and LOGIN for the
user's login name.

A document with a section "## Environment variables" lists in its table
every variable that the parser programs' sources read with getenv.

An indented block after "<!-- demo output -->" holds lines of
scripts/demo-run.sh's output, in the order the demo prints them ("..." for
lines left out). With --demo-output FILE (the demo's output) only these are
checked, against FILE; without it, only the examples are run.

The examples name their servers mypython, myada, myf77 ... and
quarn_fortran.f90, and write into /tmp: the test gives every server a name
of its own and every file a temporary directory, as the demo does, so that
it never meets a server of the user or of another test.
"""

import getpass
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

EXAMPLE = "<!-- example -->"
DEMO_OUTPUT = "<!-- demo output -->"


def blocks(text):
    """(marker, line number, lines) of every marked indented block."""
    lines = text.split("\n")
    found = []
    for i, line in enumerate(lines):
        if line.strip() not in (EXAMPLE, DEMO_OUTPUT):
            continue
        body = []
        j = i + 1
        while j < len(lines) and (lines[j].startswith("    ") or lines[j].strip() == ""):
            body.append(lines[j][4:])
            j += 1
        while body and body[-1].strip() == "":
            body.pop()
        if not body:
            raise SystemExit("line %d: %s without an indented block after it" % (i + 1, line.strip()))
        found.append((line.strip(), i + 2, body))
    return found


ENVIRONMENT = "## Environment variables"


def undocumented_variables(text, root):
    """(variable, source file) of every variable that a parser program's
    source reads with getenv and the document's table of environment
    variables does not list; none when the document has no such table."""
    if ENVIRONMENT not in text:
        return []
    section = text.split(ENVIRONMENT, 1)[1].split("\n#", 1)[0]
    listed = set(re.findall(r"^\| `([A-Za-z_][A-Za-z0-9_]*)` \|", section, re.M))
    missing = []
    for top, _, files in sorted(os.walk(os.path.join(root, "Parsers"))):
        for name in sorted(files):
            if not name.endswith((".c", ".cc", ".cpp", ".h")):
                continue
            path = os.path.join(top, name)
            with open(path, errors="replace") as f:
                for variable in re.findall(r'getenv\("([A-Za-z_][A-Za-z0-9_]*)"\)', f.read()):
                    if variable not in listed:
                        missing.append((variable, os.path.relpath(path, root)))
    return missing


def transcript(body):
    """The commands and the expected output lines of a "$ " block."""
    commands, expected = [], []
    i = 0
    while i < len(body):
        line = body[i]
        if line.startswith("$ "):
            command = [line[2:]]
            here = re.search(r"<<\s*'?(\w+)'?", line)
            if here:
                while i + 1 < len(body):
                    i += 1
                    command.append(body[i])
                    if body[i] == here.group(1):
                        break
            commands.append("\n".join(command))
        else:
            expected.append(line)
        i += 1
    return commands, expected


def matches(pattern, lines):
    """Whether lines match pattern, in which "..." stands for any lines."""
    memo = {}

    def at(p, l):
        if (p, l) not in memo:
            if p == len(pattern):
                result = l == len(lines)
            elif pattern[p] == "...":
                result = any(at(p + 1, k) for k in range(l, len(lines) + 1))
            else:
                result = l < len(lines) and lines[l] == pattern[p] and at(p + 1, l + 1)
            memo[(p, l)] = result
        return memo[(p, l)]

    return at(0, 0)


class Sandbox:
    """The build's programs on the PATH, a temporary directory for /tmp, and
    a tag that makes the examples' server names this run's own."""

    def __init__(self, build, root):
        self.root = root
        self.work = tempfile.mkdtemp(prefix="quarn_docs_")
        self.tag = "docs%d" % os.getpid()
        self.user = getpass.getuser()
        bin_dir = os.path.join(self.work, ".bin")
        os.mkdir(bin_dir)
        for program in ("Parsers/fortran/quarn_fortran", "Parsers/ada/quarnada", "Parsers/itcl/quarnitcl",
                        "Parsers/python/quarnpython", "Tools/tagfilter/tagfilter", "tests/tools/quarnclient"):
            os.symlink(os.path.join(build, program), os.path.join(bin_dir, os.path.basename(program)))
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        self.env.pop("QUARN_DIR", None)

    def command(self, text):
        """The example's text with this run's names and directory, and with
        the client's wait for a server to listen stretched to two minutes: a
        busy machine may start a server more slowly than a reader waits."""
        text = re.sub(r"--wait [0-9.]+", "--wait 120", text)
        text = re.sub(r"\b(my[a-z0-9]+)\b", self.tag + r"\1", text)
        text = re.sub(r"\bquarn_fortran\.([a-z0-9]+)", r"quarn_fortran.%s\1" % self.tag, text)
        return re.sub(r"/tmp(?!/\.quarndir2)\b", self.work, text)

    def shown(self, text):
        """Output as the documents show it."""
        text = text.replace(self.work, "/tmp").replace(self.tag, "").replace(self.root, "/path/to")
        return text.replace("V0.30_" + self.user, "V0.30_LOGIN")

    def run(self, script):
        """Runs the script in a session of its own and ends whatever it left
        running; (exit status, standard output, standard error)."""
        out_path, err_path = os.path.join(self.work, ".out"), os.path.join(self.work, ".err")
        with open(out_path, "w") as out, open(err_path, "w") as err:
            child = subprocess.Popen(["bash", "-c", script], cwd=self.root, env=self.env, stdout=out,
                                     stderr=err, stdin=subprocess.DEVNULL, start_new_session=True)
            try:
                status = child.wait(timeout=240)
            except subprocess.TimeoutExpired:
                status = "timed out"
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            child.wait()
        for name in os.listdir("/tmp/.quarndir2") if os.path.isdir("/tmp/.quarndir2") else []:
            if self.tag in name:
                try:
                    os.unlink(os.path.join("/tmp/.quarndir2", name))
                except OSError:
                    pass
        with open(out_path) as out, open(err_path) as err:
            return status, out.read(), err.read()

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    demo_output = None
    if args[:1] == ["--demo-output"] and len(args) > 1:
        demo_output = args[1]
        args = args[2:]
    if len(args) != 3:
        raise SystemExit(__doc__.split("\n\n")[1])
    build, root, document = os.path.realpath(args[0]), os.path.realpath(args[1]), args[2]
    with open(os.path.join(root, document)) as f:
        text = f.read()
    found = [b for b in blocks(text) if b[0] == (DEMO_OUTPUT if demo_output else EXAMPLE)]
    if not found:
        raise SystemExit("%s: no block to check" % document)
    failures = []
    if not demo_output:
        for variable, source in undocumented_variables(text, root):
            failures.append("%s: the table of environment variables lacks %s, which %s reads"
                            % (document, variable, source))
    box = Sandbox(build, root)
    try:
        if demo_output:
            with open(demo_output) as f:
                demo = box.shown(f.read()).split("\n")
        for marker, line, body in found:
            where = "%s:%d" % (document, line)
            if marker == DEMO_OUTPUT:
                if not matches(["..."] + body + ["..."], demo):
                    failures.append("%s: the demo's output has no such lines:\n  %s" % (where, "\n  ".join(body)))
            elif not any(l.startswith("$ ") for l in body):
                status, out, err = box.run("set -euo pipefail\n" + box.command("\n".join(body)))
                if status != 0 or err:
                    failures.append("%s: status %s, standard error:\n%s" % (where, status, box.shown(err)))
            else:
                commands, expected = transcript(body)
                script = "exec 2>&1\n" + "\n".join(box.command(c) for c in commands)
                status, out, err = box.run(script)
                got = box.shown(out).split("\n")
                if got and got[-1] == "":
                    got.pop()
                if status != 0 or not matches(expected, got):
                    failures.append("%s: status %s, printed:\n  %s" % (where, status, "\n  ".join(got)))
    finally:
        box.close()
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("%s: %d %s as the programs give them" % (document, len(found), "quotes" if demo_output else "examples"))


if __name__ == "__main__":
    main()
