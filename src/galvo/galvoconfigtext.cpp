/*
 * Reads a small text file, decodes it into lines and parses or rounds the numbers in them.
 * ReadFile delivers raw bytes, Lines picks the encoding and splits them, and the parse functions
 * accept or refuse one number at a time. The functions share no state, and the reading and parsing
 * ones change their value output only on success.
 */
#include "galvo/galvoconfigtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextCodec>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/readatmost.h"

bool GalvoConfigText::ReadFile(const QString& path, QByteArray& bytes, QString& error)
{
    // The reason reaches translate() as a variable, so each literal is wrapped in
    // QT_TRANSLATE_NOOP to be found for translation.
    const auto fail = [&](const char* reason) {
        error = QCoreApplication::translate("GalvoConfigText", reason).arg(QDir::toNativeSeparators(path));
        return false;
    };
    // Opened without waiting, so that a pipe or a device named as a
    // configuration is refused instead of blocking the wizard.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QT_TRANSLATE_NOOP("GalvoConfigText", "%1 cannot be opened for reading."));
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the file examined is the one that will
    // be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QT_TRANSLATE_NOOP("GalvoConfigText", "%1 is not a regular file."));
    }
    if (qint64(info.st_size) > kMaxFileSize) {
        ::close(fd);
        return fail(QT_TRANSLATE_NOOP("GalvoConfigText", "%1 is larger than 1 MiB and is not a configuration file."));
    }
    QFile file;
    // AutoCloseHandle passes the descriptor to the QFile once open succeeds; until then each
    // failing path has to close it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QT_TRANSLATE_NOOP("GalvoConfigText", "%1 cannot be opened for reading."));
    }
    // The file may grow between the check and the read: read one byte more
    // than allowed to notice.
    const QByteArray data = ReadAtMost(file, kMaxFileSize + 1);
    if (data.size() > kMaxFileSize)
        return fail(QT_TRANSLATE_NOOP("GalvoConfigText", "%1 is larger than 1 MiB and is not a configuration file."));
    if (file.error() != QFileDevice::NoError)
        return fail(QT_TRANSLATE_NOOP("GalvoConfigText", "%1 cannot be read."));
    bytes = data;
    return true;
}

QStringList GalvoConfigText::Lines(const QByteArray& bytes)
{
    QString text;
    if (QTextCodec* marked = QTextCodec::codecForUtfText(bytes, nullptr)) {
        text = marked->toUnicode(bytes);
    } else {
        QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
        QTextCodec::ConverterState state;
        const QString decoded = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
        // A sequence cut off at the end counts as remaining characters and also rules out UTF-8.
        // The bytes D6 D0, for example, are invalid UTF-8 but one character in GB18030.
        if (state.invalidChars == 0 && state.remainingChars == 0) {
            text = decoded;
        } else if (QTextCodec* local = QTextCodec::codecForName("GB18030")) {
            text = local->toUnicode(bytes);
        } else {
            text = QString::fromLatin1(bytes);
        }
    }
    // A mark left in place would become part of the first line and spoil comparisons with it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty rest; the rest is dropped and the CRs are
    // cut, leaving "a" and "b". Empty input gives no lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    // The text after the last line end is a line only when it holds anything.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

bool GalvoConfigText::ParseDouble(const QString& text, double& value)
{
    // The pattern takes "1.", ".5" and "-2e3" but refuses "1,5", "0x10" and a lone ".".
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 400 || !number.match(trimmed).hasMatch())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool GalvoConfigText::ParseFloat(const QString& text, float& value)
{
    double v = 0;
    if (!ParseDouble(text, v))
        return false;
    // Compared as a double before narrowing, so 1e39 is refused. A tiny number such as 1e-50
    // passes and becomes 0.
    if (std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(v);
    return true;
}

int GalvoConfigText::RoundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range is tested before the
    // cast, since casting a double outside the int range is undefined; 3e9 gives 2147483647.
    const double r = std::round(value);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

int GalvoConfigText::TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // 2.9 gives 2 and -2.9 gives -2; the limits are tested before the cast, as in RoundToInt.
    const double t = std::trunc(value);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}
