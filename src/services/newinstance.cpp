/*
 * A second copy of the program is started in two steps: a pure function builds the argument list
 * from the running one, and a start function hands it to a launcher. The launcher is a replaceable
 * function held in one process-wide slot, with detached QProcess start as the fallback when the
 * slot is empty.
 */
#include "services/newinstance.h"

#include <QCoreApplication>
#include <QProcess>

namespace {
InstanceStarter& Starter()
{
    static InstanceStarter starter;
    return starter;
}
} // namespace

QStringList NewInstanceArguments(const QStringList& runningArguments, const QString& settingsFolder,
                                 bool keepArguments, const QString& file, const QStringList& extra)
{
    QStringList args;
    if (keepArguments) {
        for (int i = 0; i < runningArguments.size(); ++i) {
            const QString& a = runningArguments[i];
            if (a == QLatin1String("--forcenew"))
                continue;
            // With "--prefsdir /a x.kstx --forcenew" running, only "x.kstx" is carried over. A
            // flag in last place has nothing after it: the index passes the end and the loop
            // stops.
            if (a == QLatin1String("--prefsdir") || a == QLatin1String("--restore")) {
                ++i; // its folder or file goes with it
                continue;
            }
            args << a;
        }
    }
    args << QStringLiteral("--forcenew");
    if (!settingsFolder.isEmpty())
        args << QStringLiteral("--prefsdir") << settingsFolder;
    args << extra;
    if (!keepArguments && !file.isEmpty())
        args << file;
    return args;
}

bool StartNewInstance(const QString& settingsFolder, bool keepArguments, const QString& file, QString* error,
                      const QStringList& extra)
{
    const QString program = QCoreApplication::applicationFilePath();
    // The first argument is the program itself, which is passed separately.
    const QStringList running = QCoreApplication::arguments().mid(1);
    const QStringList args = NewInstanceArguments(running, settingsFolder, keepArguments, file, extra);
    const InstanceStarter& starter = Starter();
    const bool started = starter ? starter(program, args) : QProcess::startDetached(program, args);
    if (!started && error)
        *error = QCoreApplication::translate("StartNewInstance", "%1 could not be started").arg(program);
    return started;
}

InstanceStarter SetInstanceStarter(InstanceStarter starter)
{
    // The old function is moved out first, and the slot is assigned right after, because a
    // moved-from std::function has no specified content.
    InstanceStarter before = std::move(Starter());
    Starter() = std::move(starter);
    return before;
}
