// A small program that installs the crash guard and then fails as it is told:
//   crashchild <mode> <report folder> <marker folder> [empty]
// mode: segv (a null write five calls deep), fpe (an integer division by
// zero), abort, terminate (an exception nothing catches). "empty" leaves the
// undo and redo lists and the support data empty.
#include "platform/crashguard.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

volatile int* volatile target = nullptr;
volatile int divisor = 0;
volatile int sink = 0;

__attribute__((noinline)) void Fault(int mode)
{
    if (mode == 0)
        *target = 1;
    else if (mode == 1)
        sink = 7 / divisor;
    else if (mode == 2)
        std::abort();
    else
        throw std::runtime_error("nobody catches this");
    sink = sink + 1; // keeps the call from being a tail call
}
__attribute__((noinline)) void Level4(int mode) { Fault(mode); sink = sink + 1; }
__attribute__((noinline)) void Level3(int mode) { Level4(mode); sink = sink + 1; }
__attribute__((noinline)) void Level2(int mode) { Level3(mode); sink = sink + 1; }
__attribute__((noinline)) void Level1(int mode) { Level2(mode); sink = sink + 1; }

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const char* modes[] = {"segv", "fpe", "abort", "terminate"};
    int mode = -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(argv[1], modes[i]) == 0)
            mode = i;
    if (mode < 0)
        return 2;
    CrashGuard::Setup setup;
    setup.productName = QStringLiteral("Kestrelux");
    setup.version = QStringLiteral("9.8.07");
    setup.reportFolder = QString::fromLocal8Bit(argv[2]);
    setup.markerFolder = QString::fromLocal8Bit(argv[3]);
    QString error;
    // As in the program: a folder that cannot be opened is reported and the
    // guard still runs with what it has.
    if (!CrashGuard::Install(setup, &error))
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    if (argc < 5 || std::strcmp(argv[4], "empty") != 0)
        CrashGuard::SetSnapshot({QStringLiteral("Move"), QStringLiteral("Fläche")}, {QStringLiteral("Delete")},
                                QStringLiteral("Device: none\nOS: Linux"));
    else
        CrashGuard::SetSnapshot({}, {}, QString());
    Level1(mode);
    return 0;
}
