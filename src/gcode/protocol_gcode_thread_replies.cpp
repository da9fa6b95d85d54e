// The reply interpretation that every reader of the streaming thread shares.

#include "gcode/protocol_gcode_thread.h"

#include "foundation/appstate.h"
#include "gcode/protocol_gcode_base.h"

#include <QDebug>
#include <QLocale>

#include <cctype>

namespace {

void ChopTrailingSpace(QByteArray& line)
{
    while (!line.isEmpty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.chop(1);
}

} // namespace

Protocol_GCode_Thread::ReplyEnd Protocol_GCode_Thread::EndOfReply(const QByteArray& line)
{
    const auto word = [&line](const char* w, int n) {
        return line.startsWith(w) && (line.size() == n || line[n] == ':' || line[n] == ' ');
    };
    if (word("ok", 2))
        return ReplyEnd::Ok;
    if (word("error", 5) || word("ALARM", 5))
        return ReplyEnd::Failed;
    return ReplyEnd::None;
}

void Protocol_GCode_Thread::HandleStatusReport(const QByteArray&) {}
void Protocol_GCode_Thread::ExplainError(const QByteArray&) {}
bool Protocol_GCode_Thread::FireCommandsUnacknowledged() { return false; }

bool Protocol_GCode_Thread::ProcessReply(QByteArray line, bool echoOk)
{
    ChopTrailingSpace(line);
    if (line.isEmpty())
        return false;
    // A captured file keeps its lines as they came, "{...}" included.
    const QByteArray received = line;

    // Some controllers number their replies: "{1}ok".
    if (line.startsWith('{')) {
        const int close = line.indexOf('}', 1);
        if (close > 0)
            line.remove(0, close + 1);
    }

    // The outcome of a request is not decided here: a stream decides its own
    // from the answers to its lines, a command from the answer to it (the
    // idle reader), and answers to the thread's own commands decide nothing.
    // The answer to the program's own question where the head is moves the
    // head; the console shows what the user asked and the machine said.
    const bool ownQuery = owner->ownPositionQuery.load();
    const ReplyEnd end = EndOfReply(line);
    if (end == ReplyEnd::Ok) {
        if (echoOk && !ownQuery)
            Report(QString::fromLatin1(line), 0);
        captureFlag = false;
        if (xTool.load() && line.size() > 2 && line[2] == ':') {
            const QByteArray rest = line.mid(3);
            if (rest == "WORKING_ONLINE")
                deviceWorking = true;
            else if (rest == "IDLE")
                deviceWorking = false;
        }
        return true;
    }

    if (end == ReplyEnd::Failed) {
        // GRBL in alarm answers the greeting with this; the connect goes on.
        if (state.load() == Connecting && line == "error:9")
            return true;
        Report(QString::fromLatin1(line), 2);
        captureFlag = false;
        ExplainError(line);
        return true;
    }

    if (line.startsWith('$') && line.contains('=')) {
        const QList<QByteArray> parts = line.mid(1).split('=');
        if (parts.size() == 2) {
            const int n = QLocale::c().toInt(QString::fromLatin1(parts[0]));
            QByteArray valueText = parts[1];
            const int note = valueText.indexOf(" (");
            if (note > 0)
                valueText.truncate(note);
            const float v = QLocale::c().toFloat(QString::fromLatin1(valueText.trimmed()));
            QMutexLocker lock(&replyMutex);
            grblSettings.insert(n, v);
        }
    }

    const bool positionReport = line.startsWith('<') || line.startsWith("X:");
    if (!(ownQuery && positionReport))
        Report(QString::fromLatin1(line), 0);

    if (line.startsWith('<')) {
        HandleStatusReport(line);
        statusQueryPending = false;
    } else if (line.startsWith("X:")
               && (owner->GetName() == QLatin1String("Marlin") || owner->GetName() == QLatin1String("SnapMaker")
                   // A custom device of a Marlin flavour answers its position
                   // query the same way; without this its position would stay
                   // stale and a finish point set from it would be wrong.
                   || owner->IsCustomGCode())) {
        HandleStatusReport(line);
    } else if (line.startsWith('[')) {
        if (line == "[MSG:Reset to continue]") {
            if (owner->IsGrbl()) {
                LogState("issuing reset");
                SendPendingCommand(QByteArray(1, '\x18'));
            } else {
                resetNeeded = true;
            }
        } else if (line.startsWith("[xTool")) {
            xTool = true;
        }
    }

    if (captureFlag.load()) {
        QMutexLocker lock(&replyMutex);
        if (captureBuffer.size() + received.size() + 1 > kCaptureLimit) {
            captureOverflowed = true;
        } else {
            captureBuffer.append(received);
            captureBuffer.append('\n');
        }
    }
    return false;
}
