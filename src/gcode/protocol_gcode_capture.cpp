// Commands whose reply lines are read back: file listings and contents,
// device information.

#include "gcode/protocol_gcode_base.h"

#include "gcode/protocol_gcode_thread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

Protocol_GCode_Base::CaptureResult Protocol_GCode_Base::CaptureReply(const QByteArray& command, QByteArray& reply)
{
    reply.clear();
    Protocol_GCode_Thread* thread = streamThread.get();
    if (!thread)
        return CaptureResult::NoThread;
    // The answer to a command still out would end this capture at once.
    WaitForCommandAnswer(kCommandAnswerWaitMs);
    thread->BeginCapture();
    const bool sent = SendRawCommand(command, false);
    QElapsedTimer timer;
    timer.start();
    // A command that was refused gets no reply: no need to wait for one.
    while (sent && thread->captureFlag.load() && timer.elapsed() < kCaptureWaitMs)
        QThread::msleep(kCapturePollMs);
    const bool answered = !thread->captureFlag.load();
    thread->captureFlag = false;
    // Lines the thread is still handing over when the flag clears.
    QThread::msleep(30);
    reply = thread->TakeCapture();
    qDebug().noquote() << "Captured:\n" << reply << "\n" << reply.toHex();
    if (thread->captureOverflowed.load())
        return CaptureResult::Overflowed;
    if (!sent)
        return CaptureResult::NotSent;
    return answered ? CaptureResult::Answered : CaptureResult::TimedOut;
}

void Protocol_GCode_Base::WaitForCommandAnswer(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done.load() && !isStream.load() && IsConnected() && timer.elapsed() < ms)
        QThread::msleep(kCapturePollMs);
}

QString Protocol_GCode_Base::CaptureProblem(CaptureResult result)
{
    switch (result) {
    case CaptureResult::Answered:
        return QString();
    case CaptureResult::NotSent:
        return QStringLiteral("the controller is busy or not connected");
    case CaptureResult::TimedOut:
        return QStringLiteral("no \"ok\" from the controller within %1 ms").arg(kCaptureWaitMs);
    case CaptureResult::Overflowed:
        return QStringLiteral("the reply was longer than %1 bytes").arg(Protocol_GCode_Thread::kCaptureLimit);
    case CaptureResult::NoThread:
        return QStringLiteral("the machine is not started");
    }
    return QString();
}
