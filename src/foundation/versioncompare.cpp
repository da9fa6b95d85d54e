/*
 * Compares versions as numbers, so "1.10.0" is at least "1.9.0" although it sorts earlier as text.
 */
#include "foundation/versioncompare.h"

#include <QStringList>

namespace {

bool SplitVersion(const QString& text, qint64 parts[3])
{
    const QStringList items = text.split(QLatin1Char('.'));
    if (items.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parts[i] = items[i].toLongLong(&ok, 10);
        // An empty, non-numeric or overflowing part rejects the whole text, leaving parts only
        // partly filled.
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool IsVersionAtLeast(const QString& a, const QString& b)
{
    qint64 pa[3];
    qint64 pb[3];
    if (!SplitVersion(a, pa) || !SplitVersion(b, pb))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (pa[i] != pb[i])
            return pa[i] > pb[i];
    }
    return true;
}
