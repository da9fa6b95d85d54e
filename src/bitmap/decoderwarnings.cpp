/*
 * Keeps one shared message handler installed while at least one collector lives, counted across
 * threads. The handler gives a warning to the innermost collector of the thread that logged it.
 */
#include "bitmap/decoderwarnings.h"

#include <QtGlobal>
#include <cstdio>
#include <mutex>

namespace {

// The collector of this thread, innermost first.
thread_local DecoderWarnings* threadCollector = nullptr;

struct HandlerState {
    std::mutex mutex;
    int users = 0;
    QtMessageHandler previous = nullptr;
};

HandlerState& State()
{
    static HandlerState state;
    return state;
}

} // namespace

namespace {

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Collected and still logged: the log keeps what the decoder said.
    if (threadCollector && type == QtWarningMsg)
        threadCollector->Add(text);
    QtMessageHandler previous;
    {
        // Held only for the copy: the previous handler runs unlocked, so it may itself log without
        // deadlocking on this mutex.
        std::lock_guard<std::mutex> lock(State().mutex);
        previous = State().previous;
    }
    if (previous)
        previous(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

DecoderWarnings::DecoderWarnings()
    : outer(threadCollector)
{
    threadCollector = this;
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().users++ == 0)
        State().previous = qInstallMessageHandler(Handler);
}

DecoderWarnings::~DecoderWarnings()
{
    // Puts the enclosing collector back, so nested instances must end in reverse order, on the
    // thread that made them.
    threadCollector = outer;
    std::lock_guard<std::mutex> lock(State().mutex);
    if (--State().users == 0) {
        qInstallMessageHandler(State().previous);
        State().previous = nullptr;
    }
}
