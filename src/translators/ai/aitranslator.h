#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSet>
#include <QVector>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "translators/ai/pdffilters.h"
#include "translators/ai/pdfobject.h"
#include "translators/translator.h"

class BitmapShape;
class GroupShape;
class PathShape;
class QIODevice;
class QTextStream;

// The parameters of one image of a PDF page.
struct PdfImageInfo {
    qint32 width = 0;
    qint32 height = 0;
    qint32 bitsPerComponent = 0;
    qint32 predictor = 0;
    QByteArray colorSpace;
    QByteArray filter;
    qint32 k = 0;
    bool blackIs1 = false;
    bool invert = false;
    const PDFObject_Stream* lookup = nullptr;
    QByteArray lookupTable; // the colour table, from the stream or a string
    QByteArray indexedBase;

    bool IsDct() const { return filter == "DCTDecode" || filter == "DCT"; }
    bool IsCcittFax() const { return filter == "CCITTFaxDecode" || filter == "CCF"; }
};

// One token of content: a view into the bytes being read, valid while they
// are (operands keep copies).
struct ContentToken {
    const char* p = nullptr;
    int n = 0;
    QByteArray Bytes() const { return QByteArray(p, n); }
    bool Is(const char* s) const;
    char At(int i) const { return i < n ? p[i] : '\0'; }
};

// The path being built by the interpreter, kept between lines.
struct PathState {
    PathShape* currentPath = nullptr;
    Point2 currentPoint;
    int currentVertex = -1;
};

// Reads Illustrator files (PostScript bodies, compressed or not, and
// PDF-based ones with their private data), PDF pages and Illustrator EPS
// into shapes in millimetres, and writes Illustrator 5 files. The kind of
// file is told by its content. Hostile files are met with caps: nesting,
// decoded sizes, picture sizes and nested bodies are bounded, and a file
// past them is refused with a message naming it.
class AITranslator : public Translator
{
public:
    AITranslator();
    ~AITranslator() override;

    QString GetName() const override { return QStringLiteral("Illustrator"); }
    Shape* Import(const char* data, qint64 size) override;
    bool Export(const QVector<Shape*>& shapes, QIODevice* device) override;

    // ---- the PDF road (aitranslator.cpp) ----
    Shape* ImportPage(int pageIndex, bool privateOnly);
    Point2 MapPoint(float x, float y) const;

    // ---- objects (aitranslator_objects.cpp) ----
    bool ReadLine(QByteArray& line);
    bool ParseObjects();
    bool ReadIndirectObject(int number, int generation);
    std::unique_ptr<PDFObject> ParseObject();
    PDFObject* GetTypedEntry(const PDFObject_Dictionary* dictionary, const QByteArray& key, int tag) const;
    PDFObject* Resolve(PDFObject* object) const;
    PDFObject_Dictionary* FindDictionaryWithName(const QByteArray& key, const QByteArray& value) const;
    PDFObject_Dictionary* FindCatalog() const;
    int FindPage(PDFObject_Dictionary* node, int index, PDFObject_Dictionary*& page);
    bool HasIllustratorData() const;
    bool AppendStreamData(PDFObject* object, QByteArray& buffer) const;
    bool ParseObjectStream(PDFObject_Stream& stream);
    bool IsEncrypted() const;

    // ---- the interpreter (aitranslator_content.cpp) ----
    void RunContentStream(PDFObject_Dictionary* resources, const QByteArray& content, qint64 start);
    bool RunOperators(const QByteArray& line, PathState& state, PDFObject_Dictionary* resources);
    static void TokenizeContent(const char* line, int length, std::vector<ContentToken>& tokens);
    // One token of content: an operand is kept, an operator runs. False when
    // the body must end (a group error).
    bool RunToken(const ContentToken& token, PathState& state, PDFObject_Dictionary* resources);

    // ---- the PostScript road (aitranslator_postscript.cpp) ----
    Shape* ImportPostScript();
    bool ReadHeaderComments();
    Shape* ImportPrivateData(PDFObject_Dictionary* privateData);

    // ---- images (aitranslator_images.cpp) ----
    BitmapShape* ReadImageXObject(const PDFObject_Dictionary* dictionary, const QByteArray& data);
    qint64 ReadInlineImage(PDFObject_Dictionary* resources, const QByteArray& content, qint64 position);
    bool ReadImageDictionary(const PDFObject_Dictionary* dictionary, const QByteArray& data, PdfImageInfo& info);
    QImage DecodeImage(const PdfImageInfo& info, const QByteArray& samples);
    BitmapShape* MakeBitmapShape(QImage image);

    // ---- writing (aitranslator_export.cpp) ----
    bool WriteHeader(const QVector<Shape*>& shapes, QIODevice* device);
    bool WriteShape(Shape* shape, QTextStream& out);

    // Caps; the fuzz target lowers them. The decoded total of one file is
    // sized for an import the user waits for (see StreamLimits).
    StreamLimits streamLimits;
    qint64 maxDecodedTotal = 128ll * 1024 * 1024;
    int maxNesting = 64;
    int maxBodyDepth = 4;
    qint64 maxRasterPixels = qint64(1) << 28;
    qint64 maxObjects = 4000000;
    qint64 maxPathSegments = 50000000;
    // How deep in compressed or private bodies this translator reads (0 for
    // the file itself).
    int bodyDepth = 0;
    // What the reader has to say (why a file was not read, what it left
    // out) goes to the log instead of a box.
    bool quiet = false;

    // The last page chosen, for Ctrl+import of the next one.
    static int lastImportedPage;

    // ---- state of one import ----
    // Operands own their text: an operator may take them from lines read
    // before its own, whose buffers are gone by then.
    std::vector<std::string> operands;
    std::map<int, std::unique_ptr<PDFObject>> objects;
    QColor strokeColor = QColor(0, 0, 0);
    QColor fillColor = QColor(0, 0, 0);
    bool isPdf = false;
    bool isPostScript = false;
    bool rasterLines = false;
    bool skipToTextEnd = false;
    QByteArray rasterEndMarker;
    float formatVersion = 0.0f;
    bool isEps = false;
    const char* data = nullptr;
    quint64 position = 0;
    quint64 size = 0;
    Rect2 bounds;
    Point2 origin;
    float canvasScale = 1.0f;
    GroupShape* rootGroup = nullptr;
    GroupShape* currentGroup = nullptr;
    bool inLayer = false;
    bool inText = false;
    bool layerKept = false;
    QByteArray colorSpaceName = "DeviceRGB";
    int colorComponents = 3;
    int colorModel = 1;
    std::vector<Matrix2x3> matrixStack;
    Matrix2x3 currentMatrix;
    std::vector<PathShape*> pendingPaths; // owned until painted
    // Why the file was refused (shown once, naming the file); empty when not.
    QString refusal;
    // Why the first stream or body left out for its decoded size was left
    // out; the refusal when nothing else of the file imports.
    QString droppedStream;
    // What one import left out, told to the user at its end: text objects,
    // clipping paths (the clipped shapes come in whole), shadings, forms
    // that draw themselves.
    int textObjects = 0;
    int clippingPaths = 0;
    int shadings = 0;
    int selfDrawingForms = 0;
    // The lines of that report; empty when nothing was left out.
    QStringList ImportReport() const;

private:
    friend class AITranslatorTestAccess;
    void ResetImportState();
    // Import without the report.
    Shape* ImportContent(const char* data, qint64 size);
    void Refuse(const QString& reason);
    void ShowRefusal();
    void ReadMirror();
    bool ChoosePage(int count, int& page);

    // objects
    std::unique_ptr<PDFObject> ParseDictionaryOrStream();
    std::unique_ptr<PDFObject_Array> ParseArray();
    std::unique_ptr<PDFObject> ParseLiteralString();
    std::unique_ptr<PDFObject> ParseHexString();
    std::unique_ptr<PDFObject> ParseInteger();
    std::unique_ptr<PDFObject> ParseReal();
    std::unique_ptr<PDFObject> ParseReference();
    std::unique_ptr<PDFObject> ParseStream(std::unique_ptr<PDFObject_Dictionary> dictionary);
    QByteArray ReadName();
    void SkipWhite();
    char Peek(quint64 offset = 0) const { return position + offset < size ? data[position + offset] : '\0'; }
    bool AtEnd() const { return position >= size; }
    bool FileObject(int number, std::unique_ptr<PDFObject> object);

    // interpreter
    void ClosePath(PathShape* path, bool lowerCase, PathState& state);
    void Paint(const ContentToken& op, PathState& state);
    void DiscardPending(PathState& state);
    PathShape* StartSubpath(PathState& state);
    void SetColorSpace(const QByteArray& name, PDFObject_Dictionary* resources);
    QColor ColorFromOperands(bool& ok) const;
    void DoXObject(PDFObject_Dictionary* resources);
    float Operand(size_t i) const;
    int OperandInt(size_t i) const;
    void ReadRaster();
    bool RunOperator(const ContentToken& op, PathState& state, PDFObject_Dictionary* resources);
    void AddVertexTo(PathState& state, const Point2& p, int type);
    bool SegmentBudget();

    // postscript
    void SkipUntil(const char* prefix);
    Shape* ImportNested(const QByteArray& body);

    // export
    void WritePoint(QTextStream& out, const Matrix2x3& world, const Point2& p);

    int nesting = 0;
    int groupDepth = 0;
    int maxGroupDepth = 256;
    bool lineMode = false; // the PostScript road: tokens come line by line
    qint64 decodedTotal = 0;
    qint64 segments = 0;
    QSet<int> formsRunning;
    QSet<const PDFObject*> pageNodesSeen; // each page-tree node is walked once
    float mirrorX = 1.0f;
    float mirrorY = 1.0f;
    float workWidth = 0.0f;
    float workHeight = 0.0f;
    float autoClose = 0.0f;
    bool importHiddenLayers = false;
    bool beganProlog = false;
    bool beganSetup = false;
    float exportScaleX = 2.8346457f;
    float exportScaleY = 2.8346457f;
};

Translator* CreateAITranslator();
