#!/usr/bin/env python3
"""Runs one GoogleTest suite in one process and keeps each case's result.

    suiterun.py --results DIR --case-timeout S [--executor=CMD] --suite NAME
                PROGRAM INDEX=CASE...

ctest registers this as the test "<area>.<Suite>" and each case as a test of
its own that prints what is kept here (caseresult.sh): DIR/<INDEX>.pass or
DIR/<INDEX>.fail holds the case's output. A process per case cost the
sanitizers', Qt's and the program's start for every case; a suite's cases now
share one process, and each case still gets a settings folder of its own
(tests/support/testmain.cpp).

A case that ends its process (a crash, a sanitizer report, an exit) fails
with that output, and the suite's remaining cases run again in a new
process. A case that runs longer than S seconds is killed the same way. A
process that fails after all its cases passed (a leak report at exit) cannot
say whose fault it was: each of those cases then runs alone, in a process of
its own, as it used to. This script fails only when it cannot do its work;
a failing case fails the case's own test.
"""

import os
import re
import selectors
import shlex
import signal
import subprocess
import sys
import time

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
ENDED = re.compile(r"^\[ *(OK|FAILED|SKIPPED) *\] (.*)$")
SANITIZER = re.compile(r"==\d+==ERROR: |SUMMARY: \w+Sanitizer|runtime error: ")

child = None


def stop_child(signum, frame):
    if child is not None and child.poll() is None:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    sys.exit(128 + signum)


def describe_exit(code):
    if code < 0:
        try:
            return "was killed by signal %s" % signal.Signals(-code).name
        except ValueError:
            return "was killed by signal %d" % -code
    return "exited with status %d" % code


class Run:
    """One process of the program over some cases of the suite."""

    def __init__(self, command, timeout, log):
        self.command = command
        self.timeout = timeout
        self.log = log
        self.current = None       # the case running, its lines
        self.lines = []
        self.finished = {}        # case -> (passed, lines)
        self.outside = []         # lines outside any case
        self.timed_out = False
        self.code = None

    def line(self, text):
        self.log.write(text + "\n")
        match = RUN.match(text)
        if match:
            self.current, self.lines = match.group(1), [text]
            return True
        if self.current is not None:
            self.lines.append(text)
            match = ENDED.match(text)
            # "[  FAILED  ] Suite.Case (5 ms)", or for a value-parameterised
            # case "[  FAILED  ] Suite/P.Case/0, where GetParam() = 0 (5 ms)".
            if match and match.group(2).startswith((self.current + " (", self.current + ", where ")) \
                    and match.group(2).endswith(" ms)"):
                self.finished[self.current] = (match.group(1) != "FAILED", self.lines)
                self.current, self.lines = None, []
                return True
            return False
        self.outside.append(text)
        return False

    def execute(self):
        global child
        self.log.write("$ %s\n" % " ".join(shlex.quote(a) for a in self.command))
        self.log.flush()
        child = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        selector = selectors.DefaultSelector()
        selector.register(child.stdout, selectors.EVENT_READ)
        pending = b""
        deadline = time.monotonic() + self.timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.timed_out = True
                os.killpg(child.pid, signal.SIGKILL)
                break
            if not selector.select(left):
                continue
            chunk = os.read(child.stdout.fileno(), 65536)
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            for raw in complete:
                if self.line(raw.decode("utf-8", "replace")):
                    # Each case has its own bound, counted from its start.
                    deadline = time.monotonic() + self.timeout
        if pending:
            self.line(pending.decode("utf-8", "replace"))
        selector.close()
        child.stdout.close()
        self.code = child.wait()
        # Children the program left behind go with it.
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child = None
        self.log.write("(the process %s)\n" % describe_exit(self.code))
        self.log.flush()


def main(argv):
    args = {"executor": []}
    cases = []
    i = 1
    while i < len(argv):
        arg = argv[i]
        if arg == "--results":
            args["results"] = argv[i + 1]
            i += 2
        elif arg == "--case-timeout":
            args["timeout"] = float(argv[i + 1])
            i += 2
        elif arg.startswith("--executor="):
            args["executor"] = shlex.split(arg[len("--executor="):])
            i += 1
        elif arg == "--suite":
            args["suite"] = argv[i + 1]
            i += 2
        else:
            args["program"] = arg
            cases = argv[i + 1:]
            break
    results = args["results"]
    order = []
    index = {}
    for item in cases:
        number, _, name = item.partition("=")
        order.append(name)
        index[name] = number

    os.makedirs(results, exist_ok=True)
    for name in os.listdir(results):
        os.unlink(os.path.join(results, name))

    def keep(name, passed, lines):
        path = os.path.join(results, index[name] + (".pass" if passed else ".fail"))
        with open(path, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        print("%-6s %s" % ("ok" if passed else "FAILED", name), flush=True)

    base = args["executor"] + [args["program"]]
    pending = list(order)
    started = time.monotonic()
    with open(os.path.join(results, "run.log"), "w", encoding="utf-8") as log:
        first = True
        while pending:
            pattern = args["suite"] + ".*" if first else ":".join(pending)
            first = False
            run = Run(base + ["--gtest_filter=" + pattern], args["timeout"], log)
            run.execute()
            epilogue = run.outside
            for name, (passed, lines) in run.finished.items():
                if name in index and passed:
                    continue
                if name in index:
                    keep(name, False, lines)
            if run.current is not None:
                cause = ("ran longer than %g s and was stopped" % args["timeout"] if run.timed_out
                         else "ended its process, which %s" % describe_exit(run.code))
                keep(run.current, False, run.lines + [
                    "[ kxsuite ] %s %s; the suite's other cases run again in a new process."
                    % (run.current, cause)])
            # The passed cases are settled unless the process failed for a
            # reason no case owns.
            passed = [n for n, (ok, _) in run.finished.items() if ok and n in index]
            failed_case = any(not ok for ok, _ in run.finished.values()) or run.current is not None
            unexplained = run.current is None and (
                run.timed_out or
                (run.code != 0 and not failed_case) or
                any(SANITIZER.search(line) for line in epilogue))
            if unexplained and passed:
                log.write("[ kxsuite ] the process %s after its cases; each runs alone\n"
                          % ("ran out of time" if run.timed_out else describe_exit(run.code)))
                for name in passed:
                    alone = Run(base + ["--gtest_filter=" + name], args["timeout"], log)
                    alone.execute()
                    ok = alone.code == 0 and not alone.timed_out
                    lines = alone.lines + alone.outside if alone.current else (
                        (alone.finished.get(name, (ok, []))[1]) + alone.outside)
                    if alone.timed_out:
                        lines.append("[ kxsuite ] %s ran longer than %g s and was stopped"
                                     % (name, args["timeout"]))
                    elif not ok:
                        lines.append("[ kxsuite ] %s: its process %s" % (name, describe_exit(alone.code)))
                    keep(name, ok, lines)
            else:
                for name in passed:
                    keep(name, True, run.finished[name][1])
            done = set(run.finished)
            if run.current is not None:
                done.add(run.current)
            if not done:
                # Nothing ran: the program failed before any case.
                for name in pending:
                    keep(name, False, run.outside + [
                        "[ kxsuite ] %s did not run: the program %s before any case of the suite"
                        % (name, describe_exit(run.code))])
                break
            pending = [n for n in pending if n not in done]
    print("%d cases of %s in %.1f s; output of all in %s"
          % (len(order), args["suite"], time.monotonic() - started, os.path.join(results, "run.log")))
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, stop_child)
    signal.signal(signal.SIGINT, stop_child)
    sys.exit(main(sys.argv))
