/*
 * Turns the text of an SVG transform attribute into one matrix. The text is first cut into a flat
 * list of tokens with the parentheses gone, so the arguments of a keyword are simply the numbers
 * that follow it up to the next word. The main loop then takes a keyword, gathers those numbers,
 * builds the matrix of that entry and folds it into the running result.
 */
#include "translators/svgtransform.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

// How many of the tokens after `at` read as numbers, up to the first that does not.
int CountNumbers(const QStringList& tokens, int at, QVector<float>& numbers)
{
    // The caller passes the same vector for each keyword, so the numbers of the previous one must
    // go first.
    numbers.clear();
    for (int i = at + 1; i < tokens.size(); ++i) {
        bool ok = false;
        const float v = tokens[i].toFloat(&ok);
        if (!ok)
            break;
        numbers.append(v);
    }
    return numbers.size();
}

Matrix2x3 Rotation(float degrees)
{
    // Worked out in double and narrowed to float only at the end, which keeps the rounding error
    // of the angle small.
    const double a = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(a));
    const float s = float(std::sin(a));
    return Matrix2x3(c, s, -s, c, 0.0f, 0.0f);
}

} // namespace

QStringList SplitSvgTransform(const QString& text)
{
    QStringList out;
    const QChar* c = text.constData();
    const int n = text.size();
    int start = -1;  // of the pending part, -1 for none
    for (int i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        // One pass over plain ASCII: "translate(3,4) scale(2)" gives translate, 3, 4, scale, 2.
        // The first character beyond ASCII drops what was collected and splits the whole text
        // again from its start.
        if (u >= 0x80) {
            // Beyond ASCII the expression decides, as it always did.
            static const QRegularExpression separators(QStringLiteral("[\\s(),]+"));
            return text.split(separators, Qt::SkipEmptyParts);
        }
        if (u == ' ' || (u >= '\t' && u <= '\r') || u == '(' || u == ')' || u == ',') {
            if (start >= 0)
                out.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        out.append(text.mid(start, n - start));
    return out;
}

Matrix2x3 ParseSVGTransform(const QString& text)
{
    Matrix2x3 m;
    if (text.isEmpty())
        return m;
    const QStringList tokens = SplitSvgTransform(text);
    QVector<float> t;
    int at = 0;
    while (at < tokens.size()) {
        const QString& kind = tokens[at];
        const int n = CountNumbers(tokens, at, t);
        Matrix2x3 entry;
        int taken = 0;
        if (kind == QLatin1String("translate")) {
            if (n > 0) {
                // A missing second number means no vertical shift here, while scale below repeats
                // its first number for y.
                entry = Matrix2x3::FromTranslation(Point2(t[0], n >= 2 ? t[1] : 0.0f));
                taken = std::min(n, 2);
            }
        } else if (kind == QLatin1String("scale")) {
            if (n > 0) {
                entry = Matrix2x3(t[0], 0.0f, 0.0f, n >= 2 ? t[1] : t[0], 0.0f, 0.0f);
                taken = std::min(n, 2);
            }
        } else if (kind == QLatin1String("rotate")) {
            if (n > 0) {
                entry = Rotation(t[0]);
                taken = 1;
                if (n >= 3) {
                    const Point2 c(t[1], t[2]);
                    // Moves the centre to the origin, rotates, and moves it back. With rotate(90
                    // 10 0) the point (10, 0) goes to (0, 0), stays there, and returns to (10, 0).
                    entry = Matrix2x3::FromTranslation(-c).Multiply(entry).Multiply(Matrix2x3::FromTranslation(c));
                    taken = 3;
                }
            }
        } else if (kind == QLatin1String("skewX") || kind == QLatin1String("skewY")) {
            if (n > 0) {
                const float k = float(std::tan(double(t[0]) * 3.14159265358979323846 / 180.0));
                // x' = x + tan(a) y for skewX; y' = y + tan(a) x for skewY.
                entry = kind == QLatin1String("skewX") ? Matrix2x3(1.0f, 0.0f, k, 1.0f, 0.0f, 0.0f)
                                                       : Matrix2x3(1.0f, k, 0.0f, 1.0f, 0.0f, 0.0f);
                taken = 1;
            }
        } else if (kind == QLatin1String("matrix")) {
            if (n >= 6) {
                entry = Matrix2x3(t[0], t[1], t[2], t[3], t[4], t[5]);
                taken = 6;
            }
        } else {
            qDebug().noquote() << "Unknown transform type:" << kind;
            break;
        }
        // For "translate(10 0) scale(2)" the point (1, 0) is scaled to (2, 0) first and then
        // shifted to (12, 0). An entry with too few numbers leaves the matrix alone.
        if (taken > 0)
            m = entry.Multiply(m); // the new entry acts before the ones read so far
        // Steps over the keyword and the numbers it used. A number left over, as the 5 in
        // "rotate(30 5)", is then read as a keyword, matches none and ends the loop.
        at += 1 + taken;
    }
    return m;
}
