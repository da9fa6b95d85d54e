#pragma once

// Fine system-timer resolution while a job runs or a laser connection is
// held open, and keeping the computer awake during a job. Linux timers are
// fine-grained already, so the timer functions installed here do nothing but
// succeed; the hold count and the raised flag are kept all the same so that
// every raise is matched by a lowering with the same period.

// Installs the timer functions (start-up) and forgets them (shutdown).
void LoadTimerFunctions();
void UnloadTimerFunctions();

// allow false while a job runs: raise the timer to 5 ms and ask the desktop
// not to sleep; allow true when it ends. The thread that starts a job ends it.
void AllowSystemSleep(bool allow);

// Reference-counted 4 ms timer for the holders of a laser connection; any
// thread. A release without a hold is ignored.
void SetHighTimerResolution(bool hold);
