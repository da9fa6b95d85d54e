#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QXmlStreamReader;
class QXmlStreamWriter;

// The program-wide state of variable text: a number sequence that serial
// numbers and merge rows count through, an auto-advance switch and an
// optional CSV merge table. The running program's record is held by the
// application record (AppState::variableText).
class VariableTextSettings
{
public:
    // Results of LoadCSV.
    enum LoadResult { Loaded = 0, NotReadable = 1, RaggedLines = 2, TooLarge = 3 };

    // CSV files above this size are refused instead of read into memory.
    static constexpr qint64 MaxCsvBytes = 64ll * 1024 * 1024;

    VariableTextSettings() = default;

    // The record of the running program, or null.
    static VariableTextSettings* Program();

    void Reset();
    // Children of the "VariableText" element, each with a "Value" attribute.
    bool WriteXml(QXmlStreamWriter& xml) const;
    // Reads the children of the "VariableText" element the reader stands on,
    // in any order, up to its end. False only when a named CSV file fails to
    // load (the numbers read are kept). `documentFolder` is the folder of the
    // project being read, where a CSV moved along with it is looked for.
    bool ReadXml(QXmlStreamReader& xml, const QString& documentFolder = QString());

    // Reloads the table from Filename. A missing file is looked for once more
    // in `documentFolder` (the folder of the open project) when given. Rows
    // change only when the whole file reads. The file is read as UTF-8 (or
    // as its byte-order mark says); a file that is not valid UTF-8, as a
    // spreadsheet's export often is, is read as Windows-1252.
    int LoadCSV(bool resetRange, const QString& documentFolder = QString());
    int OpenCSV(const QString& path, bool resetRange);
    void ClearCSV();
    // Advance steps by Increment and goes back to Start past End (compared
    // in 64 bits, so End = 2147483647 wraps to Start); StepBack is its exact
    // inverse on that walk (back from Start is the last value not past
    // End). A project file may bring any values: a step below the smallest
    // 32-bit value wraps around.
    void Advance();
    void StepBack();
    // Current + offset, wrapped to 32 bits: the value a shape evaluates.
    qint32 ValueAt(qint32 offset) const;
    void GoToStart() { Current = Start; }

    // The cell's text, or an empty text outside the table.
    const QString& GetCell(int row, int column) const;

    // The warning a project read adds when the CSV file named in it fails.
    QString LoadFailureMessage() const;

    // CSV helpers, exposed for the readers' tests.
    static QStringList SplitCsvLines(const QString& text);
    static QStringList ParseCsvLine(const QString& line);
    // The CSV file's bytes as text (see LoadCSV).
    static QString DecodeCsv(const QByteArray& bytes);

    QString Filename;
    QVector<QStringList> Rows;
    qint32 LinesRead = 0;
    qint32 Current = 0;
    qint32 Start = 0;
    qint32 End = 999;
    qint32 Increment = 1;
    bool AutoAdvance = false;
};
