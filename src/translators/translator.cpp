/*
 * Supplies the fallback behaviour of a format's reader and writer, where importing gives null and
 * exporting gives false until a subclass overrides them. It also words the messages about skipped
 * content and refused files, and notes that the user was told before it shows or logs one.
 */
#include "translators/translator.h"

#include <QDebug>
#include <QDir>

#include "foundation/widgets/messagebox.h"

Translator::~Translator() = default;

Shape* Translator::Import(const char*, qint64)
{
    return nullptr;
}

Shape* Translator::ImportBytes(QByteArray bytes)
{
    return Import(bytes.constData(), bytes.size());
}

bool Translator::Export(const QVector<Shape*>&, QIODevice*)
{
    return false;
}

void Translator::AddReportLine(QStringList& lines, int count, const QString& one, const QString& many)
{
    // A count of zero or less adds no line, so a report without findings stays empty.
    if (count == 1)
        lines << one;
    else if (count > 1)
        lines << many.arg(count);
}

void Translator::ShowImportReport(const QString& title, const QStringList& lines, bool quiet) const
{
    // Leaves before the told flag is set: an empty report does not count as having told the user.
    if (lines.isEmpty())
        return;
    const QString where = sourcePath.isEmpty() ? QString() : sourcePath + QLatin1Char('\n');
    const QString text = where + lines.join(QLatin1Char('\n'));
    told = true;
    if (quiet)
        qWarning().noquote() << title + QLatin1Char(':') << text;
    else
        MessageBoxWarning(title, text);
}

void Translator::ShowRefusalBox(const QString& title, const QString& reason, bool quiet) const
{
    told = true;
    // Named, so that one of several files imported together is known.
    const QString native = QDir::toNativeSeparators(sourcePath);
    // The reason may already hold the path with either kind of separator, so both spellings are
    // looked for to avoid naming the file twice.
    const bool named = sourcePath.isEmpty() || reason.contains(sourcePath) || reason.contains(native);
    const QString text = named ? reason : native + QLatin1Char('\n') + reason;
    if (quiet)
        qWarning().noquote() << title << text;
    else
        MessageBoxCritical(title, text);
}
