#pragma once

// True while the log file is open ("-d" or the "Enable Debug Log" toggle).
// Costly trace lines (raw transport data, stream traces) are written only then.
bool IsDebugLogEnabled();
void SetDebugLogEnabled(bool on);
