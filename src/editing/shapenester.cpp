#include "editing/shapenester.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/shapetopath.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "geometry/offsetengine.h"
#include "platform/desktopservices.h"
#include "translators/svg/svgtranslator.h"
#include "translators/svgtransform.h"
#include "undo/undolist.h"
#include "undo/undosetshapetransforms.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Nesting", text); }

// A transform taken from the returned file: every entry finite and the
// matrix invertible, else it would throw the part out of the design.
bool UsableMatrix(const Matrix2x3& m)
{
    const double values[6] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    const double det = double(m.m11) * m.m22 - double(m.m12) * m.m21;
    return std::isfinite(det) && std::fabs(det) > 1e-10;
}

// Whether a "transform" text is a transform list the parser reads whole,
// with every number finite in single precision. The parser stops quietly at
// what it does not know and keeps what came before, which for a damaged
// attribute would be a transform the tool never meant.
bool WellFormedTransform(const QString& text)
{
    static const QRegularExpression entry(QStringLiteral(
        "\\s*(matrix|translate|scale|rotate|skewX|skewY)\\s*\\(([^()]*)\\)\\s*,?"));
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    static const QRegularExpression separator(QStringLiteral("[\\s,]+"));
    int at = 0;
    while (at < text.size()) {
        const QRegularExpressionMatch m = entry.match(text, at, QRegularExpression::NormalMatch,
                                                      QRegularExpression::AnchoredMatchOption);
        if (!m.hasMatch()) {
            // Only blanks may follow the last entry.
            return text.mid(at).trimmed().isEmpty();
        }
        const QStringList values = m.captured(2).split(separator, Qt::SkipEmptyParts);
        if (values.isEmpty())
            return false;
        for (const QString& v : values) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || !number.match(v).hasMatch() || !std::isfinite(d) || std::fabs(d) > 1e30)
                return false;
        }
        at = m.capturedEnd();
    }
    return true;
}

QString LocalName(const QDomElement& e)
{
    const QString name = e.tagName();
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Deletes the hand-off file however the command ends.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

ShapeNester::ShapeNester()
{
    if (const PreferenceValues* prefs = CurrentPreferenceValues())
        toolUrl = QUrl(prefs->NestingToolUrl.trimmed());
}

ShapeNester::~ShapeNester()
{
    tree.Clear();
}

QString ShapeNester::HandOffPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return folder + QStringLiteral("/KestreluxNest.svg");
}

void ShapeNester::AddPart(Shape* shape)
{
    std::unique_ptr<Shape> converted = ShapeToPath(shape, tolerance);
    if (!converted)
        return;
    // A shape that converts to several paths (a text) gives each of them.
    std::vector<std::unique_ptr<PathShape>> pieces;
    if (converted->GetType() == ShapeType::Path) {
        pieces.emplace_back(static_cast<PathShape*>(converted.release()));
    } else if (converted->GetType() == ShapeType::Group) {
        auto* group = static_cast<GroupShape*>(converted.get());
        for (Shape* leaf : group->GetLeafShapes())
            if (leaf->GetType() == ShapeType::Path)
                pieces.push_back(static_cast<PathShape*>(leaf)->ClonePath());
    }
    for (std::unique_ptr<PathShape>& part : pieces) {
        std::vector<std::unique_ptr<PathShape>> split;
        if (part->HasMultipleSubpaths())
            part->SplitSubpaths(split);
        else
            split.push_back(std::move(part));
        for (std::unique_ptr<PathShape>& piece : split) {
            if (piece->prims.IsEmpty())
                continue;
            piece->JoinSegmentGaps(0.0001f, false);
            piece->layer = shape->layer;
            partOfShape.insert(shape, piece.get());
            shapeOfPart.insert(piece.get(), shape);
            parts.push_back(std::move(piece));
        }
    }
}

bool ShapeNester::WriteHandOff(const QString& path, QString& reason)
{
    QVector<Shape*> list;
    for (PathShape* outline : qAsConst(outlines)) {
        outline->sourceIndex = -1;
        list.append(outline);
    }
    if (list.isEmpty()) {
        reason = Tr("There are no outlines to nest.");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    SVGTranslator writer;
    // Every outline written as its own element, numbered 1, 2, ... in the
    // order written: that number is its id and what the read-back matches.
    writer.writeShapeIds = true;
    writer.separateFilledShapes = true;
    if (!writer.Export(list, &file)) {
        reason = file.error() != QFileDevice::NoError ? file.errorString() : Tr("The SVG writer failed.");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    outlineOfNumber.clear();
    for (PathShape* outline : qAsConst(outlines)) {
        if (outline->sourceIndex <= 0 || outlineOfNumber.contains(outline->sourceIndex)) {
            reason = Tr("The outlines could not be numbered.");
            return false;
        }
        outlineOfNumber.insert(outline->sourceIndex, outline);
    }
    return true;
}

bool ShapeNester::NestShapes(const QVector<Shape*>& shapes)
{
    // 1. Parts. A virtual array is left out: it stays where it is.
    for (Shape* s : shapes) {
        if (!s || s->GetType() == ShapeType::Array)
            continue;
        if (s->GetType() != ShapeType::Group) {
            AddPart(s);
            continue;
        }
        for (Shape* leaf : static_cast<GroupShape*>(s)->GetLeafShapes())
            if (leaf->GetType() != ShapeType::Bitmap && leaf->GetType() != ShapeType::Array)
                AddPart(leaf);
    }
    // 2. Containment: what no other part holds is an outline.
    QVector<Shape*> partList;
    for (const std::unique_ptr<PathShape>& p : parts)
        partList.append(p.get());
    tree.Build(partList, false, false, true);
    QHash<const PathShape*, const PathTreeNode*> nodeOf;
    for (const std::unique_ptr<PathTreeNode>& node : tree.nodes) {
        if (!node->shape)
            continue;
        nodeOf.insert(static_cast<PathShape*>(node->shape), node.get());
        if (node->depth == 0)
            outlines.append(static_cast<PathShape*>(node->shape));
    }
    // 3. Room between the parts: each outline grows by half the spacing.
    if (spacing > 0.0f) {
        for (PathShape* outline : qAsConst(outlines)) {
            OffsetEngine engine;
            engine.inputs = {outline};
            engine.distance = spacing / 2.0f;
            engine.Compute(false, 0);
            if (engine.result && engine.result->GetType() == ShapeType::Path) {
                auto* grown = static_cast<PathShape*>(engine.result.get());
                outline->verts.Replace(grown->verts.Items());
                outline->prims.Replace(grown->prims.Items());
                outline->MarkGeometryDirty();
            }
        }
    }
    // 4. The hand-off file; it goes however the command ends.
    const QString path = HandOffPath();
    RemoveOnExit cleanup{path};
    if (path.isEmpty()) {
        MessageBoxCritical(Tr("Nest Shapes"), Tr("There is no Downloads folder to write the nesting file to."));
        return false;
    }
    QString reason;
    if (!WriteHandOff(path, reason)) {
        MessageBoxCritical(Tr("Nest Shapes"),
                           Tr("The nesting file could not be written:\n%1\n\n%2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    // 5. The path on the clipboard, the tool in the browser.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QDir::toNativeSeparators(path));
    if (toolUrl.isValid() && !toolUrl.isEmpty() && !OpenUrl(toolUrl))
        qWarning().noquote() << "The nesting tool's page could not be opened:" << toolUrl.toString();
    // 6. The user nests and saves. Without a tool's page to open, the user
    // needs to know where the parts are to take them elsewhere.
    const bool withTool = toolUrl.isValid() && !toolUrl.isEmpty();
    MessageBoxInformation(Tr("Waiting for nesting..."),
                          withTool ? Tr("The filename to import has been copied to the Clipboard.  Click OK when "
                                        "nesting is complete.")
                                   : Tr("No nesting tool is set up. The parts to nest were written to\n%1\n"
                                        "and that name has been copied to the Clipboard. Nest them with a program "
                                        "of your choice, save the result as an SVG file, then click OK.")
                                         .arg(QDir::toNativeSeparators(path)));
    // 7. The nested file.
    const PreferenceValues* prefs = CurrentPreferenceValues();
    flip = Matrix2x3();
    flip.ScaleXY(prefs && prefs->MirrorX ? -1.0f : 1.0f, prefs && prefs->MirrorY ? 1.0f : -1.0f);
    flipInverse = flip.Inverted();
    const QStringList chosen = ShowFileDialog(nullptr, Tr("Import Nested SVG"), {Tr("SVG files (*.svg)")},
                                              QFileInfo(path).absolutePath(), FileDialogOpenOne);
    if (chosen.isEmpty())
        return false;
    QByteArray bytes;
    QDomDocument document;
    if (!ReadReturnedFile(chosen.first(), bytes, reason) || !ParseReturnedSvg(bytes, document, reason)) {
        MessageBoxWarning(Tr("Import Nested SVG"),
                          Tr("The nested file could not be read:\n%1\n\n%2").arg(QDir::toNativeSeparators(chosen.first()), reason));
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return false;
    nestTransforms.clear();
    ReadNestedSvg(root, Matrix2x3());
    // 8. Move what came back, in one step.
    QVector<Shape*> moved;
    QVector<Matrix2x3> transforms;
    for (PathShape* outline : qAsConst(outlines)) {
        const int number = outline->sourceIndex;
        if (number <= 0 || outlineOfNumber.value(number) != outline || !nestTransforms.contains(number))
            continue;
        // The outline went out in document coordinates with the flip into
        // the file's axes as its own transform, and that transform is part
        // of what came back: the stored matrix maps a document point to
        // where the tool put it in the file, and the flip back brings it
        // home. A file returned untouched therefore moves nothing.
        const Matrix2x3 t = nestTransforms.value(number).Multiply(flipInverse);
        if (const PathTreeNode* node = nodeOf.value(outline, nullptr))
            ApplyNestTransform(node, t, moved, transforms);
    }
    if (AppState* app = AppState::Current(); app && app->undoList)
        app->undoList->Push(std::make_unique<UndoSetShapeTransforms>(moved, transforms, Tr("Nest Shapes")));
    return true;
}

void ShapeNester::ReadNestedSvg(const QDomElement& element, const Matrix2x3& matrix)
{
    ReadElement(element, matrix, 0);
}

void ShapeNester::ReadElement(const QDomElement& element, const Matrix2x3& matrix, int depth)
{
    if (depth > MaxElementDepth)
        return;
    // A damaged transform leaves what lies below it out.
    if (!WellFormedTransform(element.attribute(QStringLiteral("transform"))))
        return;
    const Matrix2x3 m = ParseSVGTransform(element.attribute(QStringLiteral("transform"))).Multiply(matrix);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = LocalName(child);
        if (name == QLatin1String("g")) {
            ReadElement(child, m, depth + 1);
        } else if (name == QLatin1String("path") && child.hasAttribute(QStringLiteral("id"))) {
            bool ok = false;
            const int id = child.attribute(QStringLiteral("id")).trimmed().toInt(&ok, 10);
            // Only the numbers written count; anything else in the file is
            // not one of our parts.
            if (!ok || !outlineOfNumber.contains(id)
                || !WellFormedTransform(child.attribute(QStringLiteral("transform"))))
                continue;
            const Matrix2x3 pm = ParseSVGTransform(child.attribute(QStringLiteral("transform"))).Multiply(m);
            if (UsableMatrix(pm))
                nestTransforms.insert(id, pm);
        }
    }
}

void ShapeNester::ApplyNestTransform(const PathTreeNode* node, const Matrix2x3& t, QVector<Shape*>& shapes,
                                     QVector<Matrix2x3>& transforms)
{
    if (!node)
        return;
    Shape* shape = shapeOfPart.value(static_cast<PathShape*>(node->shape), nullptr);
    if (shape) {
        const Matrix2x3 world = shape->GetWorldMatrix();
        Matrix2x3 parentWorld;
        if (shape->parent)
            parentWorld = shape->parent->GetWorldMatrix();
        shapes.append(shape);
        transforms.append(world.Multiply(t).Multiply(parentWorld.Inverted()));
    }
    for (const PathTreeNode* child : node->children)
        ApplyNestTransform(child, t, shapes, transforms);
}

bool ShapeNester::ReadReturnedFile(const QString& path, QByteArray& bytes, QString& reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    bytes = file.read(MaxReturnedBytes + 1);
    if (bytes.size() > MaxReturnedBytes) {
        bytes.clear();
        reason = Tr("The file is larger than %1 MB.").arg(MaxReturnedBytes >> 20);
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    return true;
}

bool ShapeNester::ParseReturnedSvg(const QByteArray& bytes, QDomDocument& document, QString& reason)
{
    if (bytes.size() > MaxReturnedBytes) {
        reason = Tr("The file is larger than %1 MB.").arg(MaxReturnedBytes >> 20);
        return false;
    }
    if (bytes.trimmed().isEmpty()) {
        reason = Tr("The file is empty.");
        return false;
    }
    // A first pass that builds nothing: the document type must declare no
    // entities (they can multiply a small file into gigabytes) and the
    // elements must not nest deeper than a drawing ever does.
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY"))) {
                reason = Tr("The file declares entities, which are not accepted.");
                return false;
            }
        } else if (token == QXmlStreamReader::StartElement) {
            if (++depth > MaxElementDepth) {
                reason = Tr("The elements are nested deeper than %1 levels.").arg(MaxElementDepth);
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EntityReference) {
            reason = Tr("The file refers to an entity, which is not accepted.");
            return false;
        }
    }
    if (reader.hasError()) {
        reason = Tr("The file is not valid XML (line %1, column %2: %3).")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    QString error;
    int line = 0, column = 0;
    if (!document.setContent(bytes, false, &error, &line, &column)) {
        reason = Tr("The file is not valid XML (line %1, column %2: %3).").arg(line).arg(column).arg(error);
        return false;
    }
    if (document.documentElement().isNull()) {
        reason = Tr("The file holds no elements.");
        return false;
    }
    return true;
}
