/*
 * Splits the machine's status line at '|' and spreads it over the owner's head position and this
 * thread's own values. Numbers go into atomics and the two strings are guarded by textMutex, so
 * the getters can be called from another thread while reports arrive. A number that does not parse
 * leaves the earlier value in place.
 */
#include "gcode/protocol_gcode_thread_tarnix3.h"

#include "gcode/protocol_gcode_base.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

void Protocol_GCode_Thread_Tarnix3::HandleStatusReport(const QByteArray& line)
{
    QString text = QString::fromLatin1(line);
    if (text.startsWith(QLatin1Char('<')))
        text.remove(0, 1);
    // Otherwise the last part would keep the bracket and its number would not parse:
    // "<MPOS:1.5,2|LTMP:31.2>" has to end in "LTMP:31.2".
    if (text.endsWith(QLatin1Char('>')))
        text.chop(1);
    const QLocale c = QLocale::c();
    for (const QString& part : text.split(QLatin1Char('|'))) {
        if (part.startsWith(QLatin1String("MPOS:"), Qt::CaseInsensitive)
            || part.startsWith(QLatin1String("WPOS:"), Qt::CaseInsensitive)) {
            const QStringList values = part.mid(5).split(QLatin1Char(','));
            // A position with a single value ends the whole report, so the parts after it are not
            // read either.
            if (values.size() < 2)
                return;
            std::atomic<float>* axes[3] = {&owner->headX, &owner->headY, &owner->headZ};
            // Two values are enough: Z then keeps what it had, and values past the third are
            // ignored.
            for (int i = 0; i < values.size() && i < 3; ++i) {
                QString value = values[i];
                if (value.startsWith(QLatin1Char(',')))
                    value.remove(0, 1);
                else if (value.endsWith(QLatin1Char('>')))
                    value.chop(1);
                bool ok = false;
                const float v = c.toFloat(value, &ok);
                if (ok && std::isfinite(v))
                    axes[i]->store(v);
            }
            continue;
        }
        bool ok = false;
        if (part.startsWith(QLatin1String("LTMP:"))) {
            const float v = c.toFloat(part.mid(5), &ok);
            if (ok && std::isfinite(v))
                Ltmp = v;
        } else if (part.startsWith(QLatin1String("MSTA:"))) {
            QMutexLocker lock(&textMutex);
            msta = part.mid(5);
        } else if (part.startsWith(QLatin1String("MTYP:"))) {
            QMutexLocker lock(&textMutex);
            mtyp = part.mid(5);
        } else if (part.startsWith(QLatin1String("SSDF:"))) {
            const int v = c.toInt(part.mid(5), &ok);
            if (ok)
                Ssdf = v;
        }
        // "MLID:" and anything else: nothing to take.
    }
}

bool Protocol_GCode_Thread_Tarnix3::FireCommandsUnacknowledged() { return true; }

QString Protocol_GCode_Thread_Tarnix3::Mtyp() const
{
    QMutexLocker lock(&textMutex);
    return mtyp;
}

QString Protocol_GCode_Thread_Tarnix3::Msta() const
{
    QMutexLocker lock(&textMutex);
    return msta;
}
