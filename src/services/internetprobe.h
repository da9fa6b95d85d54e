#pragma once

// Whether the internet answers: a plain HTTP GET of the probe host's root
// (ProjectLinks::ProbeUrl) that returns at least one byte. Waits in a nested
// event loop, at most `timeoutMs`; no answer by then counts as unreachable.
constexpr int kInternetProbeTimeoutMs = 3000;
bool IsInternetReachable(int timeoutMs = kInternetProbeTimeoutMs);
