#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"
#include "geometry/pathtree.h"

class PathShape;
class QDomDocument;
class QDomElement;
class Shape;

// Hands parts to an outside nesting tool and brings them back in place: the
// parts' outlines go to "KestreluxNest.svg" in the Downloads folder, each
// with a number of its own as its id; the file's path goes on the clipboard
// and the tool's page (when one is set) opens in the browser; after the user
// has nested and saved there, the returned SVG is read for where each
// numbered outline went, and the shapes move there in one undo step.
class ShapeNester {
public:
    ShapeNester();
    ~ShapeNester();
    ShapeNester(const ShapeNester&) = delete;
    ShapeNester& operator=(const ShapeNester&) = delete;

    // The whole hand-off. True when an undo step was pushed.
    bool NestShapes(const QVector<Shape*>& shapes);
    // Converts one shape into one part per connected outline.
    void AddPart(Shape* shape);
    // Collects the transform of every numbered path below the element.
    void ReadNestedSvg(const QDomElement& element, const Matrix2x3& matrix);
    // The new transforms of the shapes under one outline: the outline's
    // shape and, with the same move, every part inside it.
    void ApplyNestTransform(const PathTreeNode* node, const Matrix2x3& t, QVector<Shape*>& shapes,
                            QVector<Matrix2x3>& transforms);

    // The returned file comes from outside: read at most MaxReturnedBytes,
    // refuse a document type with entities and element nesting deeper than
    // MaxElementDepth, and parse it. False with the reason otherwise.
    static bool ReadReturnedFile(const QString& path, QByteArray& bytes, QString& reason);
    static bool ParseReturnedSvg(const QByteArray& bytes, QDomDocument& document, QString& reason);
    static constexpr qint64 MaxReturnedBytes = qint64(64) << 20;
    static constexpr int MaxElementDepth = 256;

    // Where the hand-off file goes: the Downloads folder (created when
    // missing) + "/KestreluxNest.svg"; empty when there is none.
    static QString HandOffPath();

    float tolerance = 0.2f;
    float spacing = 1.0f;
    QHash<Shape*, PathShape*> partOfShape;
    QHash<PathShape*, Shape*> shapeOfPart;
    std::vector<std::unique_ptr<PathShape>> parts;
    QVector<PathShape*> outlines;
    PathTree tree;
    QMap<int, Matrix2x3> nestTransforms;
    Matrix2x3 flip;
    Matrix2x3 flipInverse;
    // The nesting tool's page; empty: the browser step is skipped and any
    // program that reads and writes SVG can do the nesting.
    QUrl toolUrl;
    // The number each written outline carries as its id.
    QHash<int, PathShape*> outlineOfNumber;

private:
    bool WriteHandOff(const QString& path, QString& reason);
    void ReadElement(const QDomElement& element, const Matrix2x3& matrix, int depth);
};
