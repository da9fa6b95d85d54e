// A scripted Ruida controller on UDP 127.0.0.1:50200, or the port given after
// the folder (a check's own: see KX_RUIDA_UDP_PORTS), for checks of the real
// program, and the settings it is reached by: writes "prefs.ini" into the
// given settings folder with the program's own preferences writer (one
// Ruida device "Ruida", 600 x 400 mm, UDP to "127.0.0.1", no update check)
// and answers until "quit" or the end of its input. Commands, one a line on
// standard input:
//   dump <prefix>   <prefix>.job: the job bytes received (plain);
//                   <prefix>.info, written last: "packets <n>", "bytes <n>",
//                   "files <stored names, comma-separated>"
//   log <path>      every command received (plain, hex), one a line,
//                   written to <path>.part and then renamed to <path>
//   store <names>   the controller holds these files (comma-separated
//                   names, their bytes empty) instead of the ones it had;
//                   answers "stored <n>" on standard output
//   quit
// Usage: dsppeertool <settings folder> [port]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "services/preferences.h"
#include "support/dsppeer.h"

namespace {

constexpr quint8 kDefaultKey = 0x88;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void Dump(const DspPeer& peer, const QString& prefix)
{
    const QByteArray job = peer.JobBytes();
    WriteFile(prefix + QStringLiteral(".job"), job);
    QByteArray info;
    info += "packets " + QByteArray::number(peer.DataPackets().size()) + '\n';
    info += "bytes " + QByteArray::number(job.size()) + '\n';
    info += "files " + peer.StoredFileNames().join(',') + '\n';
    const QString target = prefix + QStringLiteral(".info");
    WriteFile(target + QStringLiteral(".part"), info);
    QFile::remove(target);
    QFile::rename(target + QStringLiteral(".part"), target);
}

void WriteLog(const DspPeer& peer, const QString& path)
{
    QByteArray text;
    for (const QByteArray& command : peer.Commands())
        text += command.toHex(' ') + '\n';
    WriteFile(path + QStringLiteral(".part"), text);
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dsppeertool <settings folder> [port]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const quint16 port = argc > 2 ? quint16(QByteArray(argv[2]).toUInt()) : quint16(50200);
    DspPeer peer(DspPeer::Family::Ruida, kDefaultKey);
    if (!peer.ListenUdp(port)) {
        std::fprintf(stderr, "dsppeertool: 127.0.0.1:%u is taken\n", unsigned(port));
        return 1;
    }
    // An RDC644XG of 600 x 400 mm with room for jobs.
    peer.SetRegister(0x057E, 0x6500u << 16 | 0x0102);
    peer.SetRegister(0x0026, 600000);
    peer.SetRegister(0x0036, 400000);
    peer.SetRegister(0x0407, 64u << 20);

    QDir().mkpath(folder);
    Preferences prefs;
    auto device = std::make_unique<DeviceProfile>();
    device->Name = QStringLiteral("Ruida");
    device->Width = 600;
    device->Height = 400;
    device->ConnectionType = kConnUDP;
    device->Info = QStringLiteral("127.0.0.1");
    prefs.DeviceList.push_back(std::move(device));
    prefs.DefaultDevice = 0;
    prefs.AutoCheckForUpdates = false;
    if (!prefs.Save(folder + QStringLiteral("/prefs.ini"))) {
        std::fprintf(stderr, "dsppeertool: prefs.ini not written\n");
        return 1;
    }
    std::printf("127.0.0.1:%u\n", unsigned(peer.Port()));
    std::fflush(stdout);

    std::string command;
    while (std::getline(std::cin, command)) {
        const QList<QByteArray> words = QByteArray::fromStdString(command).simplified().split(' ');
        const QByteArray& verb = words.value(0);
        if (verb == "dump" && words.size() == 2) {
            Dump(peer, QString::fromLocal8Bit(words[1]));
        } else if (verb == "log" && words.size() == 2) {
            WriteLog(peer, QString::fromLocal8Bit(words[1]));
        } else if (verb == "store" && words.size() == 2) {
            peer.SetStoredFiles(words[1].split(','));
            std::printf("stored %d\n", int(peer.StoredFileNames().size()));
            std::fflush(stdout);
        } else if (verb == "quit") {
            break;
        } else if (!verb.isEmpty()) {
            std::fprintf(stderr, "dsppeertool: unknown command %s\n", command.c_str());
        }
    }
    QThread::msleep(300);
    return 0;
}
