#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QSet>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/pathprim.h"
#include "document/pooledlist.h"
#include "foundation/point2.h"
#include "geometry/linerecords.h"
#include "translators/dxf/dxfnumbers.h"
#include "translators/dxf/nurbscurve.h"
#include "translators/translator.h"

class GroupShape;
class PathShape;
class QIODevice;
class QTextCodec;
class QTextStream;
class QVariant;
class Shape;
struct LayerEntry;

// One entry of a drawing's layer table; the writer keeps one per exported
// layer in the same form.
struct DxfLayer {
    QString handle;
    QString name;
    QColor color;           // invalid for a colour number of 256 or more
    qint32 colorIndex = 0;  // made positive
    quint32 trueColor = 0;  // 0x00RRGGBB
    qint32 flags = 0;
    bool visible = true;    // false for a negative colour number
    bool hasTrueColor = false;
};

struct DxfTextStyle {
    QString name;
    float fixedHeight = 0.0f;
    float widthFactor = 1.0f;
    QString fontFile;
    QString fontFamily;
};

// A dash pattern: positive a dash, negative a gap, zero a dot.
struct DxfLineType {
    QString name;
    float patternLength = 0.0f;
    QVector<float> elements;
};

// One vertex of a POLYLINE while it is read, and of a chain the writer
// builds: position in millimetres, bulge and polyface face numbers.
struct DxfPolylineVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
    qint32 vertexFlags = 0;
    qint32 presentMask = 0;
    qint32 faceMask = 0;
    qint32 faceCount = 0;
    qint32 face[4] = {0, 0, 0, 0};
};

// A block definition: its shapes, with its base point at the origin.
struct DxfBlock {
    QByteArray name;
    std::unique_ptr<GroupShape> group;
    // Blocks that INSERTs inside this one name and that are not copied in yet.
    QSet<QByteArray> references;
    // Shapes a copy of the block makes (copied-in blocks included), and the
    // depth of its nesting.
    qint64 leaves = 0;
    int depth = 1;
    DxfBlock();
    ~DxfBlock();
};

// An INSERT met inside a block definition, waiting for its block.
struct DxfInsertRef {
    QByteArray name;
    Shape* placeholder = nullptr;  // an empty path at the insert's place in the parent
    GroupShape* parent = nullptr;
    DxfBlock* parentBlock = nullptr;
    float x = 0.0f, y = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float rotation = 0.0f;  // degrees
};

// The "AutoCAD DXF" format's translator. Reads ASCII DXF of any release
// (LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE, POLYLINE with bulges and
// polyface meshes, splines, blocks and their inserts) at its true size, each shape on the layer of its colour;
// writes release 12 files of circles and polylines.
class DXFTranslator : public Translator
{
public:
    DXFTranslator();
    ~DXFTranslator() override;

    QString GetName() const override { return QStringLiteral("AutoCAD DXF"); }
    // The drawing's shapes as a new group, or null: for a file without an
    // ENTITIES section (a binary DXF among them), for one without shapes,
    // and for one past the reader's caps, which is reported in a box naming
    // the file and the reason (in the log when quiet).
    Shape* Import(const char* data, qint64 size) override;
    // The same, holding the file's bytes only while the entities are read:
    // the joining of open paths that follows has the memory to itself.
    Shape* ImportBytes(QByteArray bytes) override;
    // Writes the shapes as a release 12 file; false for an empty list
    // (nothing written) and when the device reported a write error.
    bool Export(const QVector<Shape*>& shapes, QIODevice* device) override;

    // Millimetres per drawing unit for a "DXFUnits" value.
    void SetUnitScale(int preferenceValue);

    // ---- the state the readers share --------------------------------------
    // The text an XRECORD holds by its handle, and the XRECORD of an MTEXT's
    // extension dictionary by the dictionary's handle.
    QMap<QString, QString> xrecordText;
    QMap<QString, QString> mtextRecordOfDictionary;
    bool autoDetectUnits = true;
    double unitScale = 1.0;
    bool skipInvisible = true;
    float exportScaleX = 1.0f;
    float exportScaleY = 1.0f;
    float exportOffsetX = 0.0f;
    float exportOffsetY = 0.0f;
    GroupShape* targetGroup = nullptr;
    bool inBlock = false;
    std::unique_ptr<DxfBlock> currentBlock;
    double blockBaseX = 0.0, blockBaseY = 0.0;
    std::map<QByteArray, std::unique_ptr<DxfBlock>> blocks;
    QMap<QByteArray, QVector<DxfInsertRef>> pendingInserts;
    QColor entityColor;
    DxfLayer entityLayer;
    bool entityVisible = true;
    // The entity lies in paper space (code 67 = 1), or on a frozen or
    // switched-off layer: only model space is drawn.
    bool entityPaperSpace = false;
    bool entityOnHiddenLayer = false;
    qint32 nextHandle = 0x90;
    QMap<QString, DxfLayer> layers;
    QMap<QString, DxfTextStyle> textStyles;
    QMap<QString, DxfLineType> lineTypes;
    double extMinX = 0.0, extMinY = 0.0;
    double extMaxX = 0.0, extMaxY = 0.0;
    QMap<LayerEntry*, DxfLayer> exportLayers;
    qint32 nextShapeId = 0;

    // Reports go to the log instead of boxes (tests, fuzzing).
    bool quiet = false;
    // Replaces the join's progress dialog (tests): answering false cancels.
    std::function<bool(int value)> joinProgressSeam;
    // The user cancelled the joining of open paths ("DXFAutoClose").
    bool joinCancelled = false;
    // Cap on the shapes one import makes, counted as they are made.
    qint64 maxShapes = 1000000;
    // Cap on the dashes one dashed LINE makes; past it the line is solid.
    static constexpr qint64 kMaxDashes = 100000;
    // Cap on blocks inserted inside blocks inside blocks.
    static constexpr int kMaxBlockDepth = 64;
    // What one import left out or changed, told to the user at its end.
    int solidDashedLines = 0;
    int droppedFaceEdges = 0;
    int brokenEntities = 0;
    int unreadableSplines = 0;
    int textsWithoutCapHeight = 0;
    int paperSpaceEntities = 0;
    int hiddenLayerEntities = 0;
    int invisibleEntities = 0;
    int zeroLengthLines = 0;
    int splinesWithoutCurve = 0;
    // Entities of the drawing the reader does not draw, by their type name.
    QMap<QByteArray, int> unsupportedEntities;
    // The lines of the report, one for each kind of thing left out; empty
    // when the import left nothing out.
    QStringList ImportReport() const;
    // "$ACADVER" and "$DWGCODEPAGE" of the header: releases before 2007
    // store text in the drawing's code page, later ones in UTF-8.
    QByteArray acadVersion;
    QByteArray codePage;

    // A text value as the drawing stores it: by the code page before
    // release 2007 (UTF-8 when that is unknown and the bytes are valid
    // UTF-8), "\U+XXXX" read as that character in every release.
    QString DecodeText(const QByteArray& value) const;

    // ---- reading the group structure --------------------------------------
    bool ReadTextLine(QByteArray& out);
    // The next line as offsets into the data, without its line break; false
    // at the end of the data (an unterminated last line is not read).
    bool NextLine(qint64& begin, qint64& end);
    // A group code: a base-10 int between optional blanks.
    bool ParseCode(qint64 begin, qint64 end, int& code) const;
    // One pair: false when the code does not convert or no value line is left.
    bool ReadPair(int& code, QByteArray& value);
    // The same, with the value as offsets into the data, blanks trimmed.
    bool ReadPairAt(int& code, qint64& begin, qint64& end);
    // The next code without consuming it; false at the end of the data or
    // when it does not convert. A code 0 ends every entity reader.
    bool PeekCode(int& code);
    // The code line at the position, read and passed (false as ParseCode).
    bool ReadCodeLine(int& code);
    // One pair of the entity being read, its value as offsets into the data
    // (blanks trimmed): what PeekCode and then ReadPairAt give, while the
    // code is not 0. False at a code 0 (left to be read, as PeekCode leaves
    // it), at a code that does not convert and when no value line is left.
    bool ReadEntityPairAt(int& code, qint64& begin, qint64& end);
    // The value from begin to end copied into `value`, keeping its storage.
    // The next line as a value: its bounds with the blanks around it trimmed.
    bool ReadValueLine(qint64& begin, qint64& end);
    void CopyValue(qint64 begin, qint64 end, QByteArray& value) const;
    bool FindSection(const char* name);
    // Walks on over pairs whose code is a plain number other than 0, to
    // the start of the first pair the section search must read.
    void SkipPairsOtherThanCodeZero();
    // Places the reader after a section's name: where an earlier search
    // met it, or found on from where the searches stopped.
    bool GoToSection(const char* name);
    // The section search from `from` done on the bytes of the section
    // heads rather than by walking every pair before them: it remembers
    // the heads it passes as the walk does and answers 1 with the position
    // after the section's name line in `head`, or 0 when the walk would not
    // find it; -1 when the bytes leave that in doubt (a head whose next line
    // is no code, a line "SECTION" the walk would read as a code) and only
    // the walk can tell.
    int FindSectionAhead(const char* name, qint64 from, qint64& head);
    // GoToSection by that search, from where it or the walks stopped; by
    // the walk once the bytes were in doubt.
    bool GoToSectionAhead(const char* name);

private:
    void ReadHeader();
    void ReadTables();
    void ReadLayer();
    void ReadTextStyle();
    void ReadLineType();
    void ReadEntities(bool inBlocksSection);
    void ApplyCommonProperty(int code, const QByteArray& value);
    // The codes ApplyCommonProperty reads (layer, colour, visibility, paper
    // space): the values of all others need not be copied out for it.
    static bool IsCommonPropertyCode(int code) { return code == 8 || code == 62 || code == 60 || code == 67; }
    // ApplyCommonProperty on the value at [begin, end) of the file, copied
    // into scratch only for the codes it reads.
    void ApplyCommonPropertyAt(int code, qint64 begin, qint64 end, QByteArray& scratch);

    // ---- entities (dxftranslator_entities.cpp) -------------------------------
    void ReadLineEntity();
    void ReadCircle();
    void ReadArc();
    void ReadEllipse();
    void ReadLwPolyline();
    void ReadPolyline();
    void ReadDimension();
    void ReadSpline();  // dxftranslator_splines.cpp
    // ---- text (dxftranslator_text.cpp) ---------------------------------------
    void ReadText();
    void ReadAttrib();
    void ReadMText();
    void ReadObjects();
    void ReadDictionary();
    // TEXT and ATTRIB share one reader; they differ in their justification codes.
    void ReadSingleLineText(bool attrib);
    // Reads pairs up to the first code 10 into the common properties; false
    // when the entity ends first (it then has no position and makes nothing).
    bool ReadPrologue();
    // Skips the rest of an entity whose values went bad.
    void SkipEntity();
    // Whether the entity just read stays out of the drawing (paper space, a
    // hidden layer, invisible), counted in the report when it does.
    bool LeftOut();
    // Reads an entity the reader does not draw, counted by its type.
    void SkipUnsupported(const QByteArray& type);
    // Bookkeeping of every shape made: export number, colour map, target.
    void AddShape(Shape* shape);
    bool CountShape(qint64 count = 1);
    void Refuse(const QString& reason);

    // ---- blocks (dxftranslator_blocks.cpp) -----------------------------------
    void ReadBlockStart();
    void ReadBlockEnd();
    void ReadInsert();
    void CountCopiesBeforeMaking();
    // One copy of an insert: placed now, or waiting for its block inside a
    // definition. False when nothing more of the insert should be made.
    bool PlaceInsert(DxfInsertRef& ref);
    void ResolveBlockReferences();
    // Drops the placeholders still waiting (a definition left open).
    void DropPendingInserts();
    // Places a copy of a block's group by an insert's scale, turn and point.
    static void PlaceCopy(Shape& copy, float x, float y, float scaleX, float scaleY, float rotation);
    static void AppendBulgeArc(const Point2& p, const Point2& q, double bulge, bool mirrored, PathShape& path);
    static void AppendBeziers(const QVector<Point2>& points, PathShape& path);
    static void CloseAtStart(PathShape& path);
    void AutoCloseShapes(GroupShape* root, float tolerance);

    double X(double x) const { return unitScale * (x - extMinX); }
    double Y(double y) const { return unitScale * (y - extMinY); }

    // ---- writing (dxftranslator_export.cpp) ---------------------------------
    bool WriteHeader(QIODevice* device);
    bool WriteTables(const QVector<Shape*>& shapes, QIODevice* device);
    bool WriteEntities(const QVector<Shape*>& shapes, QIODevice* device);
    void CollectLayers(Shape* shape);
    bool WriteShape(Shape* shape, QTextStream& out);
    void BuildArcPolylines(Shape* shape, const DxfLayer& layer, QTextStream& out);
    void WritePolyline(QVector<DxfPolylineVertex> chain, bool closed, const DxfLayer& layer, QTextStream& out);
    void WriteHandle(QTextStream& out);
    // How far the chords written for curves may stray from them, in mm.
    static double ExportTolerance();
    // Millimetres to drawing units, in single precision like the document's
    // numbers, so that 25.4 mm is 1 inch exactly.
    double Out(double mm) const { return double(float(mm) / float(unitScale)); }
    double OutX(double x) const { return Out(x * exportScaleX + exportOffsetX); }
    double OutY(double y) const { return Out(y * exportScaleY + exportOffsetY); }

    QByteArray codeLine;
    QTextCodec* textCodec = nullptr;  // null: UTF-8
    const char* data = nullptr;
    qint64 size = 0;
    // The file's bytes when ImportBytes was handed them; `data` points here.
    QByteArray ownedBytes;
    // The one prim list of a plain LINE (a line from node 0 to node 1),
    // shared copy-on-write by every such line read: a drawing of lines has
    // hundreds of thousands of them until the join pass.
    PooledList<PathPrim> plainLinePrims{PathPrim{PathPrim::LineType, 0, 1}};
    // While the drawing's own entities are read for a join of open paths:
    // its plain LINEs are kept here as their two points, numbered and
    // counted under their colour like shapes, and made as paths only where
    // the join leaves them as they were; `place` is the children the
    // drawing's group held when the line was read. Their colour groups wait
    // beside them until the layers are given out.
    LineRecords plainLines;
    std::vector<qint32> plainLineColors;
    GroupShape* plainLineGroup = nullptr;
    qint64 position = 0;
    qint64 shapesMade = 0;
    qint64 placeholdersMade = 0;
    bool refused = false;
    QString refusal;
    // Where each section met so far begins, and how far the searches for
    // sections have read.
    QMap<QByteArray, qint64> sectionStarts;
    qint64 walked = 0;
    // How far the search on the section heads' bytes has looked, and
    // whether it met bytes only the walk can read.
    qint64 aheadScanned = 0;
    bool aheadInDoubt = false;
    // The code line PeekCode read last: where it starts, its code and
    // where its value line starts, so that ReadPair does not read it again.
    qint64 peekedAt = -1;
    int peekedCode = 0;
    qint64 peekedNext = 0;
    // Definitions replaced by a later one of the same name: kept until the
    // end, since inserts waiting inside them point at their groups.
    std::vector<std::unique_ptr<DxfBlock>> replacedBlocks;
    // The curve each SPLINE is read into and converted in, reset for each:
    // its lists keep their memory from one spline to the next.
    NurbsCurve splineCurve;
    // The subdivision work the splines of one import may still take (in
    // NurbsCurve's units): a file of many curves that never settle would
    // otherwise take each its whole budget, for hours. Past it a spline is
    // made of its spans' ends alone.
    static constexpr std::int64_t kSplineSubdivisionBudget = std::int64_t(1) << 23;
    std::int64_t splineSubdivisionLeft = kSplineSubdivisionBudget;
    // The layer table's entry (or its end) for the bytes of an entity's
    // layer value: every entity names its layer, most drawings use a few,
    // and each look-up by name converted the bytes to text first. Emptied
    // whenever the table changes; a drawing of very many layer names keeps
    // only the first of them here.
    QHash<QByteArray, QMap<QString, DxfLayer>::const_iterator> layerByValue;
    static constexpr int kMaxRememberedLayerValues = 256;
};

// One group pair as the writer puts it: two spaces, the code, a line feed,
// the value, a line feed. Strings, doubles, floats and ints; any other kind
// writes an empty value line and logs "Invalid DXF property type".
void WriteDxfGroup(QTextStream& out, int code, const QVariant& value);

Translator* CreateDXFTranslator();
