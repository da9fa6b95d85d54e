/*
 * Compares version texts part by part and names in natural order. NaturalCompare walks both names
 * together, taking either a digit run from each, compared as numbers, or a text chunk from each,
 * compared in upper case. The first difference decides.
 */
#include "foundation/stringcompare.h"

#include <QStringList>
#include <QVector>

int VersionCompare(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const QStringList pa = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Checked after equality, so "1.2" against itself gives 0 but against "1.3" gives -2.
    if (pa.size() != 3 || pb.size() != 3)
        return -2;
    for (int i = 0; i < 3; ++i) {
        const int x = pa[i].toInt(); // 0 when not a number
        const int y = pb[i].toInt();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {

// A run of digits read as a 32-bit number; a run that does not fit reads as 0.
qint32 RunValue(const QString& s, int start, int length)
{
    qint64 v = 0;
    for (int k = 0; k < length; ++k) {
        const int d = s.at(start + k).digitValue();
        v = v * 10 + (d < 0 ? 0 : d);
        // Tested after every digit, so that even a very long run cannot overflow the 64-bit sum.
        if (v > 2147483647LL)
            return 0;
    }
    return static_cast<qint32>(v);
}

int RunLength(const QString& s, int start)
{
    int k = start;
    while (k < s.size() && s.at(k).isDigit())
        ++k;
    return k - start;
}

} // namespace

int NaturalCompare(const QString& a, const QString& b, bool localeAware)
{
    if (a.isSharedWith(b))
        return 0;
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const int m = RunLength(a, i);
            const int n = RunLength(b, j);
            const qint32 x = RunValue(a, i, m);
            const qint32 y = RunValue(b, j, n);
            if (x != y)
                return x < y ? -1 : 1;
            if (m != n)
                return m > n ? -1 : 1;
            i += m;
            j += n;
            continue;
        }
        const int si = i;
        const int sj = j;
        // Takes at least one character, so the outer loop always advances. The chunk ends only
        // where both names have a digit: "ab12" and "abc3" are cut into "ab1" and "abc".
        do {
            ++i;
            ++j;
        } while (i < a.size() && j < b.size() && !(a.at(i).isDigit() && b.at(j).isDigit()));
        const QString sa = a.mid(si, i - si).toUpper();
        const QString sb = b.mid(sj, j - sj).toUpper();
        const int c = localeAware ? QString::localeAwareCompare(sa, sb) : QString::compare(sa, sb);
        if (c != 0)
            return c;
    }
    // All compared chunks were equal, so the name with text left over sorts last.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}
