/*
 * Turns each received line or real-time byte into the replies a GRBL controller would send, with
 * failures, locks and delays switched in from outside. Answer takes a line through checks in a
 * fixed order: silence, alarm, lock, syntax, scripted failure. A line that passes them is counted
 * in oks, fed to TrackMove while tracking is on, and then answered. Reply texts, settings and
 * position are guarded by replyMutex, which is not recursive, so a method holding it must not call
 * one that locks it.
 */
#include "support/grblpeer.h"

#include <cctype>
#include <chrono>
#include <thread>

GrblPeer::GrblPeer(int size) : ControllerPeer(size) {}

void GrblPeer::FailAfter(int oksBefore, const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(replyMutex);
    failReply = reply;
    // The target is an absolute count: with 5 lines in oks and oksBefore 2, failAt becomes 7, so
    // two more lines pass and the third gets the reply.
    failAt.store(oks.load() + oksBefore);
}

void GrblPeer::SetBuildOptionsLine(const QByteArray& line)
{
    std::lock_guard<std::mutex> lock(replyMutex);
    buildOptions = line;
}

void GrblPeer::SetSetting(int number, const QByteArray& value)
{
    std::lock_guard<std::mutex> lock(replyMutex);
    settings.insert(number, value);
}

QByteArray GrblPeer::Setting(int number) const
{
    std::lock_guard<std::mutex> lock(replyMutex);
    return settings.value(number);
}

bool GrblPeer::IsRealtimeByte(char c) const
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Plain char may be signed, which would make bytes from 0x80 up negative, hence the comparison
    // on the unsigned copy.
    return c == '?' || c == '!' || c == '~' || c == '\x18' || u >= 0x80;
}

void GrblPeer::RealtimeArrived(char c)
{
    if (c == '\x18') {
        // Kept for AnswerRealtime, which decides by this note between a plain restart and a lost
        // position. A "$H" still waiting in Answer sees resetArrived and gives up.
        resetInMotion.store(InMotion());
        resetArrived.store(true);
    }
}

QList<QByteArray> GrblPeer::AnswerRealtime(char c)
{
    switch (c) {
    case '?':
        if (silent.load())
            return {};
        if (statusDelayMs.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(statusDelayMs.load()));
        return {StatusReport()};
    case '!':
        Hold(true);
        return {};
    case '~':
        Hold(false);
        return {};
    case '\x18': {
        resetArrived.store(false);
        ++resets;
        DiscardBuffer();
        Hold(false);
        if (!resetInMotion.load())
            return {"\r\nGrbl 1.1h ['$' for help]\r\n"};
        // Position lost: alarm first, then the re-initialisation, during
        // which whatever arrives is dropped.
        Send("ALARM:3\r\n");
        locked.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(reinitMs.load()));
        // Drops what came in during the sleep; the discard above covered only what was there
        // before it.
        DiscardBuffer();
        return {"\r\nGrbl 1.1h ['$' for help]\r\n", "[MSG:'$H'|'$X' to unlock]\r\n"};
    }
    default:
        return {};
    }
}

QList<QByteArray> GrblPeer::Answer(const QByteArray& line)
{
    // A line dropped here stays out of oks, so it does not bring a FailAfter reply nearer.
    if (silent.load() || (bareLinesUnanswered.load() && line.isEmpty()))
        return {};
    if (alarm.load() && (line == "G0" || line.isEmpty()))
        return {"error:9\r\n"};
    // While locked, "$H" unlocks and goes on to the homing wait below, "$X" returns at once
    // without being counted in oks, and empty lines go on to the later checks.
    if (locked.load()) {
        if (line == "$H")
            locked.store(false); // homing restores the position and unlocks
        if (line == "$X") {
            locked.store(false);
            return {"[MSG:Caution: Unlocked]\r\n", "ok\r\n"};
        }
        if (line.startsWith("$J="))
            return {"error:8\r\n"};
        if (!line.isEmpty() && !line.startsWith('$')) {
            ++lockedOut;
            return {"error:9\r\n"};
        }
    }
    // GRBL parses a line as words of a letter and a number: one that begins
    // with anything else (a "%" program mark among them) is refused with
    // error:1, "expected command letter".
    if (!line.isEmpty() && line[0] != '$' && !std::isalpha(static_cast<unsigned char>(line[0])))
        return {"error:1\r\n"};
    {
        std::lock_guard<std::mutex> lock(replyMutex);
        // Tested before oks is raised, so the refused line is not counted; setting failAt to -1
        // makes the failure happen once.
        if (failAt.load() >= 0 && oks.load() == failAt.load()) {
            failAt.store(-1);
            if (holdAfterFailure.load())
                Hold(true);
            return {failReply + "\r\n"};
        }
    }
    ++oks;
    {
        // The scope ends the lock before the branches below, which take replyMutex again.
        std::lock_guard<std::mutex> lock(replyMutex);
        if (tracking)
            TrackMove(line);
    }
    if (line == "$I") {
        std::lock_guard<std::mutex> lock(replyMutex);
        const QByteArray options =
            buildOptions.isEmpty() ? "[OPT:V,15," + QByteArray::number(receiveBufferSize) + "]" : buildOptions;
        return {"[VER:1.1h.20190825:]\r\n" + options + "\r\n", "ok\r\n"};
    }
    if (line == "$$") {
        std::lock_guard<std::mutex> lock(replyMutex);
        QList<QByteArray> reply;
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
            reply.append("$" + QByteArray::number(it.key()) + "=" + it.value()
                         + (it.key() == 110 ? " (x max rate, mm/min)\r\n" : "\r\n"));
        reply.append("ok\r\n");
        return reply;
    }
    // "$n=v" stores a setting ("$J=" is a jog, answered below).
    if (line.startsWith('$') && line.indexOf('=') > 1) {
        bool ok = false;
        // For "$110=6000" this gives 110 and the value is "6000"; in "$J=G91X5" the "J" is no
        // number, so the line falls through to the plain "ok".
        const int number = line.mid(1, line.indexOf('=') - 1).toInt(&ok);
        if (ok) {
            SetSetting(number, line.mid(line.indexOf('=') + 1));
            return {"ok\r\n"};
        }
    }
    if (line == "$X")
        return {"[MSG:Caution: Unlocked]\r\n", "ok\r\n"};
    if (line == "$H") {
        // A reset ends the homing cycle at once, without an answer.
        for (int slept = 0; slept < homingMs.load(); slept += 5) {
            if (resetArrived.load())
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return {"ok\r\n"};
}

void GrblPeer::TrackPosition(float x, float y)
{
    std::lock_guard<std::mutex> lock(replyMutex);
    tracking = true;
    relative = false;
    position[0] = x;
    position[1] = y;
    position[2] = 0;
}

QList<float> GrblPeer::Position() const
{
    std::lock_guard<std::mutex> lock(replyMutex);
    return {position[0], position[1], position[2]};
}

// Needs replyMutex held by the caller. From X100 in absolute mode, "$J=G91X10F100" leads to 110
// and leaves `relative` false, while a plain "G91X10" would leave it true for the lines that
// follow.
void GrblPeer::TrackMove(const QByteArray& line)
{
    // A jog's distance mode holds for that line only; a move's stays. The
    // words may come with or without blanks between them (the streaming
    // thread sends G-code to GRBL without its blanks).
    const bool jog = line.startsWith("$J=");
    const QByteArray body = jog ? line.mid(3) : line;
    bool lineRelative = relative;
    bool has[3] = {false, false, false};
    float value[3] = {0, 0, 0};
    int i = 0;
    while (i < body.size()) {
        const char letter = body.at(i++);
        if (letter < 'A' || letter > 'Z')
            continue;
        int end = i;
        // Blanks are taken as part of the number and removed before conversion, so "X 10 Y5" and
        // "X10Y5" read alike.
        while (end < body.size() && (QByteArrayLiteral("+-.0123456789").contains(body.at(end)) || body.at(end) == ' '))
            ++end;
        bool ok = false;
        const float number = body.mid(i, end - i).replace(' ', "").toFloat(&ok);
        i = end;
        if (!ok)
            continue;
        if (letter == 'G' && (number == 90.0f || number == 91.0f)) {
            lineRelative = number == 91.0f;
            if (!jog)
                relative = lineRelative;
        }
        const int axis = letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1;
        if (axis >= 0) {
            has[axis] = true;
            value[axis] = number;
        }
    }
    // Applied only after the whole line is read, so a G90 or G91 counts even when it stands behind
    // the axis words.
    for (int a = 0; a < 3; ++a)
        if (has[a])
            position[a] = lineRelative ? position[a] + value[a] : value[a];
}

QByteArray GrblPeer::StatusReport() const
{
    std::lock_guard<std::mutex> lock(replyMutex);
    if (!tracking)
        return "<Idle|MPos:10.000,20.000,0.000|FS:0,0|WCO:1.000,2.000,0.000>\r\n";
    return "<Idle|MPos:" + QByteArray::number(double(position[0]), 'f', 3) + ',' +
           QByteArray::number(double(position[1]), 'f', 3) + ',' + QByteArray::number(double(position[2]), 'f', 3) +
           "|FS:0,0|WCO:0.000,0.000,0.000>\r\n";
}
