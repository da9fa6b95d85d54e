/*
 * Checks how merge text is filled from a table row, how control tokens and date formats are
 * expanded, how the running number moves, and how its CSV table is loaded. Text cases set up an
 * application record first, because the formatting call gets only text, a row and a switch, and
 * finds the table through that record. The settings tests work on a VariableTextSettings directly,
 * stepping Current between Start and End or filling Rows from a file. CSV input is written to a
 * temporary folder or read from stored data whose expected rows lie beside it as JSON.
 */
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <limits>

#include "foundation/appstate.h"
#include "text/variabletextformat.h"
#include "text/variabletextsettings.h"

namespace {

// True only if the file opened and took the whole of data. The QFile closes on return, which
// flushes it, so a test can open the same path straight away.
bool WriteFormatFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An application record whose merge table has row 2 = Ann, Lee, (empty).
struct MergeTable {
    AppState state;
    MergeTable()
    {
        state.variableText = MakeOwned<VariableTextSettings>();
        state.variableText->Rows = {{"r0"}, {"r1"}, {"Ann", "Lee", ""}};
    }
};

constexpr qint32 kMax = std::numeric_limits<qint32>::max();
constexpr qint32 kMin = std::numeric_limits<qint32>::min();

} // namespace

TEST(FormatMergeText, ColumnsPercentSignsAndMissingCells)
{
    MergeTable table;
    struct Case {
        const char* text;
        int row;
        const char* expected;
    };
    // The digits after a percent sign are read as one number, so %01 is column 1. A column past
    // the row's three cells, or a row of -1 or 3, gives nothing. 2147483648 is one more than a
    // 32-bit column number can hold and gives "---", with the text behind it kept. A percent sign
    // without digits is dropped and the letter after it stays.
    const Case cases[] = {
        {"%0 %1", 2, "Ann Lee"},
        {"%%1", 2, "%1"},
        {"%5", 2, ""},
        {"%01", 2, "Lee"},
        {"x%1y", 2, "xLeey"},
        {"%a 50%", 2, "a 50"},
        {"12%0", 2, "12Ann"},
        {"%99999999999", 2, "---"},
        {"%2147483648!", 2, "---!"},
        {"%0", -1, ""},
        {"%0", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMergeText(QString::fromUtf8(c.text), c.row, false), QString::fromUtf8(c.expected))
            << c.text << " row " << c.row;
}

TEST(FormatMergeText, IgnoreEmptyTakesOneLineBreakAlong)
{
    // Cell 2 of row 2 is the empty one, so %2 is the field that vanishes. In "%0\n%2\n%1" one of
    // the two breaks goes with it, which leaves Ann and Lee on neighbouring lines.
    MergeTable table;
    struct Case {
        const char* text;
        bool ignoreEmpty;
        const char* expected;
    };
    const Case cases[] = {
        {"%0\n%2\n%1", true, "Ann\nLee"},     // the break before goes
        {"%2\n%1", true, "Lee"},              // at the start: the break after goes
        {"%0\n%2\n%1", false, "Ann\n\nLee"},  // kept without the switch
        {"%0\n\n%2", true, "Ann\n"},          // only one break
        {"%0 %2 %1", true, "Ann  Lee"},       // no break next to it
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMergeText(QString::fromUtf8(c.text), 2, c.ignoreEmpty), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(FormatMergeText, NoTableGivesEmptyCells)
{
    AppState state; // no variable-text record at all
    EXPECT_EQ(FormatMergeText("[%0]", 0, false), QStringLiteral("[]"));
    state.variableText = MakeOwned<VariableTextSettings>();
    EXPECT_EQ(FormatMergeText("[%0]", 0, false), QStringLiteral("[]"));
}

TEST(ReplaceControlTokens, NamedTokensOnly)
{
    struct Case {
        const char* text;
        // A QString and not a char pointer, because the character for <NUL> would end a C string
        // and the expected text would come out empty.
        QString expected;
    };
    const Case cases[] = {
        {"A<GS>B", QStringLiteral("A") + QChar(29) + QStringLiteral("B")},
        {"<NUL>", QString(QChar(0))},
        {"<US><ESC>", QString(QChar(31)) + QChar(27)},
        {"<gs>", QStringLiteral("<gs>")},              // exact case only
        {"<ABCDEF>", QStringLiteral("<ABCDEF>")},      // six letters
        {"<<GS>", QStringLiteral("<<GS>")},            // a nested "<" starts nothing
        {"<AB>CDE<CR>", QStringLiteral("<AB>CDE") + QChar(13)},
        {"x<GS", QStringLiteral("x<GS")},              // open at the end
        {"<>", QStringLiteral("<>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceControlTokens(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(FormatDateTime, QtFormatOfTheGivenMoment)
{
    // A fixed moment keeps the result independent of the clock. Its one-digit month, day, hour,
    // minute and second show whether the doubled letters pad with a zero and the single ones do
    // not.
    const QDateTime moment(QDate(2026, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd HH:mm:ss", moment), QStringLiteral("2026-03-07 14:05:09"));
    EXPECT_EQ(FormatDateTime("'Made' d.M.yy", moment), QStringLiteral("Made 7.3.26"));
}

TEST(VariableTextSettings, ArithmeticWrapsAt32Bits)
{
    // The operand is widened before the addition; kMax + 1 in plain 32-bit arithmetic would
    // already be undefined before WrapToInt32 saw it.
    EXPECT_EQ(WrapToInt32(qint64(kMax) + 1), kMin);
    EXPECT_EQ(WrapToInt32(qint64(kMin) - 1), kMax);
    EXPECT_EQ(WrapToInt32(-7), -7);

    VariableTextSettings s;
    s.Current = kMax;
    EXPECT_EQ(s.ValueAt(1), kMin);
    EXPECT_EQ(s.ValueAt(-1), kMax - 1);

    // A step past the largest value is past End: back to Start, never to
    // the smallest value.
    s.End = kMax;
    s.Increment = 1;
    s.Advance();
    EXPECT_EQ(s.Current, s.Start);

    // The sum is 4294967293 in 64 bits, which is past End. Narrowed to 32 bits first it would be
    // -3, below End, and the walk would go on from there instead of returning to Start.
    s.Current = kMax - 1;
    s.Increment = kMax;
    s.End = 5;
    s.Advance();
    EXPECT_EQ(s.Current, s.Start) << "a sum past End before narrowing";

    // Stepping back past the smallest value: the walk's last value.
    s.Start = kMin;
    s.End = kMax;
    s.Increment = 2;
    s.Current = kMin + 1;
    s.StepBack();
    EXPECT_EQ(s.Current, kMax - 1);

    // A range whose length overflows 32 bits: back from Start is the last
    // whole step of it.
    s.Start = 0;
    s.End = kMax;
    s.Increment = 3;
    s.Current = 0;
    s.StepBack();
    EXPECT_EQ(s.Current, kMax - 1);
    s.Advance();
    EXPECT_EQ(s.Current, 0);

    s.Increment = 0;
    s.Current = 3;
    s.Start = 5;
    s.StepBack();
    EXPECT_EQ(s.Current, 3) << "no division by a zero step";
}

TEST(VariableTextSettings, CsvEncodings)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString cell;
    };
    const QString word = QStringLiteral("Gr\u00fc\u00dfe \u20ac5");
    // FF FE marks little-endian UTF-16. The lengths are counted in bytes, two per character: 4 for
    // "a," and twice size() for the word.
    const QByteArray utf16 = QByteArray("\xff\xfe", 2)
        + QByteArray(reinterpret_cast<const char*>(QStringLiteral("a,").utf16()), 4)
        + QByteArray(reinterpret_cast<const char*>(word.utf16()), word.size() * 2);
    // The literals are split after a hex escape because the escape takes in as many hex digits as
    // follow: "\xdfe" would be one escape, not sharp s and an e.
    const Case cases[] = {
        {"utf8.csv", QByteArray("a,") + word.toUtf8(), word},
        // A spreadsheet's export: u-umlaut, sharp s and the euro sign of
        // Windows-1252, which are not valid UTF-8.
        {"cp1252.csv", QByteArray("a,Gr\xfc\xdf" "e \x80" "5"), word},
        {"bom8.csv", QByteArray("\xef\xbb\xbf" "a,") + word.toUtf8(), word},
        {"bom16.csv", utf16, word},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteFormatFile(path, c.bytes));
        VariableTextSettings s;
        ASSERT_EQ(s.OpenCSV(path, true), VariableTextSettings::Loaded) << c.name;
        ASSERT_EQ(s.Rows.size(), 1) << c.name;
        EXPECT_EQ(s.GetCell(0, 0), QStringLiteral("a")) << c.name << ": no mark left in the first cell";
        EXPECT_EQ(s.GetCell(0, 1), c.cell) << c.name;
    }
}

TEST(VariableTextSettings, PythonCsvModuleRowsReadAsPythonReadsThem)
{
    QFile json(QStringLiteral(KX_TEST_DATA_DIR "/python_rows.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(json.readAll()).array();
    // A broken JSON text parses to an empty array. Without this check, an empty table would then
    // match it and the loop below would compare nothing.
    ASSERT_FALSE(expected.isEmpty());

    VariableTextSettings s;
    ASSERT_EQ(s.OpenCSV(QStringLiteral(KX_TEST_DATA_DIR "/python_rows.csv"), true), VariableTextSettings::Loaded);
    ASSERT_EQ(s.Rows.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        QStringList row;
        for (const QJsonValue& v : expected.at(r).toArray())
            row.append(v.toString());
        EXPECT_EQ(s.Rows.at(r), row) << "row " << r;
    }
}

TEST(VariableTextSettings, ProjectMovedWithItsCsvReadsTheTableFromTheNewFolder)
{
    QTemporaryDir moved;
    // The stored path names the old folder, so the table can only come from list.csv in the folder
    // handed to ReadXml. Current is 1, which selects the second row, beta.
    ASSERT_TRUE(WriteFormatFile(moved.filePath("list.csv"), "alpha\nbeta\n"));
    const QByteArray xml = "<VariableText><Current Value=\"1\"/>"
                           "<Filename Value=\"/old/place/list.csv\"/></VariableText>";
    VariableTextSettings s;
    QXmlStreamReader reader(xml);
    // ReadXml is called with the reader already standing on the VariableText start tag.
    ASSERT_TRUE(reader.readNextStartElement());
    EXPECT_TRUE(s.ReadXml(reader, moved.path()));
    EXPECT_EQ(s.Filename, moved.filePath("list.csv"));
    EXPECT_EQ(s.GetCell(s.Current, 0), QStringLiteral("beta"));
}
