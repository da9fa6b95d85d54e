#pragma once

#include <QThread>

#include <atomic>

class Protocol_GCode_Base;

// The thread that alone talks to a started G-code protocol's connection. Its
// owner ends it by setting the stop flag and waiting; every wait inside the
// thread is a short poll that looks at the flag, so a stopped thread ends
// within a poll interval. Flavours supply `run`.
class Protocol_GCode_Thread : public QThread
{
    Q_OBJECT
public:
    explicit Protocol_GCode_Thread(Protocol_GCode_Base* owner);
    ~Protocol_GCode_Thread() override;

    std::atomic<bool> stop{false};       // set by the owner, polled by run
    std::atomic<bool> connected{false};  // greeting an open connection; cleared when it closes

protected:
    void run() override = 0;

    Protocol_GCode_Base* owner;          // not owned
};
