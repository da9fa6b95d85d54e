#include <gtest/gtest.h>

#include <QPointF>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>
#include <cmath>
#include <cstdint>

#include "translators/svgtransform.h"

TEST(SvgTransformTest, EntriesApplyInSvgOrder)
{
    // Oracle: QTransform built the way SVG reads the list, the rightmost entry acting first.
    struct Case {
        const char* text;
        QTransform expected;
    } cases[] = {
        {"", QTransform()},
        {"translate(5)", QTransform::fromTranslate(5, 0)},
        {"translate(5,-2)", QTransform::fromTranslate(5, -2)},
        {"scale(2)", QTransform::fromScale(2, 2)},
        {"scale(2 3)", QTransform::fromScale(2, 3)},
        {"rotate(90)", QTransform().rotate(90)},
        {"rotate(90 10 0)", QTransform().translate(10, 0).rotate(90).translate(-10, 0)},
        {"rotate(90 10 10)", QTransform().translate(10, 10).rotate(90).translate(-10, -10)},
        {"matrix(1,2,3,4,5,6)", QTransform(1, 2, 3, 4, 5, 6)},
        {"translate(10,20) scale(2)", QTransform().translate(10, 20).scale(2, 2)},
        {"translate(10,20) matrix(2 0 0 2 0 0)", QTransform().translate(10, 20).scale(2, 2)},
        {" rotate( 30 ) , translate(4 , 1)", QTransform().rotate(30).translate(4, 1)},
        // Skews are read (they ended the list before).
        {"skewX(30)", QTransform().shear(std::tan(30 * M_PI / 180), 0)},
        {"skewY(-20)", QTransform().shear(0, std::tan(-20 * M_PI / 180))},
        {"translate(5) skewX(30) scale(2)",
         QTransform().translate(5, 0).shear(std::tan(30 * M_PI / 180), 0).scale(2, 2)},
        // Reading stops at an unknown kind, and at numbers left over.
        {"translate(1,2) bend(30) scale(5)", QTransform::fromTranslate(1, 2)},
        {"translate(1,2,3) scale(5)", QTransform::fromTranslate(1, 2)},
        {"matrix(1,2,3) translate(1)", QTransform()},
        {"matrix(1 0 0 1) translate(7)", QTransform()},
        {"translate() scale(3)", QTransform::fromScale(3, 3)},
    };
    for (const Case& c : cases) {
        const QTransform got = ParseSVGTransform(QString::fromLatin1(c.text)).ToQTransform();
        for (const QPointF& p : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(3, -7), QPointF(20, 10)}) {
            const QPointF a = got.map(p);
            const QPointF b = c.expected.map(p);
            EXPECT_NEAR(a.x(), b.x(), 1e-4) << c.text;
            EXPECT_NEAR(a.y(), b.y(), 1e-4) << c.text;
        }
    }
    EXPECT_TRUE(ParseSVGTransform(QString()).IsIdentity());
}

// A transform text splits into the parts a regular expression of white
// space, parentheses and commas gives: every ASCII character (the white
// space it knows, vertical tab and form feed among them, and the kinds it
// does not), characters beyond ASCII, runs and ends.
TEST(SvgTransformTest, PartsAreThoseOfTheSeparatorExpression)
{
    const QRegularExpression separators(QStringLiteral("[\\s(),]+"));
    QVector<QChar> alphabet;
    for (ushort u = 1; u < 0x80; ++u)
        alphabet.append(QChar(u));
    for (ushort u : {0x85, 0xa0, 0x1680, 0x2000, 0x2028, 0x3000, 0xfeff, 0xe9})
        alphabet.append(QChar(u));
    const QString common = QStringLiteral(" \t\n(),(),rotatescale0123456789.-e");
    uint64_t state = 7;
    auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned(state >> 33);
    };
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(next() % 16);
        for (int k = 0; k < length; ++k)
            text += next() % 4 == 0 ? alphabet[int(next() % unsigned(alphabet.size()))]
                                    : common[int(next() % unsigned(common.size()))];
        ASSERT_EQ(SplitSvgTransform(text), text.split(separators, Qt::SkipEmptyParts))
            << text.toUtf8().toHex().constData();
    }
}
