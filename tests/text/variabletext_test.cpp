/*
 * Checks the settings behind variable text and the pattern formatter for serial numbers. The
 * settings hold a number sequence (Start, End, Current, Increment) and optionally the rows of a
 * CSV file, where End follows the last row. The tests take them through XML and back, through CSV
 * splitting and loading, and through stepping forward and back within the range. The XML helpers
 * supply the enclosing element, which WriteXml and ReadXml expect their caller to handle.
 * FormatSerialNumber is tested on its own with a table of patterns.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

#include <limits>

#include "text/formatserialnumber.h"
#include "text/variabletextsettings.h"

namespace {

QByteArray WriteElement(const VariableTextSettings& s)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartElement("VariableText");
    // WriteXml adds only the child elements, so the caller has to open and close the element
    // around them.
    EXPECT_TRUE(s.WriteXml(xml));
    xml.writeEndElement();
    return out;
}

bool ReadElement(VariableTextSettings& s, const QByteArray& xmlText)
{
    QXmlStreamReader xml(xmlText);
    // ReadXml expects the reader to stand on the element's start already.
    EXPECT_TRUE(xml.readNextStartElement());
    const bool ok = s.ReadXml(xml);
    // The read must consume its own element and no more, or whoever reads the elements after it
    // would lose its place.
    EXPECT_EQ(xml.name(), QLatin1String("VariableText")) << "reader left at the element's end";
    return ok;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // True only if the whole array was written. The file is not opened in text mode, so line
    // breaks such as \r\n reach the disk as given.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

TEST(VariableTextSettings, StartsInResetState)
{
    VariableTextSettings s;
    EXPECT_TRUE(s.Filename.isEmpty());
    EXPECT_EQ(s.Start, 0);
    EXPECT_EQ(s.End, 999);
    EXPECT_EQ(s.Current, 0);
    EXPECT_EQ(s.Increment, 1);
    EXPECT_FALSE(s.AutoAdvance);
}

TEST(VariableTextSettings, XmlRoundTripAndFilenameOnlyWhenSet)
{
    VariableTextSettings s;
    // A negative start and an end close to the 32-bit limit show that sign and size survive the
    // text form.
    s.Start = -5;
    s.End = 2000000000;
    s.Current = 17;
    s.Increment = 3;
    s.AutoAdvance = true;
    const QByteArray xml = WriteElement(s);
    // An empty file name is left out of the XML altogether.
    EXPECT_FALSE(xml.contains("Filename"));
    EXPECT_TRUE(xml.contains("<Start Value=\"-5\"/>")) << xml.constData();

    // Starts from the reset values, which all differ from those written, so each match below must
    // come from the XML.
    VariableTextSettings back;
    EXPECT_TRUE(ReadElement(back, xml));
    EXPECT_EQ(back.Start, -5);
    EXPECT_EQ(back.End, 2000000000);
    EXPECT_EQ(back.Current, 17);
    EXPECT_EQ(back.Increment, 3);
    EXPECT_TRUE(back.AutoAdvance);
}

TEST(VariableTextSettings, ReadSkipsBadValuesAndUnknownChildren)
{
    VariableTextSettings s;
    const QByteArray xml = "<VariableText><Current Value=\"12x\"/><Other Value=\"4\"><Deep/></Other>"
                           "<Start Other=\"1\" Value=\"9\"/><End/><Increment Value=\"4\"/></VariableText>";
    // Bad values and unknown elements do not fail the read; the fields concerned just keep their
    // reset values.
    EXPECT_TRUE(ReadElement(s, xml));
    EXPECT_EQ(s.Current, 0) << "not a decimal integer";
    EXPECT_EQ(s.Start, 0) << "first attribute is not Value";
    EXPECT_EQ(s.End, 999);
    // Comes after the unknown element with a nested child, so it is only read if that element is
    // skipped as a whole.
    EXPECT_EQ(s.Increment, 4);
}

TEST(VariableTextSettings, MissingCsvFailsTheReadAndNamesTheFile)
{
    VariableTextSettings s;
    const QByteArray xml = "<VariableText><Filename Value=\"/nonexistent/merge.csv\"/>"
                           "<Current Value=\"5\"/></VariableText>";
    // The file name comes first in the XML, yet its failed load must not stop the reading of the
    // numbers after it.
    EXPECT_FALSE(ReadElement(s, xml));
    EXPECT_EQ(s.Current, 5) << "the numbers read are kept";
    EXPECT_EQ(s.LoadFailureMessage(), QStringLiteral("Could not load CSV file /nonexistent/merge.csv"));
}

TEST(VariableTextSettings, CsvLineRules)
{
    struct Case {
        const char* line;
        QStringList fields;
    };
    // A quote switches quoting on or off anywhere in a field, and a doubled quote stands for one
    // quote character. So a field of just two quotes gives a single quote, not an empty field, and
    // quotes in the middle of a field vanish while protecting the comma between them. Spaces are
    // kept, a trailing comma adds an empty field, and an empty line has no fields at all.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,b,", {"a", "b", ""}},
        {" a , b", {" a ", " b"}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
        {"\"\"", {"\""}},
        {"a,,b", {"a", "", "b"}},
        {"pre\"in,side\"post,2", {"prein,sidepost", "2"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariableTextSettings::ParseCsvLine(QString::fromUtf8(c.line)), c.fields) << c.line;
}

TEST(VariableTextSettings, CsvLinesKeepQuotedBreaksAndDropBlankLines)
{
    const QStringList lines = VariableTextSettings::SplitCsvLines("a,\"1\n2\"\n\n\nb,c\rd,e");
    // The break inside quotes stays in its line, the run of three breaks ends just one line, and a
    // lone \r also counts as a break.
    EXPECT_EQ(lines, (QStringList{"a,\"1\n2\"", "b,c", "d,e"}));
    EXPECT_EQ(VariableTextSettings::SplitCsvLines("\nx").size(), 2) << "a leading break gives an empty first line";
}

TEST(VariableTextSettings, LoadCsvReplacesRowsOnlyWhenWholeFileReads)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv");
    const QString ragged = dir.filePath("ragged.csv");
    ASSERT_TRUE(WriteFile(good, "name,qty\r\nbolt,5\r\nnut,7\r\n"));
    ASSERT_TRUE(WriteFile(ragged, "a,b\nc\n"));

    VariableTextSettings s;
    ASSERT_EQ(s.OpenCSV(good, true), VariableTextSettings::Loaded);
    EXPECT_EQ(s.Rows.size(), 3);
    // Rows are numbered from 0 and the header line counts as a row, so three lines give a last row
    // of 2.
    EXPECT_EQ(s.End, 2);
    EXPECT_EQ(s.GetCell(2, 1), QStringLiteral("7"));
    // A row or column outside the table, negative ones included, gives an empty string.
    EXPECT_TRUE(s.GetCell(3, 0).isEmpty());
    EXPECT_TRUE(s.GetCell(0, 2).isEmpty());
    EXPECT_TRUE(s.GetCell(-1, 0).isEmpty());

    // The first line has two fields and the second only one, and rows of different lengths refuse
    // the file.
    EXPECT_EQ(s.OpenCSV(ragged, true), VariableTextSettings::RaggedLines);
    // Counts the lines accepted before the one that did not fit.
    EXPECT_EQ(s.LinesRead, 1);
    EXPECT_EQ(s.Rows.size(), 3) << "a failed load keeps the table";
    EXPECT_EQ(s.End, 2);
}

TEST(VariableTextSettings, MissingFileIsFoundBesideTheProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("merge.csv"), "1\n2\n"));
    VariableTextSettings s;
    s.Filename = "/elsewhere/merge.csv";
    EXPECT_EQ(s.LoadCSV(false, dir.path()), VariableTextSettings::Loaded);
    // The path that worked replaces the stored one; only the file name of the old path was of use.
    EXPECT_EQ(s.Filename, dir.filePath("merge.csv"));
    EXPECT_EQ(s.End, 1) << "End clamped to the last row";
}

TEST(VariableTextSettings, SequenceWrapsBothWays)
{
    VariableTextSettings s;
    // Current equals Start here, so stepping back wraps to the end of the range.
    s.StepBack();
    EXPECT_EQ(s.Current, 999);
    s.Advance();
    EXPECT_EQ(s.Current, 0);
    s.Start = 1;
    s.End = 10;
    s.Increment = 3;
    s.Current = 10;
    // 10 + 3 passes End, and the sequence restarts exactly at Start; the overshoot is not carried
    // over.
    s.Advance();
    EXPECT_EQ(s.Current, 1);
    s.StepBack();
    EXPECT_EQ(s.Current, 10) << "back from Start is where the walk came from";
}

TEST(VariableTextSettings, StepBackRetracesAdvance)
{
    const qint32 kMax = std::numeric_limits<qint32>::max();
    const qint32 kMin = std::numeric_limits<qint32>::min();
    struct Case {
        qint32 start, end, increment;
    };
    // The ranges at the 32-bit limits are there because Current plus or minus Increment would
    // overflow a qint32. Others have a single value, an increment wider than the range, or one
    // that does not land on End.
    const Case cases[] = {
        {1, 10, 3},   {0, 999, 1},     {1, 10, 10},         {1, 10, 9},        {5, 5, 1},
        {-7, 20, 4},  {0, 100, 7},     {kMax - 10, kMax, 3}, {kMin, kMin + 9, 2}, {0, kMax, kMax / 3},
        {kMin, kMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " by " << c.increment);
        VariableTextSettings s;
        s.Start = c.start;
        s.End = c.end;
        s.Increment = c.increment;
        s.Current = c.start;
        // Twice round the walk forward, every value within the range, then
        // the same values back in reverse order.
        QVector<qint32> walked{s.Current};
        int wraps = 0;
        // The step limit ends long walks such as 0 to 999 before they wrap, while 1 to 10 by 3
        // wraps twice within 8 steps.
        for (int step = 0; step < 60 && wraps < 2; ++step) {
            s.Advance();
            EXPECT_GE(s.Current, c.start);
            EXPECT_LE(s.Current, c.end);
            // Returning to Start marks one full round; the comparison adds 0 or 1.
            wraps += s.Current == c.start;
            walked.append(s.Current);
        }
        for (int i = walked.size() - 1; i > 0; --i) {
            // Stops the test at the first difference, as every later step would be compared
            // against a walk already out of line.
            ASSERT_EQ(s.Current, walked[i]);
            s.StepBack();
            // Back from Start must give the last value the walk reached, which need not be End:
            // for 0 to 100 by 7 it is 98.
            EXPECT_EQ(s.Current, walked[i - 1]) << "back from " << walked[i];
        }
    }

    // The largest value as End: a step past it goes back to Start.
    VariableTextSettings top;
    top.Start = 3;
    top.End = kMax;
    top.Increment = 1;
    top.Current = kMax;
    // The sum would be one more than a qint32 can hold, so it has to count as past End rather than
    // turn negative.
    top.Advance();
    EXPECT_EQ(top.Current, 3);
    top.StepBack();
    EXPECT_EQ(top.Current, kMax);
}

TEST(FormatSerialNumber, PatternsWriteTheValue)
{
    struct Case {
        const char* pattern;
        int value;
        const char* expected;
    };
    // A 0 right before the run of d, h or H pads with zeros to the length of the run; without it
    // the value is not padded. A value too long keeps its last digits, so "d" turns 42 into 2. In
    // "00ddd" the first 0 is plain text and the rest gives 042. Text in single quotes is copied as
    // it is, a doubled quote gives one quote, and a second run makes the pattern invalid. A minus
    // sign takes up one place of the width: -42 in four places is 0-42.
    const Case cases[] = {
        {"SN-0dddd", 42, "SN-0042"},
        {"dddd", 42, "42"},
        {"d", 42, "2"},
        {"0hhh", 42, "02a"},
        {"0HH", 42, "2A"},
        {"00ddd", 42, "0042"},
        {"'Box d' 0ddd", 42, "Box d 042"},
        {"dd-dd", 42, "bad serial format"},
        {"abc", 42, "abc"},
        {"", 42, ""},
        {"''d", 7, "'7"},
        {"ddd0", 5, "50"},
        {"0dddd", -42, "0-42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSerialNumber(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.expected))
            << c.pattern << " with " << c.value;
}
