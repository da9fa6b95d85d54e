#!/bin/sh
# caseresult.sh <result> <case> <suite test>
# A test case's own ctest test: prints the output its suite's run kept for it
# (tests/support/suiterun.py) and passes or fails as the case did.
if [ -f "$1.pass" ]; then
  cat "$1.pass"
  exit 0
fi
if [ -f "$1.fail" ]; then
  cat "$1.fail"
  exit 1
fi
echo "$2: no result. Its suite runs in the test $3, which did not record one; see that test's output."
exit 1
