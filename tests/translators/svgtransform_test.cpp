#include <gtest/gtest.h>

#include <QDomDocument>
#include <QPointF>
#include <QTransform>

#include "translators/svgtransform.h"

namespace {

QDomElement ElementWith(QDomDocument& doc, const QString& transform)
{
    QDomElement e = doc.createElement(QStringLiteral("g"));
    if (!transform.isNull())
        e.setAttribute(QStringLiteral("transform"), transform);
    return e;
}

} // namespace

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
        {"matrix(1,2,3,4,5,6)", QTransform(1, 2, 3, 4, 5, 6)},
        {"translate(10,20) scale(2)", QTransform().translate(10, 20).scale(2, 2)},
        {" rotate( 30 ) , translate(4 , 1)", QTransform().rotate(30).translate(4, 1)},
        // Reading stops at an unknown kind, and at numbers left over.
        {"translate(1,2) skewX(30) scale(5)", QTransform::fromTranslate(1, 2)},
        {"translate(1,2,3) scale(5)", QTransform::fromTranslate(1, 2)},
        {"matrix(1,2,3) translate(1)", QTransform()},
        {"translate() scale(3)", QTransform::fromScale(3, 3)},
    };
    QDomDocument doc;
    for (const Case& c : cases) {
        const QTransform got = ParseSVGTransform(ElementWith(doc, QString::fromLatin1(c.text))).ToQTransform();
        for (const QPointF& p : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(3, -7)}) {
            const QPointF a = got.map(p);
            const QPointF b = c.expected.map(p);
            EXPECT_NEAR(a.x(), b.x(), 1e-4) << c.text;
            EXPECT_NEAR(a.y(), b.y(), 1e-4) << c.text;
        }
    }
    EXPECT_TRUE(ParseSVGTransform(ElementWith(doc, QString())).IsIdentity());
}
