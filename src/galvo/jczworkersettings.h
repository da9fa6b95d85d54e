#pragma once

#include <atomic>
#include <cstdint>

// The copies of the device settings the LMC worker sends to the board.
// The protocol object writes them on the UI thread before it asks the
// worker to send the parameters again; the worker reads them on its own
// thread. Each is a single word, read and written atomically.
struct JczWorkerSettings
{
    // Outputs: bit number 0..15 or -1 when not used, and the active level.
    std::atomic<int> readyPortBit{-1};
    std::atomic<int> busyPortBit{-1};
    std::atomic<int> redLightPortBit{-1};
    std::atomic<int> doneMarkPortBit{-1};
    std::atomic<bool> readyBitHigh{true};
    std::atomic<bool> busyBitHigh{true};
    std::atomic<bool> redLightBitHigh{true};
    std::atomic<bool> doneMarkBitHigh{true};
    std::atomic<int> doneMarkDuration{50}; // ms
    // Inputs.
    std::atomic<int> startFramePortBit{-1};
    std::atomic<int> startMarkPortBit{-1};
    std::atomic<int> stopMarkPortBit{-1};
    std::atomic<int> doorProtectPortBit{-1};
    std::atomic<bool> startFrameBitHigh{true};
    std::atomic<bool> startMarkBitHigh{true};
    std::atomic<bool> stopMarkBitHigh{true};
    std::atomic<bool> doorProtectBitHigh{true};
    std::atomic<bool> startMarkPulseMode{true};
    std::atomic<bool> redLightAlways{false};
    // Rest position of the galvos, board units from the centre.
    std::atomic<int> restX{0};
    std::atomic<int> restY{0};
    // Geometry.
    std::atomic<bool> galvo1IsX{true};
    std::atomic<float> galvo1Scale{1.0f};
    std::atomic<float> galvo2Scale{1.0f};
    std::atomic<float> fieldSize{100.0f};
    // Board speed units per mm/s.
    std::atomic<double> speedFactor{65535.0 / 100.0 * 1.278 / 1000.0};
    // Laser source.
    std::atomic<int> laserType{1};
    std::atomic<bool> pwmEnabled{true};
    std::atomic<int> fiberType{0};
    std::atomic<bool> qPulseWidthEnabled{false};
    std::atomic<bool> oscillatorOnDemand{false};
    std::atomic<float> maxFrequency{80.0f}; // kHz
    std::atomic<float> ticklePulse{1.0f};   // µs
    std::atomic<float> tickleFrequency{5.0f}; // kHz
    std::atomic<bool> tickleEnable{true};
    std::atomic<int> uvMinPulse{1};
    std::atomic<int> uvMaxPulse{20};
    std::atomic<float> simmer{0.0f};
    std::atomic<bool> simmerOn{false};
};
