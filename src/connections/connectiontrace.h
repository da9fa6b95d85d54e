#pragma once

#include "foundation/appstate.h"

#include <QDebug>
#include <QString>

// Trace lines of the transports (raw data, candidate ports) cost time and are
// written only while debug logging is on.
inline bool ConnectionTracing()
{
    return AppState::DebugLogging.load(std::memory_order_relaxed);
}

inline void ConnectionTrace(const QString& text)
{
    if (ConnectionTracing())
        qDebug().noquote() << text;
}
