#pragma once

#include <QString>

// How a machine protocol tells the user interface what happened. Callable from
// any thread (the streaming threads call it); the receiver only queues the
// message under its own lock and shows it from its status timer.
// Codes: 0 a console line, -1 status text, 1 and 2 errors.
class ProtocolMsgCallback
{
public:
    virtual ~ProtocolMsgCallback() = default;
    virtual void OnProtocolMessage(const QString& text, int code) = 0;
};
