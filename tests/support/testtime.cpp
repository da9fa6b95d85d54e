/*
 * Gives the tests one time scale and two bounded waits built on it. The scale comes from the
 * environment and TestBound applies it to a bound in milliseconds. Both waits pass their bound
 * through TestBound themselves, so callers hand in unscaled values; a bound scaled beforehand
 * would be multiplied twice.
 */
#include "support/testtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace {

double ReadScale()
{
    const QByteArray text = qgetenv("KX_TEST_TIME_SCALE");
    if (text.isEmpty())
        return 1.0;
    bool ok = false;
    const double scale = QString::fromLatin1(text).toDouble(&ok);
    if (ok && std::isfinite(scale) && scale > 0.0)
        return scale;
    std::fprintf(stderr, "KX_TEST_TIME_SCALE=\"%s\" is not a positive number; the time scale stays 1\n",
                 text.constData());
    return 1.0;
}

} // namespace

double TestTimeScale()
{
    // The static is set once, at the first call, so a bad value is warned about once and a later
    // change of the variable has no effect in this process.
    static const double scale = ReadScale();
    return scale;
}

int TestBound(int ms)
{
    // Multiplied as double, so a large bound cannot overflow int before the cap. With scale 2.5,
    // 5000 becomes 12500; with 0.5 the 2500 is raised back to 5000.
    const double scaled = double(ms) * TestTimeScale();
    if (scaled >= 2.0e9)
        return 2000000000;
    return qMax(ms, int(std::lround(scaled)));
}

bool WaitUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 bound = TestBound(boundMs);
    while (!done()) {
        if (timer.elapsed() > bound)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents does not carry out every deleteLater() here, so a condition that waits for
        // an object to go away needs this explicit round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

QString FinishChild(QProcess& child, int boundMs)
{
    const QString command = (QStringList{child.program()} + child.arguments()).join(QLatin1Char(' '));
    QString problem;
    // A child that never started still shows a normal exit with code 0; without this branch it
    // would fall through to the end and count as a success.
    if (child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::NormalExit &&
        child.error() == QProcess::FailedToStart) {
        problem = QStringLiteral("did not start: ") + child.errorString();
    } else if (!child.waitForFinished(TestBound(boundMs)) && child.state() != QProcess::NotRunning) {
        // waitForFinished also answers false for a child that had already ended, so only one that
        // is still running counts as hanging.
        problem = QStringLiteral("did not end within %1 ms (KX_TEST_TIME_SCALE %2)")
                      .arg(TestBound(boundMs))
                      .arg(TestTimeScale());
        child.kill();
        // kill() does not wait, so the end is awaited before the output is read.
        child.waitForFinished(TestBound(5000));
    } else if (child.exitStatus() != QProcess::NormalExit) {
        problem = QStringLiteral("crashed: ") + child.errorString();
    } else if (child.exitCode() != 0) {
        problem = QStringLiteral("ended with exit code %1").arg(child.exitCode());
    }
    if (problem.isEmpty())
        return QString();
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    return QStringLiteral("%1 %2\n--- its output:\n%3\n--- its error output:\n%4")
        .arg(command, problem, QString::fromLocal8Bit(out), QString::fromLocal8Bit(err));
}
