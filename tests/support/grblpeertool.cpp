// A scripted GRBL on a pseudo-terminal for checks of the real program, and
// the settings it is reached by: writes "prefs.ini" into the given settings
// folder with the program's own preferences writer (one GRBL device "GRBL",
// 400 x 300 mm, "CommPort" the pseudo-terminal, "EnableDTR" on, no update
// check), then answers until the job's last line "M2" arrived or the time
// is up. Files in the settings folder tell a script how far it got:
// "peer-greeted" once "$I" came, "peer-done" at the end with the lines
// "received <bytes>", "overflow <0|1>" and "last <line>"; "peer-ids" holds
// how many "$I" greetings arrived so far, rewritten as they come. A third
// argument names the device as the device list shows it.
// Usage: grblpeertool <settings folder> [seconds] [display name]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <memory>

#include "devicecore/deviceprofile.h"
#include "services/preferences.h"
#include "support/grblpeer.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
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
    GrblPeer peer;
    QString error;
    if (!peer.Open(&error)) {
        std::fprintf(stderr, "grblpeertool: %s\n", qPrintable(error));
        return 1;
    }
    peer.SetBytesPerSecond(11520);
    peer.SetLineRate(1000);

    QDir().mkpath(folder);
    Preferences prefs;
    auto device = std::make_unique<DeviceProfile>();
    device->Name = QStringLiteral("GRBL");
    if (!displayName.isEmpty())
        device->DisplayName = displayName;
    device->Width = 400;
    device->Height = 300;
    device->ConnectionType = kConnSerial;
    device->SetString(QStringLiteral("CommPort"), peer.SlavePath());
    device->SetBool(QStringLiteral("EnableDTR"), true);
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
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    int greetings = -1;
    while (!ended && clock.elapsed() < qint64(seconds) * 1000) {
        const int now = int(peer.Lines().count("$I"));
        if (now != greetings) {
            greetings = now;
            WriteFile(folder + QStringLiteral("/peer-ids"), QByteArray::number(greetings) + '\n');
        }
        ended = peer.WaitForLine("M2", 100);
    }
    const QByteArray text = peer.ReceivedText();
    QList<QByteArray> lines = text.split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray report;
    report += "received " + QByteArray::number(text.size()) + '\n';
    report += "overflow " + QByteArray(peer.Overflowed() ? "1" : "0") + '\n';
    report += "last " + (lines.isEmpty() ? QByteArray() : lines.last()) + '\n';
    WriteFile(folder + QStringLiteral("/peer-done"), report);
    // Stay a moment so that the last "ok" reaches the program.
    QThread::msleep(500);
    return ended ? 0 : 1;
}
