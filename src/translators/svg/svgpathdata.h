#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "document/pathprim.h"
#include "document/pathvertex.h"
#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "foundation/vec2d.h"

class PathShape;

// One token of path data or of a points list: a command letter, or a number.
struct SvgToken {
    QChar letter;        // null for a number
    float value = 0.0f;  // a number that does not convert counts as 0
    bool IsLetter() const { return !letter.isNull(); }
};

// Splits path data or a points list into letters and numbers: "M10-5.5.5e-2,3"
// gives M, 10, -5.5, .5e-2 and 3. Other characters end the pending number and
// are passed over.
void TokenizeSvgNumbers(const QString& text, QStringList& out);
// The same split with the numbers converted; in path data an arc's two flags
// are one character each, so "a5 5 0 1010 0" gives 5, 5, 0, 1, 0, 10, 0.
void TokenizeSvgPathData(const QString& text, QVector<SvgToken>& out);
// The same split of the text in UTF-8 (as the element tree keeps attribute
// values), giving the same tokens as its UTF-16 form. They are written to
// room[0, count), count returned: the room grows to the text's length and
// is never shrunk, so that one room serves every path of a file. ASCII,
// nearly every file, is split in one pass over the bytes.
int TokenizeSvgPathData(const QByteArray& utf8, std::vector<SvgToken>& room);
// The number text[start, start + length) as Qt's C-locale reader gives it
// (QStringRef::toFloat), false in `ok` where that reader fails.
float SvgNumberToFloat(const QString& text, int start, int length, bool& ok);

// The lists of a path being read, taken for editing once. Appending through
// the path's own calls made each list private and forgot its digest again
// at every vertex, which cost as much as the segment itself. Nothing else
// may edit or copy the path's lists while they are held here.
class SvgPathLists
{
public:
    SvgPathLists() = default;
    explicit SvgPathLists(PathShape& path) { Hold(path); }
    void Hold(PathShape& path);

    QVector<PathVertex>& Verts() { return *verts_; }
    QVector<PathPrim>& Prims() { return *prims_; }

private:
    QVector<PathVertex>* verts_ = nullptr;
    QVector<PathPrim>* prims_ = nullptr;
};

// Segments appended to a path in document coordinates: each point is mapped
// by the matrix and a segment starts at the path's last vertex.
void AppendSvgLine(const Point2& p, const Matrix2x3& matrix, SvgPathLists& path);
void AppendSvgCubic(const Point2& c1, const Point2& c2, const Point2& end, const Matrix2x3& matrix,
                    SvgPathLists& path);
// The elliptical arc from p0 to p1 (SVG's endpoint form) as cubic Beziers;
// radii too small for the chord are enlarged and written back.
void AppendSvgArc(const Point2& p0, const Point2& p1, Point2& radii, float rotationDegrees, float largeArc,
                  float sweep, const Matrix2x3& matrix, SvgPathLists& path);
void AppendSvgArc(const Point2& p0, const Point2& p1, Point2& radii, float rotationDegrees, float largeArc,
                  float sweep, const Matrix2x3& matrix, PathShape& path);
// The signed angle from u to v in radians.
double SvgVectorAngle(const Vec2d& u, const Vec2d& v);
