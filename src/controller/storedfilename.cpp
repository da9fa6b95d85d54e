#include "controller/storedfilename.h"

QString StoredFileDisplayName(const QString& name)
{
    static const QString kCut = QStringLiteral("...");
    const int roomBeforeCut = kMostShownNameChars - kCut.size();
    QString shown;
    shown.reserve(qMin(name.size(), kMostShownNameChars));
    // Where the text would be cut: after the last whole piece that leaves
    // room for the mark, so an escape is never cut in half.
    int cutAt = 0;
    for (const QChar c : name) {
        if (shown.size() <= roomBeforeCut)
            cutAt = shown.size();
        QString piece;
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            piece = QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\'))
            piece = QStringLiteral("\\\\");
        else
            piece = c;
        if (shown.size() + piece.size() > kMostShownNameChars) {
            shown.truncate(cutAt);
            if (!shown.isEmpty() && shown.at(shown.size() - 1).isHighSurrogate())
                shown.chop(1);
            return shown + kCut;
        }
        shown += piece;
    }
    return shown;
}
