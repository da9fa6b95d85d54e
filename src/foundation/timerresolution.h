#pragma once

// Reference-counted request for fine timer resolution around exchanges with a
// machine. Linux timers are already fine-grained, so only the count is kept.
void SetHighTimerResolution(bool on);
// Number of live requests (for diagnostics and tests).
int HighTimerResolutionCount();
