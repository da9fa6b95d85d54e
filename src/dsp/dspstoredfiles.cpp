/*
 * Turns what a controller reports about its stored files into text and list entries, and prepares
 * the name a job is stored under. Incoming counts are capped before a list relies on them, and
 * name bytes are read up to their first zero. The proposed name starts from the current document,
 * whose target name is the one piece of shared state, and is filtered before it is cut to length.
 */
#include "dsp/dspstoredfiles.h"

#include "document/document.h"
#include "dsp/dsptrace.h"
#include "foundation/appstate.h"

#include <QDebug>
#include <QFileInfo>

QString StoredFileTimeText(qint64 ms)
{
    // A controller that never timed the file (or sent garbage) has no time
    // to show, rather than "-0:-01.-500".
    if (ms < 0)
        return QStringLiteral("--");
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 - hours * 60;
    // Each unit subtracts the whole part of the next larger one: 3723004 ms gives 1 hour, 62 - 60
    // = 2 minutes, 3723 - 3720 = 3 seconds and 4 ms.
    const qint64 seconds = ms / 1000 - (ms / 60000) * 60;
    const qint64 millis = ms % 1000;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    auto three = [](qint64 v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); };
    if (hours <= 0)
        return QStringLiteral("%1:%2.%3").arg(minutes).arg(two(seconds), three(millis));
    return QStringLiteral("%1:%2:%3.%4").arg(hours).arg(two(minutes), two(seconds), three(millis));
}

int CapStoredFileCount(qint64 count)
{
    if (count < 0)
        return 0;
    // Compared as 64-bit, before the narrowing cast, so a huge count cannot wrap into a small one.
    if (count > kMostStoredFiles) {
        qWarning().noquote() << QStringLiteral("Controller reported %1 stored files; reading the first %2")
                                    .arg(count)
                                    .arg(kMostStoredFiles);
        return kMostStoredFiles;
    }
    return static_cast<int>(count);
}

QString StoredNameText(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero >= 0 ? bytes.left(zero) : bytes);
}

QByteArray TopwisdomDisplayName(const QByteArray& name)
{
    QByteArray plain = name;
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    if (plain.size() > 3 && plain.endsWith("OUT"))
        plain.insert(plain.size() - 3, '.');
    return plain;
}

int ParseTrocenNameBatch(const QByteArray& reply, int offset, int first, int count, QVector<StoredFileEntry>& files)
{
    int at = offset;
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const int number = first + i + 1;
        // File numbers count from 1, so `first` = 0 and `i` = 0 look for E7 01 00 01. On a miss
        // `at` stays put and the next number is tried at the same place.
        const bool tagged = at >= 0 && at + 4 <= reply.size() && static_cast<quint8>(reply[at]) == 0xE7 &&
                            reply[at + 1] == 0x01 && static_cast<quint8>(reply[at + 2]) == ((number >> 8) & 0xFF) &&
                            static_cast<quint8>(reply[at + 3]) == (number & 0xFF);
        StoredFileEntry entry;
        if (tagged) {
            at += 4;
            // The name is the 12 bytes after the tag, or what the reply has.
            entry.name = StoredNameText(reply.mid(at, 12));
            // Steps over the whole name, even past the 12 bytes kept, and then over zero padding
            // of whatever length.
            while (at < reply.size() && reply[at] != 0)
                ++at;
            while (at < reply.size() && reply[at] == 0)
                ++at;
        } else {
            qWarning().noquote() << QStringLiteral("Trocen file list: no entry for file %1").arg(number);
        }
        files.append(entry);
        ++added;
    }
    return added;
}

QByteArray PrintableAsciiName(const QByteArray& name)
{
    QByteArray out;
    for (char c : name) {
        const auto b = static_cast<quint8>(c);
        if (b >= 0x20 && b <= 0x7E)
            out.append(c);
    }
    return out;
}

QByteArray DefaultTargetName(int maxLength, bool upperBase)
{
    QByteArray name;
    if (AppState* app = AppState::Current(); app && app->document) {
        const Document& doc = *app->document;
        name = doc.jobFileName;
        if (name.isEmpty() && !doc.projectPath.isEmpty()) {
            QString base = QFileInfo(doc.projectPath).completeBaseName();
            if (upperBase)
                base = base.toUpper();
            name = base.toLatin1();
        }
    }
    // Filtering precedes the empty test, so a name without a printable byte gets the fallback too.
    // The cut comes last and applies to the fallback as well: a limit of 4 gives KEST.
    name = PrintableAsciiName(name);
    if (name.isEmpty() || name.toUpper() == "<UNTITLED>")
        name = "KESTRLUX";
    return name.left(maxLength);
}

void StoreTargetName(const QByteArray& name)
{
    if (AppState* app = AppState::Current(); app && app->document)
        app->document->jobFileName = name;
}
