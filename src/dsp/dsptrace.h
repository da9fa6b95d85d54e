#pragma once

#include "foundation/appstate.h"

#include <QDebug>

// The DSP links' diagnostics ("Checking key", "Hardware: 0x" ...) go to the
// debug log, and only while debug logging is on: a key search writes a line
// per attempt.
// A single statement (a loop run at most once), so that it nests in an
// if/else like a plain call.
#define DSP_TRACE                                                                                          \
    for (bool dspTraceOn = AppState::DebugLogging.load(std::memory_order_relaxed); dspTraceOn;            \
         dspTraceOn = false)                                                                               \
    qDebug()
