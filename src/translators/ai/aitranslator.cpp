/*
 * Turns the bytes of an Illustrator, EPS or PDF file into a tree of shapes in millimetres. Import
 * wraps ImportContent, which resets the state, tells the kind of file by its first line and hands
 * PostScript to ImportPostScript, or parses the PDF objects and goes on to ImportPage. ImportPage
 * tries the embedded Illustrator data first, then runs the page's content through the operator
 * interpreter, which fills rootGroup by way of currentGroup. A cap that is passed on the way
 * leaves its reason in refusal, and the callers look there before they trust a result.
 */
#include "translators/ai/aitranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>

#include <cstring>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/numericentrydialog.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"

namespace {

// One point is 1/72 inch, so 72 points times this factor are 25.4 mm.
constexpr float kMmPerPoint = 0.35277778f;

} // namespace

int AITranslator::lastImportedPage = 0;

// The token is a view without a terminating zero, so the lengths are compared first and memcmp
// stays inside it. The match is on the whole token: "B" does not match "BT".
bool ContentToken::Is(const char* s) const
{
    const int len = int(std::strlen(s));
    return len == n && std::memcmp(p, s, size_t(n)) == 0;
}

AITranslator::AITranslator() = default;

// Paths not yet painted belong to the translator, and so does a rootGroup left over from an import
// that ended early. ImportPage sets rootGroup to null when it hands a group out, so a returned
// result is not freed here.
AITranslator::~AITranslator()
{
    for (PathShape* p : pendingPaths)
        delete p;
    delete rootGroup;
}

Translator* CreateAITranslator()
{
    return new AITranslator();
}

// Without preferences or application state the import runs unmirrored, with a work area of zero
// size and an auto-close distance of 0. The signs of 1 or -1 are multiplied straight into the
// coordinates by MapPoint.
void AITranslator::ReadMirror()
{
    const Preferences* prefs = CurrentPreferences();
    mirrorX = prefs && prefs->MirrorX ? -1.0f : 1.0f;
    mirrorY = prefs && prefs->MirrorY ? -1.0f : 1.0f;
    const AppState* app = AppState::Current();
    workWidth = app ? app->workArea.width : 0.0f;
    workHeight = app ? app->workArea.height : 0.0f;
    autoClose = prefs ? prefs->DXFAutoClose : 0.0f;
    importHiddenLayers = prefs && prefs->ImportHiddenAILayers;
}

// Must run before the first byte is read, since counters, colours, matrices and the refusal would
// otherwise carry over from an earlier import. The caps, bodyDepth and quiet are the caller's
// settings and stay as they are.
void AITranslator::ResetImportState()
{
    formatVersion = 0.0f;
    textObjects = clippingPaths = shadings = selfDrawingForms = 0;
    isEps = rasterLines = skipToTextEnd = inLayer = inText = layerKept = false;
    isPdf = isPostScript = false;
    data = nullptr;
    size = position = 0;
    bounds = Rect2();
    origin = Point2();
    currentMatrix = Matrix2x3();
    matrixStack.clear();
    strokeColor = fillColor = QColor(0, 0, 0, 255);
    // Name, component count and model have to agree; model 1 is the RGB case that
    // ColorFromOperands tests for.
    colorSpaceName = "DeviceRGB";
    colorComponents = 3;
    colorModel = 1;
    refusal.clear();
    droppedStream.clear();
    segments = 0;
    decodedTotal = 0;
    ReadMirror();
}

// The first reason wins: a later failure is often a consequence of the first and would hide the
// real cause. Recording a reason also stops RunContentStream at its next token.
void AITranslator::Refuse(const QString& reason)
{
    if (refusal.isEmpty())
        refusal = reason;
}

// In a nested body the reason stays in refusal without a box, because sourcePath and the message
// belong to the outermost import.
void AITranslator::ShowRefusal()
{
    if (refusal.isEmpty() || bodyDepth > 0)
        return;
    const QString where = sourcePath.isEmpty() ? QCoreApplication::translate("File_Import", "The file")
                                               : QDir::toNativeSeparators(sourcePath);
    ShowRefusalBox(QCoreApplication::translate("File_Import", "Open failed"),
                   QCoreApplication::translate("File_Import", "%1 was not read:\n%2").arg(where, refusal), quiet);
}

// Applies the current matrix first, then mirroring and the scale to millimetres, and adds origin
// last because that is in millimetres already. With the identity matrix, no mirroring, a
// canvasScale of 1 and a zero origin, (72, 144) becomes (25.4, 50.8).
Point2 AITranslator::MapPoint(float x, float y) const
{
    const Matrix2x3& m = currentMatrix;
    const float s = kMmPerPoint * canvasScale;
    return Point2((x * m.m11 + y * m.m21 + m.dx) * mirrorX * s + origin.x,
                  (x * m.m12 + y * m.m22 + m.dy) * mirrorY * s + origin.y);
}

Shape* AITranslator::Import(const char* bytes, qint64 length)
{
    Shape* result = ImportContent(bytes, length);
    // A file whose content lay in a stream too large to decode says so
    // rather than importing nothing without a word.
    if (!result && refusal.isEmpty() && !droppedStream.isEmpty()) {
        Refuse(droppedStream);
        ShowRefusal();
    } else if (result && !droppedStream.isEmpty() && bodyDepth == 0) {
        // Something was imported, so the dropped stream is a warning in the log and not a refusal.
        qWarning().noquote() << QDir::toNativeSeparators(sourcePath) + QStringLiteral(": a part was left out, as ")
                                    + droppedStream;
    }
    // A nested body's omissions are told by the import that holds it.
    if (bodyDepth == 0 && refusal.isEmpty())
        ShowImportReport(isPdf ? QCoreApplication::translate("File_Import", "PDF import")
                               : QCoreApplication::translate("File_Import", "Illustrator import"),
                         ImportReport(), quiet);
    return result;
}

QStringList AITranslator::ImportReport() const
{
    auto tr = [](const char* text) { return QCoreApplication::translate("File_Import", text); };
    QStringList lines;
    AddReportLine(lines, textObjects, tr("1 text was left out: text of these files is not imported"),
                  tr("%1 texts were left out: text of these files is not imported"));
    AddReportLine(lines, clippingPaths, tr("1 clipping path was not applied: what it clips comes in whole"),
                  tr("%1 clipping paths were not applied: what they clip comes in whole"));
    AddReportLine(lines, shadings, tr("1 shading was left out"), tr("%1 shadings were left out"));
    AddReportLine(lines, selfDrawingForms, tr("1 form that draws itself was left out"),
                  tr("%1 forms that draw themselves were left out"));
    return lines;
}

// A null result does not by itself mean an error: cancelling the page question gives one too. The
// reason, where there is one, is in refusal.
Shape* AITranslator::ImportContent(const char* bytes, qint64 length)
{
    ResetImportState();
    if (!bytes || length <= 0)
        return nullptr;
    data = bytes;
    size = quint64(length);
    position = 0;

    // A file that does not begin with '%' must carry this four-byte signature, followed by the
    // offset of its PostScript part. The size test keeps the reads of bytes 0 to 7 inside the
    // buffer.
    if (size > 8 && data[0] != '%') {
        static const unsigned char dos[4] = {0xC5, 0xD0, 0xD3, 0xC6};
        if (std::memcmp(data, dos, 4) != 0) {
            if (bodyDepth == 0)
                ShowRefusalBox(QCoreApplication::translate("File_Import", "Unsupported file type"),
                               QCoreApplication::translate("File_Import",
                                                           "This file does not appear to be an Adobe Illustrator file"),
                               quiet);
            return nullptr;
        }
        // The offset is little-endian: the bytes 32, 0, 0, 0 mean 32. The casts to uchar keep
        // bytes of 128 and more from being sign-extended into the higher ones.
        const quint32 offset = quint32(uchar(data[4])) | quint32(uchar(data[5])) << 8 | quint32(uchar(data[6])) << 16
                             | quint32(uchar(data[7])) << 24;
        // An offset past the end is replaced by 8, the first byte after the signature and the
        // offset.
        position = offset <= size ? offset : 8;
    }

    QByteArray first;
    ReadLine(first);
    if (first.startsWith('%')) {
        if (first.startsWith("%PDF-")) {
            isPdf = true;
            qDebug() << "File contains PDF content";
        } else if (first.startsWith("%!PS-Adobe-")) {
            isPostScript = true;
            qDebug() << "File contains AI content";
        }
    }
    if (first.contains(" EPSF")) {
        isEps = true;
        qDebug() << "Candidate EPS file";
    }
    if (!isPdf && !isPostScript)
        return nullptr;
    if (isPostScript) {
        Shape* result = ImportPostScript();
        ShowRefusal();
        return result;
    }

    // After a failed parse the table is emptied, so the lookups below cannot work on half a file.
    if (!ParseObjects())
        objects.clear();
    if (!refusal.isEmpty()) {
        ShowRefusal();
        return nullptr;
    }
    // Asked before content is run, since the streams of an encrypted PDF are ciphertext and would
    // be read as nonsense operators.
    if (IsEncrypted()) {
        Refuse(QCoreApplication::translate("File_Import",
                                           "it is an encrypted PDF file, and encrypted files cannot be read"));
        ShowRefusal();
        return nullptr;
    }
    // The private data is tried on the first page without asking for a page number. If it gives
    // nothing and nothing was refused, the file goes on as an ordinary PDF.
    if (HasIllustratorData()) {
        if (Shape* result = ImportPage(0, true)) {
            ShowRefusal();
            return result;
        }
        if (!refusal.isEmpty()) {
            ShowRefusal();
            return nullptr;
        }
    }
    PDFObject_Dictionary* catalog = FindCatalog();
    if (!catalog)
        return nullptr;
    // Counted from 1 as the user sees it, while ImportPage counts from 0: page 3 is index 2. A
    // file without a page tree passes if it has a lone Page dictionary.
    int page = 1;
    if (auto* pages = static_cast<PDFObject_Dictionary*>(GetTypedEntry(catalog, "Pages", PDFObject::Dictionary))) {
        const PDFObject* count = pages->Get("Count");
        if (!count || count->tag != PDFObject::Int || static_cast<const PDFObject_Int*>(count)->value < 1)
            return nullptr;
        const int n = static_cast<const PDFObject_Int*>(count)->value;
        if (n >= 2 && !ChoosePage(n, page))
            return nullptr;
    } else if (!FindDictionaryWithName("Type", "Page")) {
        return nullptr;
    }
    Shape* result = ImportPage(page - 1, false);
    ShowRefusal();
    // The result still belongs to this method here, so a refused import has to free what was
    // built.
    if (!refusal.isEmpty()) {
        delete result;
        return nullptr;
    }
    return result;
}

// With Ctrl held the page after the last chosen one is taken without asking, but not past the end:
// after page 3 of 5 comes 4, and after 5 comes 5 again. Cancelling the question returns false and
// leaves lastImportedPage unchanged.
bool AITranslator::ChoosePage(int count, int& page)
{
    if (InputModifiers::Query() & Qt::ControlModifier) {
        page = std::min(lastImportedPage + 1, count);
    } else {
        int chosen = 1;
        if (!AskNumber(QCoreApplication::translate("PDF_Import", "Enter page number"),
                       QCoreApplication::translate("PDF_Import", "Page Number (1 to %1)").arg(count), 1, count, 1,
                       chosen))
            return false;
        page = std::min(chosen, count);
    }
    lastImportedPage = page;
    return true;
}

// Returns a group that the caller owns, or null. With privateOnly set it stops after the embedded
// data and leaves the page content alone.
Shape* AITranslator::ImportPage(int pageIndex, bool privateOnly)
{
    PDFObject_Dictionary* catalog = FindCatalog();
    if (!catalog)
        return nullptr;
    PDFObject_Dictionary* page = nullptr;
    if (auto* pages = static_cast<PDFObject_Dictionary*>(GetTypedEntry(catalog, "Pages", PDFObject::Dictionary))) {
        PDFObject_Dictionary* found = nullptr;
        nesting = 0;
        FindPage(pages, pageIndex, found);
        if (found) {
            page = found;
        } else {
            // The walk of the tree did not reach the wanted index, so the first child of the root
            // stands in, provided it is a reference to a dictionary.
            auto* kids = static_cast<PDFObject_Array*>(GetTypedEntry(pages, "Kids", PDFObject::Array));
            if (!kids || kids->elements.empty() || !kids->elements[0]
                || kids->elements[0]->tag != PDFObject::Reference)
                return nullptr;
            PDFObject* first = Resolve(kids->elements[0].get());
            if (!first || first->tag != PDFObject::Dictionary)
                return nullptr;
            page = static_cast<PDFObject_Dictionary*>(first);
        }
    } else {
        page = FindDictionaryWithName("Type", "Page");
    }
    if (!page)
        return nullptr;

    if (auto* art = static_cast<PDFObject_Array*>(GetTypedEntry(page, "ArtBox", PDFObject::Array));
        art && art->elements.size() >= 4) {
        float v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = art->elements[size_t(i)] ? float(art->elements[size_t(i)]->NumberValue()) : 0.0f;
        // A mirrored coordinate is negated and then shifted by the size of the work area, which
        // brings it back inside: x = 72 points becomes workWidth - 25.4.
        const float ox = mirrorX < 0 ? workWidth : 0.0f;
        const float oy = mirrorY < 0 ? workHeight : 0.0f;
        const float k = kMmPerPoint;
        bounds.SetFromCorners(v[0] * mirrorX * k + ox, v[1] * mirrorY * k + oy, v[2] * mirrorX * k + ox,
                              v[3] * mirrorY * k + oy);
        origin = Point2(mirrorX * bounds.x + ox, mirrorY * bounds.y + oy);
    }

    if (auto* piece = static_cast<PDFObject_Dictionary*>(GetTypedEntry(page, "PieceInfo", PDFObject::Dictionary))) {
        if (auto* ill = static_cast<PDFObject_Dictionary*>(GetTypedEntry(piece, "Illustrator", PDFObject::Dictionary))) {
            if (auto* priv = static_cast<PDFObject_Dictionary*>(GetTypedEntry(ill, "Private", PDFObject::Dictionary))) {
                if (Shape* result = ImportPrivateData(priv)) {
                    qDebug() << "PDF contains embedded AI content";
                    return result;
                }
            }
        }
    }
    if (privateOnly)
        return nullptr;

    // Page content starts from the identity matrix, whatever the attempt at the private data left
    // behind.
    currentMatrix = Matrix2x3();
    matrixStack.clear();
    PDFObject* contents = Resolve(page->Get("Contents"));
    if (!contents)
        return nullptr;
    const bool single = contents->tag == PDFObject::Stream;
    QByteArray joined;
    if (single) {
        joined = static_cast<PDFObject_Stream*>(contents)->data;
    } else if (contents->tag == PDFObject::Array) {
        // The streams of an array form one content, so they are joined before running: an operator
        // may have its operands in the stream before.
        for (const auto& e : static_cast<PDFObject_Array*>(contents)->elements) {
            if (!AppendStreamData(e.get(), joined))
                return nullptr;
            joined.append('\n'); // a content stream may end inside a token otherwise
        }
    } else {
        return nullptr;
    }
    delete rootGroup;
    rootGroup = new GroupShape();
    currentGroup = rootGroup;
    RunContentStream(page, joined, 0);
    // The unfinished group stays in rootGroup, where the next ImportPage or the destructor frees
    // it.
    if (!refusal.isEmpty())
        return nullptr;
    if (single && rootGroup->ChildCount() == 0) {
        delete rootGroup;
        rootGroup = currentGroup = nullptr;
        return nullptr;
    }
    // Paint has registered the painted paths with their colours, so layers can be assigned once
    // the whole page has run.
    colorMap.AssignLayers();
    rootGroup->MarkGeometryDirty();
    GroupShape* result = rootGroup;
    rootGroup = currentGroup = nullptr;
    return result;
}
