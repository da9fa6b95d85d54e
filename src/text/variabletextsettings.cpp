/*
 * Keeps the number sequence and the CSV table of variable text, and stores the sequence and the
 * file name as XML. ReadXml and OpenCSV both end in LoadCSV, which decodes the bytes, splits them
 * into lines, parses each line and only then replaces Rows and fits the sequence to the row count.
 * Advance and StepBack move Current, which ValueAt reads without changing it.
 */
#include "text/variabletextsettings.h"

#include <limits>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "foundation/appstate.h"
#include "foundation/readatmost.h"
#include "text/variabletextformat.h"

// Callers must check for null: there may be no application record, or one without settings.
VariableTextSettings* VariableTextSettings::Program()
{
    AppState* state = AppState::Current();
    return state ? state->variableText.get() : nullptr;
}

// Repeats the member initialisers of the header; change both together.
void VariableTextSettings::Reset()
{
    Filename.clear();
    Rows.clear();
    Current = 0;
    Start = 0;
    End = 999;
    Increment = 1;
    AutoAdvance = false;
}

// Writes the children only; the caller opens and closes the element around them. An absent
// Filename is how ReadXml learns that there is no table.
bool VariableTextSettings::WriteXml(QXmlStreamWriter& xml) const
{
    auto value = [&xml](const char* name, const QString& text) {
        xml.writeEmptyElement(QLatin1String(name));
        xml.writeAttribute(QStringLiteral("Value"), text);
    };
    value("Start", QString::number(Start));
    value("End", QString::number(End));
    value("Current", QString::number(Current));
    value("Increment", QString::number(Increment));
    value("AutoAdvance", AutoAdvance ? QStringLiteral("1") : QStringLiteral("0"));
    if (!Filename.isEmpty())
        value("Filename", Filename);
    return true;
}

bool VariableTextSettings::ReadXml(QXmlStreamReader& xml, const QString& documentFolder)
{
    // Kept aside until the loop ends: LoadCSV limits End and Current to the table, so both must
    // have been read first, whatever the order of the elements.
    QString fileRead;
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes attrs = xml.attributes();
        if (!attrs.isEmpty() && attrs.first().name() == QLatin1String("Value")) {
            const QString text = attrs.first().value().toString();
            const QStringRef name = xml.name();
            bool ok = false;
            // Tried for each element, though Filename ignores the outcome. A text that is no
            // 32-bit number leaves its member unchanged.
            const qint32 number = text.toInt(&ok);
            if (name == QLatin1String("Start") && ok)
                Start = number;
            else if (name == QLatin1String("End") && ok)
                End = number;
            else if (name == QLatin1String("Current") && ok)
                Current = number;
            else if (name == QLatin1String("Increment") && ok)
                Increment = number;
            else if (name == QLatin1String("AutoAdvance") && ok)
                AutoAdvance = number != 0;
            else if (name == QLatin1String("Filename"))
                fileRead = text;
        }
        // Moves on to the element's end tag. Otherwise the next readNextStartElement would stop at
        // that tag and end the loop after the first child.
        xml.skipCurrentElement();
    }
    if (fileRead.isEmpty())
        return true;
    Filename = fileRead;
    return LoadCSV(false, documentFolder) == Loaded;
}

// Returns a LoadResult. An empty Filename counts as Loaded and changes nothing.
int VariableTextSettings::LoadCSV(bool resetRange, const QString& documentFolder)
{
    if (Filename.isEmpty())
        return Loaded;
    QFile file(Filename);
    QString path = Filename;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Unable to find " + Filename;
        if (documentFolder.isEmpty())
            return NotReadable;
        // Only the last part of the name is kept: "/old/data.csv" with the folder "/proj" gives
        // "/proj/data.csv".
        path = QDir(documentFolder).filePath(QFileInfo(Filename).fileName());
        qDebug().noquote() << "Atempting to open " + path + " instead.";
        file.setFileName(path);
        // Only regular files: a FIFO or device would hang the read.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return NotReadable;
        // Set only once the file is open, so after a failure LoadFailureMessage still shows the
        // name asked for.
        Filename = path;
    }
    if (file.size() > MaxCsvBytes)
        return TooLarge;
    // Bounded even when the file grows after the size was looked at.
    const QByteArray bytes = ReadAtMost(file, MaxCsvBytes + 1);
    file.close();
    // One byte more than the limit was requested, so a file of exactly MaxCsvBytes loads and a
    // longer one shows itself here.
    if (bytes.size() > MaxCsvBytes)
        return TooLarge;
    QString text = DecodeCsv(bytes);
    // Acts inside quoted fields too, so a line break within a cell is a single "\n", the one
    // FormatMergeText looks for.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    const QStringList lines = SplitCsvLines(text);
    QVector<QStringList> rows;
    rows.reserve(lines.size());
    int accepted = 0;
    int fieldCount = -1;
    for (const QString& line : lines) {
        const QStringList fields = ParseCsvLine(line);
        // SplitCsvLines returns an empty line only for a break at the very start of the text. It
        // becomes a row without cells and is left out of the field check and of LinesRead.
        if (!line.isEmpty()) {
            // The first non-empty line sets the field count. On a mismatch LinesRead tells how
            // many lines were good before it, and Rows keeps the old table.
            if (accepted > 0 && fields.size() != fieldCount) {
                LinesRead = accepted;
                return RaggedLines;
            }
            if (accepted == 0)
                fieldCount = fields.size();
            ++accepted;
        }
        rows.append(fields);
    }
    LinesRead = accepted;
    Rows = rows;
    const int count = Rows.size();
    // Rows count from 0, so three rows give the range 0 to 2. A file without rows gives End -1.
    if (resetRange) {
        Start = 0;
        End = count - 1;
        Increment = 1;
        Current = 0;
    } else {
        // Keeps the saved sequence but cuts it to the table: with 40 rows an End of 999 becomes
        // 39, and a Current of 50 becomes 0.
        if (End >= count)
            End = count - 1;
        if (Current > End)
            Current = 0;
    }
    return Loaded;
}

// Filename changes even if the load fails, while Rows then keeps the earlier table. No document
// folder is passed, so there is no second place to look.
int VariableTextSettings::OpenCSV(const QString& path, bool resetRange)
{
    Filename = path;
    return LoadCSV(resetRange);
}

void VariableTextSettings::ClearCSV()
{
    Filename.clear();
    Rows.clear();
}

void VariableTextSettings::Advance()
{
    // Compared before it is narrowed: a step past the largest value is past
    // End too, and goes back to Start.
    const qint64 next = qint64(Current) + Increment;
    // With Start 0, End 5 and Increment 2 the walk is 0, 2, 4 and then 0 again, as 6 is past End.
    Current = next > End ? Start : WrapToInt32(next);
}

void VariableTextSettings::StepBack()
{
    // The exact inverse of Advance on its walk Start, Start + Increment,
    // ... up to End: back from Start is the walk's last value.
    if (Increment == 0)
        return;
    const qint64 previous = qint64(Current) - Increment;
    const bool fromStart = Current == Start && Increment > 0 && Start <= End;
    if (fromStart || previous < std::numeric_limits<qint32>::min()) {
        // The integer division drops the remainder: Start 1, End 10 and Increment 4 give 1 + 9 / 4
        // * 4 = 9, the last value of 1, 5, 9. If Start is past End there is no such walk and
        // Current stays.
        if (Increment > 0 && Start <= End)
            Current = WrapToInt32(qint64(Start) + (qint64(End) - Start) / Increment * Increment);
        return;
    }
    // A negative Increment makes this a step up, which wraps above the largest 32-bit value just
    // as Advance wraps below the smallest.
    Current = WrapToInt32(previous);
}

qint32 VariableTextSettings::ValueAt(qint32 offset) const
{
    return WrapToInt32(qint64(Current) + offset);
}

QString VariableTextSettings::DecodeCsv(const QByteArray& bytes)
{
    // A byte-order mark names the encoding; without one the text is UTF-8
    // unless its bytes say otherwise.
    QTextCodec* marked = QTextCodec::codecForUtfText(bytes, nullptr);
    if (marked)
        return marked->toUnicode(bytes);
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // The state counts invalid sequences, and remainingChars is not zero when the text stops in
    // the middle of a character. A lone byte E9, "é" in Windows-1252, fails this test.
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    if (QTextCodec* windows = QTextCodec::codecForName("Windows-1252"))
        return windows->toUnicode(bytes);
    // Reached only if Qt has no Windows-1252 codec; Latin-1 has a character for each byte, so this
    // cannot fail.
    return QString::fromLatin1(bytes);
}

// Row and column count from 0. The reference points into Rows or to the shared empty text, so copy
// the text before the table is loaded again or cleared.
const QString& VariableTextSettings::GetCell(int row, int column) const
{
    static const QString empty;
    if (row < 0 || row >= Rows.size())
        return empty;
    const QStringList& cells = Rows.at(row);
    if (column < 0 || column >= cells.size())
        return empty;
    return cells.at(column);
}

QString VariableTextSettings::LoadFailureMessage() const
{
    return QCoreApplication::translate("VariableTextSettings", "Could not load CSV file %1").arg(Filename);
}

// A break inside quotes belongs to the line. The quotes themselves are kept for ParseCsvLine, and
// an unclosed quote makes the rest of the text one line.
QStringList VariableTextSettings::SplitCsvLines(const QString& text)
{
    QStringList lines;
    bool inQuotes = false;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int begin = i;
        while (i < n) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
            } else if (!inQuotes && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
                break;
            }
            ++i;
        }
        lines.append(text.mid(begin, i - begin));
        // Skips a whole run of breaks, so blank lines between rows take no row number: "a\n\nb"
        // gives two lines.
        while (i < n && (text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r')))
            ++i;
    }
    return lines;
}

// Quoted parts are added to the current field, commas included: "a,b",c gives the two fields a,b
// and c.
QStringList VariableTextSettings::ParseCsvLine(const QString& line)
{
    QStringList fields;
    QString field;
    const int n = line.size();
    int i = 0;
    while (i < n) {
        const QChar c = line.at(i);
        if (c != QLatin1Char('"')) {
            if (c == QLatin1Char(',')) {
                fields.append(field);
                field.clear();
            } else {
                field.append(c);
            }
            ++i;
        } else if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
            field.append(QLatin1Char('"'));
            i += 2;
        } else {
            int j = i + 1;
            for (;;) {
                // An unclosed quote takes the rest of the line.
                if (j >= n) {
                    i = j;
                    break;
                }
                if (line.at(j) == QLatin1Char('"')) {
                    if (j + 1 >= n || line.at(j + 1) != QLatin1Char('"')) {
                        i = j + 1;
                        break;
                    }
                    field.append(QLatin1Char('"'));
                    j += 2;
                } else {
                    field.append(line.at(j));
                    ++j;
                }
            }
        }
    }
    // A comma at the end still opens a last, empty field: "a," gives "a" and an empty text. An
    // empty line gives no fields.
    if (!field.isEmpty() || (n > 0 && line.at(n - 1) == QLatin1Char(',')))
        fields.append(field);
    return fields;
}
