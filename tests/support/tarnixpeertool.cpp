// A scripted Tarnix Pro on a pseudo-terminal for checks of the real program:
// writes "prefs.ini" into the given settings folder (one "Tarnix Pro"
// device, "CommPort" the pseudo-terminal, no update check), keeps the given
// job names as "/jobs/<name>.gcode", prints the pseudo-terminal's path and
// answers until "quit" or the end of its input. Commands, one a line on
// standard input:
//   dump <file>   the lines received so far, one a line (written beside
//                 and renamed, so a reader never sees half of it)
//   quit
// "--model <device type>" before the job names sets the device's type in
// place of "Tarnix Pro" (the peer answers the same).
// Usage: tarnixpeertool <settings folder> [--model <device type>] <job name>...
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
#include "support/tarnixpeer.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarnixpeertool <settings folder> <job name>...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TarnixPeer peer;
    int firstJob = 2;
    QString model = QStringLiteral("Tarnix Pro");
    if (argc >= 4 && QByteArray(argv[2]) == "--model") {
        model = QString::fromLocal8Bit(argv[3]);
        firstJob = 4;
    }
    for (int i = firstJob; i < argc; ++i)
        peer.PutFile("/jobs/" + QByteArray(argv[i]) + ".gcode", "G0 X1\n");
    QString error;
    if (!peer.Open(&error)) {
        std::fprintf(stderr, "tarnixpeertool: %s\n", qPrintable(error));
        return 1;
    }
    QDir().mkpath(folder);
    Preferences prefs;
    auto device = std::make_unique<DeviceProfile>();
    device->Name = model;
    device->Width = 500;
    device->Height = 320;
    device->ConnectionType = kConnSerial;
    device->SetString(QStringLiteral("CommPort"), peer.SlavePath());
    prefs.DeviceList.push_back(std::move(device));
    prefs.DefaultDevice = 0;
    prefs.AutoCheckForUpdates = false;
    if (!prefs.Save(folder + QStringLiteral("/prefs.ini"))) {
        std::fprintf(stderr, "tarnixpeertool: prefs.ini not written\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(peer.SlavePath()));
    std::fflush(stdout);

    std::string command;
    while (std::getline(std::cin, command)) {
        const QList<QByteArray> words = QByteArray::fromStdString(command).simplified().split(' ');
        if (words.value(0) == "dump" && words.size() == 2) {
            QByteArray text;
            for (const QByteArray& line : peer.Lines())
                text += line + '\n';
            const QString target = QString::fromLocal8Bit(words[1]);
            QFile part(target + QStringLiteral(".part"));
            if (part.open(QIODevice::WriteOnly) && part.write(text) == text.size()) {
                part.close();
                QFile::remove(target);
                QFile::rename(target + QStringLiteral(".part"), target);
            }
        } else if (words.value(0) == "quit") {
            break;
        }
    }
    QThread::msleep(300);
    return 0;
}
