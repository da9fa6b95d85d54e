#pragma once

// Marks a protocol operation as running for its scope. Operations ask
// Running() first: a call that arrives while another runs (a timer fired
// from the event loop of a modal progress dialog) must not talk to the
// controller in the middle of the other's exchange.
class DspBusyGuard
{
public:
    explicit DspBusyGuard(int& depth) : depth(depth) { ++depth; }
    ~DspBusyGuard() { --depth; }
    DspBusyGuard(const DspBusyGuard&) = delete;
    DspBusyGuard& operator=(const DspBusyGuard&) = delete;

    static bool Running(int depth) { return depth > 0; }

private:
    int& depth;
};
