#!/usr/bin/env python3
"""Runs every GoogleTest program of a build once as a whole, its tests shuffled.

ctest starts each test in a process of its own, which hides a test that only
passes in a fresh process or after another one. This runs each program once
with all its tests in one process, in an order shuffled with a fixed seed, so
that such a dependency fails the run.

    python3 scripts/whole_programs.py BUILD_DIR [-j JOBS] [--seed SEED] [--timeout SECONDS]

The programs, their working directories and their environment settings come
from ctest's description of the build's tests. The seed is printed; run a
program by hand with the printed command to repeat its order. The exit status
is 0 when every program passed; the failed programs are named at the end with
their failed tests and the tail of their output.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


# A failed test's line: "[  FAILED  ] Suite.Name (12 ms)" or, parameterized,
# "[  FAILED  ] P/Suite.Name/0, where GetParam() = ...".
FAILED = re.compile(r"^\[  FAILED  \] ([^ ,]+\.[^ ,]+)")


def programs(build_dir):
    """The GoogleTest programs of the build: command, working directory, environment."""
    described = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                               check=True, capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(described).get("tests", []):
        command = test.get("command") or []
        if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        program = found.setdefault(command[0], {
            "args": [a for a in command[1:] if not a.startswith("--gtest_filter=")],
            "cwd": props.get("WORKING_DIRECTORY") or os.path.dirname(command[0]),
            "env": {},
        })
        for setting in props.get("ENVIRONMENT", []):
            name, _, value = setting.partition("=")
            program["env"][name] = value
    return found


def run(path, program, seed, timeout):
    command = [path] + program["args"] + ["--gtest_shuffle", "--gtest_random_seed=%d" % seed]
    env = dict(os.environ)
    env.update(program["env"])
    started = time.monotonic()
    try:
        done = subprocess.run(command, cwd=program["cwd"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
        status, output = done.returncode, done.stdout
    except subprocess.TimeoutExpired as expired:
        status, output = "timeout after %ds" % timeout, expired.stdout or b""
    text = output.decode("utf-8", "replace")
    failed = sorted({m.group(1) for m in (FAILED.match(line) for line in text.splitlines()) if m})
    return {"command": command, "status": status, "seconds": time.monotonic() - started,
            "output": text, "failed": failed}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--seed", type=int, default=int(os.environ.get("QUARN_TEST_SEED", "1")))
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()

    found = programs(args.build_dir)
    if not found:
        # A build whose tests ctest cannot list runs nothing: that is no pass.
        print("no test programs found in %s" % args.build_dir, flush=True)
        return 1
    print("%d test programs, each run whole, shuffled with seed %d" % (len(found), args.seed), flush=True)
    failures = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        jobs = {path: pool.submit(run, path, program, args.seed, args.timeout) for path, program in found.items()}
        for path, job in jobs.items():
            result = job.result()
            name = os.path.relpath(path, args.build_dir)
            ok = result["status"] == 0
            print("%-6s %-60s %6.1fs" % ("ok" if ok else "FAILED", name, result["seconds"]), flush=True)
            if not ok:
                failures.append((path, name, result))
    for path, name, result in failures:
        print("\n=== %s failed (%s) ===" % (name, result["status"]))
        print("command: cd %s && %s" % (found[path]["cwd"], " ".join(result["command"])))
        if result["failed"]:
            print("failed tests: " + " ".join(result["failed"]))
        print("\n".join(result["output"].splitlines()[-40:]))
    if failures:
        print("\nprograms that failed when run whole: " + " ".join(name for _, name, _ in failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
