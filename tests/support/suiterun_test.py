#!/usr/bin/env python3
"""Self-test of the suite runner: runs the suites of plantedsuite.cpp through
suiterun.py as ctest would and checks what each case's own test reports
through caseresult.sh.

    suiterun_test.py PROGRAM [--sanitized]
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "suiterun.py")
REPORTER = os.path.join(HERE, "caseresult.sh")


def scale():
    try:
        value = float(os.environ.get("KX_TEST_TIME_SCALE", "1"))
    except ValueError:
        value = 1.0
    return max(value, 1.0)


def run_suite(program, results, suite, cases, timeout=300):
    listed = ["%d=%s.%s" % (i, suite, case) for i, case in enumerate(cases)]
    runner = subprocess.run([sys.executable, RUNNER, "--results", results, "--case-timeout", str(timeout),
                             "--suite", suite, program] + listed,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600 * scale())
    output = runner.stdout.decode("utf-8", "replace")
    if runner.returncode != 0:
        raise AssertionError("the runner of %s failed (%d):\n%s" % (suite, runner.returncode, output))
    reports = {}
    for i, case in enumerate(cases):
        report = subprocess.run(["/bin/sh", REPORTER, os.path.join(results, str(i)), suite + "." + case, suite],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        reports[case] = (report.returncode, report.stdout.decode("utf-8", "replace"))
    return reports


def main():
    program = sys.argv[1]
    sanitized = "--sanitized" in sys.argv[2:]
    failures = []

    def expect(reports, case, passed, *texts):
        code, text = reports[case]
        if (code == 0) != passed:
            failures.append("%s: expected to %s, reported %d:\n%s" % (case, "pass" if passed else "fail", code, text))
        for wanted in texts:
            if wanted not in text:
                failures.append("%s: the report lacks %r:\n%s" % (case, wanted, text))

    with tempfile.TemporaryDirectory() as top:
        r = run_suite(program, os.path.join(top, "planted"), "Planted",
                      ["PassesBeforeTheCrash", "Fails", "Crashes", "PassesAfterTheCrash",
                       "EndsItsProcess", "IsSkipped", "PassesLast"])
        expect(r, "PassesBeforeTheCrash", True, "[       OK ] Planted.PassesBeforeTheCrash")
        expect(r, "Fails", False, "planted failure", "[  FAILED  ] Planted.Fails")
        expect(r, "Crashes", False, "[ RUN      ] Planted.Crashes", "ended its process", "SIGABRT")
        expect(r, "PassesAfterTheCrash", True, "[       OK ] Planted.PassesAfterTheCrash")
        expect(r, "EndsItsProcess", False, "ended its process, which exited with status 0")
        expect(r, "IsSkipped", True, "[  SKIPPED ] Planted.IsSkipped")
        expect(r, "PassesLast", True, "[       OK ] Planted.PassesLast")

        r = run_suite(program, os.path.join(top, "leak"), "PlantedLeak", ["Leaks", "DoesNotLeak"])
        if sanitized:
            expect(r, "Leaks", False, "LeakSanitizer")
        else:
            expect(r, "Leaks", True)
        expect(r, "DoesNotLeak", True, "[       OK ] PlantedLeak.DoesNotLeak")

        bound = int(10 * scale())
        r = run_suite(program, os.path.join(top, "hang"), "PlantedHang", ["NeverEnds", "RunsAfterTheHang"],
                      timeout=bound)
        expect(r, "NeverEnds", False, "ran longer than %d s and was stopped" % bound)
        expect(r, "RunsAfterTheHang", True, "[       OK ] PlantedHang.RunsAfterTheHang")

        r = run_suite(program, os.path.join(top, "isolation"), "PlantedIsolation",
                      ["LeavesThingsBehind", "StartsAsAProcessOfItsOwn"])
        expect(r, "LeavesThingsBehind", True)
        expect(r, "StartsAsAProcessOfItsOwn", True)

        r = run_suite(program, os.path.join(top, "values"), "Planted/PlantedValues",
                      ["OnlyZeroPasses/0", "OnlyZeroPasses/1"])
        expect(r, "OnlyZeroPasses/0", True)
        expect(r, "OnlyZeroPasses/1", False, "[  FAILED  ] Planted/PlantedValues.OnlyZeroPasses/1, where GetParam() = 1")
        if "ended its process" in r["OnlyZeroPasses/1"][1]:
            failures.append("OnlyZeroPasses/1: its failure line was not read as its end")

        missing = subprocess.run(["/bin/sh", REPORTER, os.path.join(top, "none", "0"), "Planted.Gone", "Planted"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        if missing.returncode == 0 or b"no result" not in missing.stdout:
            failures.append("a case without a kept result did not fail with a message: %r" % missing.stdout)

    for failure in failures:
        print(failure)
    if not failures:
        print("every planted fault was reported on its own case")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
