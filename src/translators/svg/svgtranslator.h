#pragma once

#include <QColor>
#include <QHash>
#include <QVector>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"
#include "translators/svg/svgelementtree.h"
#include "translators/svg/svgpathdata.h"
#include "translators/svg/svgreferencegraph.h"
#include "translators/svg/svgstyledeclarations.h"
#include "translators/translator.h"

class BitmapShape;
class EllipseShape;
class GroupShape;
class PathShape;
class QXmlStreamWriter;
class RectShape;
class TextShape;
struct PathTreeNode;

// The style handed down a text element's tree: copied for every child, so
// that a tspan does not change its siblings.
struct SvgTextStyle {
    float size = 10.0f;
    float letterSpacing = 0.0f;
    QColor colour;
    QString family;
    Matrix2x3 world;
    bool bold = false;
    bool italic = false;
    qint32 verticalAlign = 2;    // 0 top, 1 middle, 2 bottom
    qint32 horizontalAlign = 0;  // 0 left, 1 middle, 2 right
};

// A viewBox and how it is fitted into a viewport (preserveAspectRatio).
struct SvgViewBox {
    bool valid = false;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool none = false;   // stretch each axis on its own
    bool slice = false;  // cover the viewport instead of fitting into it
    int alignX = 1;      // 0 min, 1 mid, 2 max
    int alignY = 1;
};

// A shape kept under an id for use elements, clip paths and the like; owned
// by the translator.
struct SvgDefinition {
    Matrix2x3 matrix;
    Shape* shape = nullptr;
    bool hasColor = false;
    QColor color;
    SvgViewBox viewBox;  // of a symbol: fitted into the using element's size
};

// The "SVG" format's translator: reads SVG 1.1 geometry, nesting,
// transforms, definitions with reuse, a simple colour cascade and embedded
// images into a group of shapes in millimetres, y up, each on the layer of
// its colour.
class SVGTranslator : public Translator
{
public:
    SVGTranslator();
    ~SVGTranslator() override;

    QString GetName() const override { return QStringLiteral("SVG"); }
    // The file's shapes as a new group, or null: for a file without shapes,
    // and for one that is malformed or past the reader's caps, which is
    // reported in a box naming the file and the reason (in the log when
    // quiet).
    Shape* Import(const char* data, qint64 size) override;
    // Lets the file's bytes go once the element tree holds what it needs.
    Shape* ImportBytes(QByteArray bytes) override;
    // Writes the shapes as one SVG document in millimetres; false for an
    // empty list (nothing written) and when the device reported an error.
    bool Export(const QVector<Shape*>& shapes, QIODevice* device) override;
    bool WriteDocument(const QVector<Shape*>& shapes, QXmlStreamWriter& writer);

    // ---- lengths (unit codes: 0 none, 1 mm, 2 cm, 3 in, 4 px, 5 pt, 6 pc, 7 %,
    // 8 em, 9 ex)
    static bool ParseLength(const QString& text, float& value, int& unit);
    float PositionToMm(float value, int unit) const;
    // Millimetres per unit for the width and height of the outermost viewport.
    float ViewportFactor(float value, int unit) const;
    // A length attribute in user units of the current viewport; `axis` 0
    // for x, 1 for y, 2 for other lengths (percentages). em and ex are the
    // font size of `element` (inherited) and half of it. False when the text
    // is empty or not a length; `value` is then left alone.
    bool LengthToUser(const QString& text, int axis, float& value, int element = -1) const;
    // The font size of an element in user units: its own font-size (or
    // font shorthand), relative sizes taken of the parent's, else the
    // parent's; 16 px at the top.
    float FontSizeUser(int element) const;

    // ---- colours and styles -------------------------------------------------
    bool ResolveColor(int element, QColor& color, bool& noPaint) const;
    bool ParseStrokeAttribute(const QString& text, QColor& color, int element = -1) const;
    bool ParseFillAttribute(const QString& text, QColor& color, int element = -1) const;
    bool ParseStyleColor(const QString& text, QColor& color, bool& noPaint, int element = -1) const;
    QString GetClassStyle(int element) const;
    void ReadStyleSheet(int element);
    // A colour text: "#rgb", "#rrggbb", "rgb(...)", a keyword, or
    // "currentColor" (the nearest "color" up from the element, else black).
    bool ParseColor(const QString& text, QColor& color, int element = -1) const;

    float mmPerPoint;
    float mmPerUserUnit;
    bool writeShapeIds = false;
    bool separateFilledShapes = false;
    bool quiet = false;
    QMap<QString, QString> classStyles;
    QMap<QString, SvgDefinition> definitions;
    Matrix2x3 viewportMatrix;
    bool readingDefinitions = false;
    qint32 nextExportNumber = 0;

    // Caps against hostile files: the element tree's, the number of shapes
    // a file may make (copies made by use elements included, counted before
    // any is made), and the pixels of one embedded picture (read from its
    // header before it is decoded; reading one costs about five bytes a pixel
    // at its peak, so a 24-megapixel photo fits and a picture at the budget
    // stays near 160 MB).
    SvgElementTree::Limits limits;
    qint64 maxShapes = 1000000;
    qint64 maxPicturePixels = 32ll * 1000 * 1000;

    // The page the outermost width and height describe, in millimetres; 0
    // for a side the file does not give in absolute units.
    float pageWidthMm = 0.0f;
    float pageHeightMm = 0.0f;

    // What one import left out, told to the user once at its end (in the
    // log when quiet): text runs whose size, spacing or place no drawing
    // has (a size not above 0, NaN, 1e30), elements hidden by
    // display or visibility, and use elements that refer to an element
    // holding them.
    int skippedTextElements = 0;
    int cutTextElements = 0;   // longer than a text holds, cut there
    int skippedHiddenElements = 0;
    int skippedCircularUses = 0;
    int skippedEntityReferences = 0; // never resolved: entities outside the file are not read
    // The lines of that report; empty when nothing was left out.
    QStringList ImportReport() const;

private:
    // Import's work; `owner`, when given, holds `data` and is emptied once
    // the element tree is read.
    Shape* Read(const char* data, qint64 size, QByteArray* owner);
    // ---- writing (svgtranslator_export.cpp) ---------------------------------
    // Sorts one shape: groups and virtual arrays are walked, shapes on Fill
    // layers become world-space outlines of the fill list, the rest go to
    // the direct list. Array copies made here are kept in `ownedCopies`.
    void CollectShape(Shape* shape, std::vector<std::unique_ptr<PathShape>>& fillList,
                      QVector<Shape*>& directList, std::vector<std::unique_ptr<Shape>>& ownedCopies);
    void WriteShape(QXmlStreamWriter& writer, Shape* shape);
    void WriteEllipse(QXmlStreamWriter& writer, EllipseShape* shape);
    void WriteRect(QXmlStreamWriter& writer, RectShape* shape);
    void WritePath(QXmlStreamWriter& writer, Shape* shape);
    void WriteImage(QXmlStreamWriter& writer, BitmapShape* shape);
    void WriteTransform(QXmlStreamWriter& writer, Shape* shape);
    void WriteStyle(QXmlStreamWriter& writer, Shape* shape);
    void WriteId(QXmlStreamWriter& writer, const Shape* shape);
    // Appends the fill-list path of every node below `node` (each child
    // before that child's children) to `outline`; a path already taken is
    // never appended twice.
    static void AppendDescendantPaths(PathShape* outline, const PathTreeNode* node,
                                      const QHash<PathShape*, PathShape*>& pieceMap,
                                      QSet<PathShape*>& taken);

    const SvgElement& El(int element) const { return tree.At(element); }
    QString Attr(int element, const char* name) const { return El(element).Attribute(QLatin1String(name)); }
    Matrix2x3 OwnTransform(int element) const;

    // Document frame.
    void ReadViewport(int element, Matrix2x3& matrix, bool outermost, SvgViewBox* viewBoxOut = nullptr);
    void ReadDefinitions(int element, const QColor& color);
    void ReadChildren(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadElement(int child, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadNestedSvg(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadSymbol(int element, const QColor& color);
    void ReadGroup(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void StoreDefinition(int element, Shape* shape, const Matrix2x3& matrix);
    // Registers a shape that the reader keeps under its element's colour.
    // While definitions are read, only a colour of the element's own
    // (found on it or above it) is registered: the others take the colour of
    // the element that uses them.
    void Register(Shape* shape, const QColor& color, bool found);
    void Attach(int element, Shape* shape, GroupShape* parent);
    // The definition of an id: a stored one, or the element of that id read
    // now; null for none, for a reference cycle and past the nesting cap.
    const SvgDefinition* ResolveDefinition(const QString& id);
    // Counts shapes made; past the cap the file is refused.
    bool Budget(qint64 shapes);
    void Refuse(const QString& reason);

    // Text (svgtranslator_text.cpp): each run of character data of a text
    // element and its tspans becomes one text shape; the pen moves along
    // the baseline by each run's width.
    void ReadText(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadTextNode(int node, Point2& pen, SvgTextStyle style, GroupShape* parent);
    // A text property set on the element itself: its style attribute (the
    // font shorthand included), its class rules, then its attribute; empty
    // when it sets none or says "inherit".
    QString OwnTextProperty(int element, QLatin1String name) const;
    // The same property inherited: the nearest element that sets it.
    QString TextProperty(int element, QLatin1String name) const;
    // The element's font, spacing and anchor into `style`.
    void ResolveTextStyle(int element, SvgTextStyle& style) const;
    // Reads an element's x and y (absolute; a new chunk) and dx and dy.
    void MoveTextPen(int element, Point2& pen, const SvgTextStyle& style);
    // Places the runs of the current chunk by its anchor and forgets them.
    void FinishTextChunk();
    void PlaceTextRun(TextShape* shape, const Point2& pen, const Matrix2x3& world) const;

    // The runs of the text chunk being read: an anchor places them together
    // by their advance once the chunk ends.
    struct TextRun {
        TextShape* shape = nullptr;
        Point2 pen;
        Matrix2x3 world;
    };
    QVector<TextRun> textChunk;
    float textChunkStart = 0.0f;
    float textChunkEnd = 0.0f;
    int textChunkAnchor = 0;

    // Geometry elements.
    bool OpenElement(int element, const Matrix2x3& matrix, QColor& color, Matrix2x3& world, bool& found) const;
    void ReadPath(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadPolyline(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color, bool closed);
    void ReadCircle(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadEllipse(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadRect(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void ReadLine(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    bool FinishPath(PathShape* path, const QColor& color, bool found);

    // Images, use and clip paths.
    void ReadImage(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void PlaceBitmap(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color,
                     std::unique_ptr<BitmapShape> bitmap);
    void ReadUse(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color);
    void StoreClipPath(int element);
    QString CurrentColorOf(int element) const;

    // display and visibility: the element's own value of a property (its
    // style attribute, then the style sheet's classes, then the attribute);
    // empty when it sets none.
    QString OwnProperty(int element, QLatin1String name) const;
    // False for an element that display takes out with its subtree.
    bool IsDisplayed(int element) const;
    // Whether an element is hidden by visibility, from its own value or the
    // one it inherits.
    bool IsHidden(int element, bool inherited) const;

    SvgElementTree tree;
    SvgReferenceGraph references;
    // The tokens of the path data or points list being read, one room for
    // every path of an import (given back at its end).
    std::vector<SvgToken> pathTokens;
    QSet<int> circularUses;  // told once each
    // visibility handed down to the element being read.
    bool hiddenByAncestor = false;
    // The current viewport's size in user units, for percentages.
    float viewportWidth = 100.0f;
    float viewportHeight = 100.0f;
    QSet<QString> resolving;
    QSet<int> readStyleSheets;  // read ahead of the definitions
    // Style lookups, asked for several properties of every element: the
    // declarations of each style text split once, and the class rules of
    // each class attribute joined once, found by its bytes (forgotten when a style sheet
    // adds rules).
    mutable SvgStyleDeclarations declarations;
    mutable QHash<QByteArray, QString> classStyleTexts;
    // The last element asked for, whose display, visibility and colour are
    // asked for in a row; -1 for none.
    mutable int classStyleElement = -1;
    mutable QString classStyleOfElement;
    int walkDepth = 0;
    qint64 shapesMade = 0;
    bool refused = false;
    QString refusal;
};

Translator* CreateSVGTranslator();

// A number of the written document: six decimals, then trailing zeros and a
// trailing point removed ("12.5", "3", "0"); never in the user's locale. A
// value that is not finite is written 0.
QByteArray FormatSvgNumber(float value);

// The viewBox and preserveAspectRatio attribute texts; a viewBox whose width
// or height is not above zero is not valid (and logged).
SvgViewBox ParseSvgViewBox(const QString& viewBox, const QString& aspect);
// The matrix that fits the viewBox into the viewport (x, y, width, height).
Matrix2x3 SvgViewBoxMatrix(const SvgViewBox& box, float x, float y, float width, float height);
