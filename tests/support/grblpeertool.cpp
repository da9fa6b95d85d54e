// A scripted GRBL on a pseudo-terminal for checks of the real program, and
// the settings it is reached by: writes "prefs.ini" into the given settings
// folder with the program's own preferences writer (one GRBL device "GRBL",
// 400 x 300 mm, "CommPort" the pseudo-terminal, "EnableDTR" on, no update
// check), prints the pseudo-terminal's path, and answers until "quit" or
// the end of its input. "peer-greeted" appears in the settings folder once
// "$I" came. Commands, one a line on standard input:
//   rate <lines per second>   pace of the planner
//   clear                     forget what was received so far
//   dump <prefix>             <prefix>.text: the received lines; <prefix>.rt:
//                             the real-time bytes; <prefix>.info, written
//                             last: "received <bytes>", "overflow <0|1>",
//                             "last <line>", "lockedout <n>", "resets <n>"
//   wire <job file> <out>     the job as the streaming thread puts it on a
//                             GRBL's wire (no blanks, comments or spaces)
//   setting <n> <value>       "$$" lists "$n=<value>" from now on
//   bare <0|1>                1: empty lines get no answer at all
//   homing <ms>               "$H" is answered this long after it came
//   quit
// A third argument names the device as the device list shows it; a fourth,
// "jog", switches the device's "EnableGrblJCommand" on and has the peer
// keep the head position from the moves it gets, from (100, 100); "ilaser"
// makes the device an "iLaser" and the peer answer its two queries (model
// "iLaser 4", versions 2.0 and 1.4, sensor readings 2048, 5, 1000, 3000).
// Usage: grblpeertool <settings folder> [seconds] [display name] [jog|ilaser]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "devicecore/deviceprofile.h"
#include "services/preferences.h"
#include "support/gcodewire.h"
#include "support/grblpeer.h"
#include "support/ilaserpeer.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void Dump(const GrblPeer& peer, const QString& prefix)
{
    const QByteArray text = peer.ReceivedText();
    QList<QByteArray> lines = text.split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    WriteFile(prefix + QStringLiteral(".text"), text);
    WriteFile(prefix + QStringLiteral(".rt"), peer.RealtimeBytes());
    QByteArray info;
    info += "received " + QByteArray::number(text.size()) + '\n';
    info += "overflow " + QByteArray(peer.Overflowed() ? "1" : "0") + '\n';
    info += "last " + (lines.isEmpty() ? QByteArray() : lines.last()) + '\n';
    info += "lockedout " + QByteArray::number(peer.LockedOutLines()) + '\n';
    info += "resets " + QByteArray::number(peer.Resets()) + '\n';
    // Written beside and renamed, so that a reader never sees half of it.
    const QString target = prefix + QStringLiteral(".info");
    WriteFile(target + QStringLiteral(".part"), info);
    QFile::remove(target);
    QFile::rename(target + QStringLiteral(".part"), target);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: grblpeertool <settings folder> [seconds]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 120;
    const QString displayName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const bool jog = argc > 4 && QByteArray(argv[4]) == "jog";
    const bool ilaser = argc > 4 && QByteArray(argv[4]) == "ilaser";
    std::unique_ptr<GrblPeer> owned;
    if (ilaser) {
        auto answering = std::make_unique<ILaserPeer>();
        answering->SetInfoReply("INFO:NM:iLaser 4,HV:2.0,SV:1.4");
        answering->SetSensorReply("T;ADC:2048,5,1000,3000");
        owned = std::move(answering);
    } else {
        owned = std::make_unique<GrblPeer>();
    }
    GrblPeer& peer = *owned;
    QString error;
    if (!peer.Open(&error)) {
        std::fprintf(stderr, "grblpeertool: %s\n", qPrintable(error));
        return 1;
    }
    peer.SetBytesPerSecond(11520);
    peer.SetLineRate(1000);
    if (jog)
        peer.TrackPosition(100, 100);

    QDir().mkpath(folder);
    Preferences prefs;
    auto device = std::make_unique<DeviceProfile>();
    device->Name = ilaser ? QStringLiteral("iLaser") : QStringLiteral("GRBL");
    if (!displayName.isEmpty())
        device->DisplayName = displayName;
    device->Width = 400;
    device->Height = 300;
    device->ConnectionType = kConnSerial;
    device->SetString(QStringLiteral("CommPort"), peer.SlavePath());
    device->SetBool(QStringLiteral("EnableDTR"), true);
    if (jog)
        device->SetBool(QStringLiteral("EnableGrblJCommand"), true);
    prefs.DeviceList.push_back(std::move(device));
    prefs.DefaultDevice = 0;
    prefs.AutoCheckForUpdates = false;
    if (!prefs.Save(folder + QStringLiteral("/prefs.ini"))) {
        std::fprintf(stderr, "grblpeertool: prefs.ini not written\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(peer.SlavePath()));
    std::fflush(stdout);

    if (!peer.WaitForLine("$I", seconds * 1000)) {
        std::fprintf(stderr, "grblpeertool: no \"$I\" arrived\n");
        return 1;
    }
    WriteFile(folder + QStringLiteral("/peer-greeted"), "$I\n");

    std::string command;
    while (std::getline(std::cin, command)) {
        const QList<QByteArray> words = QByteArray::fromStdString(command).simplified().split(' ');
        const QByteArray& verb = words.value(0);
        if (verb == "rate" && words.size() == 2) {
            peer.SetLineRate(words[1].toInt());
        } else if (verb == "clear") {
            peer.ClearRecord();
        } else if (verb == "dump" && words.size() == 2) {
            Dump(peer, QString::fromLocal8Bit(words[1]));
        } else if (verb == "wire" && words.size() == 3) {
            QFile job(QString::fromLocal8Bit(words[1]));
            if (!job.open(QIODevice::ReadOnly) || !WriteFile(QString::fromLocal8Bit(words[2]), GrblWire(job.readAll())))
                std::fprintf(stderr, "grblpeertool: wire %s failed\n", words[1].constData());
        } else if (verb == "setting" && words.size() == 3) {
            peer.SetSetting(words[1].toInt(), words[2]);
        } else if (verb == "bare" && words.size() == 2) {
            peer.SetBareLinesUnanswered(words[1] == "1");
        } else if (verb == "homing" && words.size() == 2) {
            peer.SetHomingMs(words[1].toInt());
        } else if (verb == "quit") {
            break;
        } else if (!verb.isEmpty()) {
            std::fprintf(stderr, "grblpeertool: unknown command %s\n", command.c_str());
        }
    }
    // Stay a moment so that the last answers reach the program.
    QThread::msleep(300);
    return 0;
}
