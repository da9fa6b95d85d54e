#pragma once

#include "foundation/appstate.h"

#include <QDebug>

// The DSP links' diagnostics ("Checking key", "Hardware: 0x" ...) go to the
// debug log, and only while debug logging is on: a key search writes a line
// per attempt.
#define DSP_TRACE                                                                                          \
    if (!AppState::DebugLogging.load(std::memory_order_relaxed)) {                                         \
    } else                                                                                                 \
        qDebug()
