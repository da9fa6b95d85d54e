#pragma once

#include <QString>

#include <functional>
#include <string>

class QProcess;

// Bounds of the tests' waits. A test waits for an event; its bound only
// catches a hang, and is chosen for a quiet machine. Every bound goes through
// TestBound, which multiplies it by the project-wide time scale: the
// environment variable KX_TEST_TIME_SCALE (a positive number, default 1), the
// same one the checks of the real program read (tests/support/testtime.sh).
// A busy or slow machine (a small CI runner, a tree without optimisation)
// raises the scale; no test speeds up or slows down a product delay with it.

// The scale; a value that is not a positive number counts as 1, with one
// warning on the test's output.
double TestTimeScale();

// `ms` multiplied by the scale, at least `ms`.
int TestBound(int ms);

// Handles events until `done` answers true or TestBound(boundMs) has passed;
// answers `done` at the end. Sleeps briefly between rounds, so a thread that
// the test waits for gets the processor.
bool WaitUntil(const std::function<bool()>& done, int boundMs);

// Waits for a started child process to end within TestBound(boundMs) and
// to end well (normal exit, code 0). On any other outcome the child is
// killed and the answer is a report for the failed check: the program and
// its arguments, what went wrong, and everything it wrote (standard output
// and error both, as far as not yet read). Empty when the child did well.
QString FinishChild(QProcess& child, int boundMs);
