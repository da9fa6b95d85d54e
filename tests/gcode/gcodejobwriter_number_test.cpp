// Number text of every G-code word: short, locale-free, and the value kept
// as the position is the value written.

#include "gcode/protocol_grbl.h"
#include "gcode/protocol_grbl_lpc.h"
#include "gcodereader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <random>
#include <string>

namespace {

struct NumberCase
{
    float value;
    int decimals;
    const char* plain;
    const char* terse;   // with the leading zero left out
};

TEST(GCodeJobWriterNumbers, AppendNumberTable)
{
    const NumberCase cases[] = {
        {12.3456f, 3, "12.346", "12.346"},
        {2.5f, 3, "2.5", "2.5"},
        {0.9996f, 3, "1", "1"},
        {-0.25f, 3, "-0.25", "-.25"},
        {7.0f, 3, "7", "7"},
        {-0.0001f, 3, "-0", "-0"},
        {0.05f, 3, "0.05", ".05"},
        {-0.1f, 3, "-0.1", "-.1"},
        // The single-precision 1.05 lies just below 1.05.
        {1.05f, 1, "1", "1"},
        {-12.5f, 0, "-13", "-13"},
        {0.5f, 0, "1", "1"},
        {100.0f, 1, "100", "100"},
        {-9.9999f, 3, "-10", "-10"},
        {0.0f, 3, "0", "0"},
        {-0.0f, 3, "0", "0"},
        {0.001f, 3, "0.001", ".001"},
        {123456.789f, 2, "123456.79", "123456.79"},
        {1.0e12f, 3, "999999995904", "999999995904"},
        {std::nanf(""), 3, "0", "0"},
        {INFINITY, 3, "0", "0"},
    };
    Protocol_GRBL plain;
    Protocol_GRBL_LPC terse;
    ASSERT_TRUE(terse.OmitLeadingZero);
    for (const NumberCase& c : cases) {
        QByteArray a;
        QByteArray b;
        plain.AppendNumber(c.value, c.decimals, a);
        terse.AppendNumber(c.value, c.decimals, b);
        EXPECT_EQ(a, QByteArray(c.plain)) << c.value << " with " << c.decimals;
        EXPECT_EQ(b, QByteArray(c.terse)) << c.value << " with " << c.decimals;
    }
}

// Dense sampling against the reader: the text parses, lies within half a
// unit of the last place of the value, carries no trailing zero, and the
// answer is exactly the number written.
TEST(GCodeJobWriterNumbers, TextIsTheRoundedValueAndTheAnswerMatchesIt)
{
    Protocol_GRBL grbl;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-5000.0f, 5000.0f);
    for (int i = 0; i < 20000; ++i) {
        const float value = i % 3 == 0 ? spread(random) / 1000.0f : spread(random);
        const int decimals = i % 5;
        QByteArray text;
        const float answer = grbl.AppendNumber(value, decimals, text);
        double parsed = 0;
        ASSERT_TRUE(GCodeReader::ParseNumber(text, parsed)) << text.constData();
        EXPECT_LE(std::fabs(parsed - double(value)), 0.5 * std::pow(10.0, -decimals) + 1e-6 * std::fabs(value) + 1e-9)
            << text.constData() << " for " << value;
        EXPECT_EQ(answer, float(parsed)) << text.constData();
        if (text.contains('.')) {
            EXPECT_FALSE(text.endsWith('0')) << text.constData();
        }
        EXPECT_LE(text.count('.'), 1);
    }
}

// Qt sets the C locale from the environment; a German desktop must still
// get points.
TEST(GCodeJobWriterNumbers, GermanLocaleWritesPoints)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    Protocol_GRBL grbl;
    QByteArray text;
    grbl.AppendNumber(1234.5678f, 3, text);
    text += ' ';
    grbl.AppendNumber(-0.25f, 3, text);

    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, QByteArray("1234.568 -0.25"));
}

} // namespace
