// Reading project and shape-list documents, and the passes after a read.

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <cmath>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/io/projectfile_hooks.h"
#include "document/io/shaperead.h"
#include "document/io/xmlnumbers.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/versioncompare.h"

namespace {

const QString kOldestVersion = QStringLiteral("0.8.06");

bool IsProjectRoot(const QStringRef& name)
{
    return name == QString(ProductInfo::Name() + QStringLiteral("Project"));
}

bool IsShapeListRoot(const QStringRef& name)
{
    // The companion program's roots carry the same vocabulary.
    for (const char* product : {"Kestrelux", "Halvoren"}) {
        const QString p = QLatin1String(product);
        if (name == QString(p + QStringLiteral("Shapes")) || name == QString(p + QStringLiteral("Project")))
            return true;
    }
    return false;
}

QString DeviceLabel(QIODevice* device)
{
    if (auto* file = qobject_cast<QFileDevice*>(device))
        return file->fileName();
    // Data in memory is named by its reader (the file it came from, the
    // clipboard), when it is named at all.
    return device ? device->objectName() : QString();
}

// Whether the shape may stand for a text's path or an image's crop outline:
// a plain outline that is not the shape itself.
bool CanBeReferenced(const Shape* user, const Shape* target)
{
    return target && target != user && target->IsPlainVectorShape();
}

void LinkUser(Shape* user, Shape* target)
{
    if (user->GetType() == ShapeType::Text) {
        if (!CanBeReferenced(user, target))
            return;
        static_cast<TextShape*>(user)->followPath = target;
    } else if (user->GetType() == ShapeType::Bitmap) {
        if (!CanBeReferenced(user, target))
            return;
        static_cast<BitmapShape*>(user)->cropShape = target;
        user->MarkGeometryDirty();
    } else {
        return;
    }
    target->usedBy = user;
    target->usedByOther = 1;
}

void ReadMirrorAttributes(Document& doc, const QXmlStreamAttributes& a)
{
    if (a.hasAttribute(QLatin1String("MirrorX"))) {
        doc.mirrorDeclared = true;
        doc.fileMirrorX = a.value(QLatin1String("MirrorX")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    if (a.hasAttribute(QLatin1String("MirrorY"))) {
        doc.mirrorDeclared = true;
        doc.fileMirrorY = a.value(QLatin1String("MirrorY")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
}

void ReadFormatVersion(Document& doc, const QXmlStreamAttributes& a)
{
    const QStringRef v = a.value(QLatin1String("FormatVersion"));
    if (!v.isEmpty())
        doc.formatVersion = ParseIntText(v);
}

} // namespace

void Document::ReadProjectHeader(QIODevice* device, QString& version, QString& name)
{
    version.clear();
    name.clear();
    if (!device)
        return;
    QXmlStreamReader reader(device);
    if (!reader.readNextStartElement() || !IsProjectRoot(reader.name()))
        return;
    const QXmlStreamAttributes a = reader.attributes();
    version = a.value(QLatin1String("AppVersion")).toString();
    if (version.isEmpty())
        version = kOldestVersion;
    name = a.value(QLatin1String("DeviceName")).toString();
}

void Document::BeginShapeRead(ShapeRead& read)
{
    ClearShapeIdMaps();
    vertListsById.clear();
    primListsById.clear();
    ProjectFileHooks::BeginImageRead(*this, read);
    ClearVArrayMaps();
}

void Document::EndShapeRead(ShapeRead& read)
{
    ResolveLinksByRef();
    ProjectFileHooks::EndImageRead(*this, read);
    ResolveLinksByMap();
    AttachArraySources();
    vertListsById.clear();
    primListsById.clear();
}

// Whether data begins as XML does: after a byte-order mark and blanks, a
// "<". Empty data counts (an empty project is only damaged).
static bool LooksLikeXml(QByteArray head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    for (const char c : qAsConst(head)) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return true;
}

// The reader stopped at broken XML: the rest of the file is not in the
// document. Say so, and keep the document marked as changed so that it is
// not taken for a faithful copy of the file. A project opened so (`opened`)
// would replace its file with the part on a save: the message says how to
// keep it.
static void NoteIncompleteRead(Document& doc, QXmlStreamReader& reader, bool opened)
{
    doc.readIncomplete = true;
    doc.modified = true;
    const QString where = doc.readingFrom.isEmpty() ? QStringLiteral("The data") : doc.readingFrom;
    QString text = QStringLiteral("%1 is damaged at line %2 (%3): nothing after that point was loaded.")
                       .arg(where)
                       .arg(reader.lineNumber())
                       .arg(reader.errorString());
    if (opened)
        text += QStringLiteral(" Save under another name to keep the original file.");
    doc.loadMessages.append(text);
}

bool Document::ReadProject(QIODevice* device)
{
    loadMessages.clear();
    readIncomplete = false;
    readingFrom = DeviceLabel(device);
    if (!device)
        return false;
    // Data that does not even begin as XML is no project at all, not a
    // project damaged at its first line: refuse it without a word, and the
    // caller says that the file is not a project.
    if (!LooksLikeXml(device->peek(256)))
        return false;
    QXmlStreamReader reader(device);
    if (!reader.readNextStartElement()) {
        if (reader.hasError()) {
            NoteReaderError(reader);
            NoteIncompleteRead(*this, reader, true);
        }
        return true;
    }
    if (!IsProjectRoot(reader.name()))
        return false;
    return ReadProjectElements(reader);
}

void Document::RefuseRead(QXmlStreamReader& reader, ShapeRead& read, const QString& reason)
{
    if (read.refusal.isEmpty())
        read.refusal = reason;
    if (!reader.hasError())
        reader.raiseError(reason);
}

void Document::UndoRefusedRead(Shape* last, bool dropCounts, const ShapeRead& read)
{
    // Nothing of a refused file stays: its shapes are taken away as a whole.
    while (GetLastShape() && GetLastShape() != last) {
        Shape* s = GetLastShape();
        RemoveShapeLinksRecursive(s);
        std::unique_ptr<Shape> dropped = RemoveShape(s, dropCounts);
    }
    const QString where = readingFrom.isEmpty() ? QStringLiteral("The data") : readingFrom;
    loadMessages = read.messagesBefore;
    loadMessages.append(QStringLiteral("%1 was not loaded: %2").arg(where, read.refusal));
}

bool Document::ReadProjectElements(QXmlStreamReader& reader)
{
    nextSourceIndex = 0;
    QElapsedTimer timer;
    timer.start();

    const QXmlStreamAttributes a = reader.attributes();
    sourceVersion = a.value(QLatin1String("AppVersion")).toString();
    if (sourceVersion.isEmpty())
        sourceVersion = kOldestVersion;
    deviceName = a.value(QLatin1String("DeviceName")).toString();
    ReadFormatVersion(*this, a);
    materialHeight = ParseRealText(a.value(QLatin1String("MaterialHeight")));
    if (!std::isfinite(materialHeight)) {
        loadMessages.append(QStringLiteral("The material height %1 is not a finite number; 0 is used")
                                .arg(a.value(QLatin1String("MaterialHeight"))));
        materialHeight = 0.0f;
    }
    ReadMirrorAttributes(*this, a);

    ShapeRead read;
    BeginShapeRead(read);
    read.messagesBefore = loadMessages;
    Shape* const lastBefore = GetLastShape();
    bool damaged = false;
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("VariableText")) {
            QString failure;
            // The failure is the whole warning ("Could not load CSV file ...").
            if (!ProjectFileHooks::ReadVariableText(reader, failure, VariableTextFolder()))
                loadMessages.append(failure);
        } else if (name == QLatin1String("UIPrefs")) {
            optimizeSettings.ReadXml(reader);
        } else if (name == QLatin1String("AutoFeedPrefs")) {
            autoFeed.ReadXml(reader);
        } else if (name == QLatin1String("CutSetting") || name == QLatin1String("CutSetting_Img")) {
            CutSetting::ReadXml(reader, nullptr);
        } else if (name == QLatin1String("Shape")) {
            AddShape(ReadShape(reader, nullptr, read), true);
        } else if (name == QLatin1String("Notes")) {
            const QXmlStreamAttributes n = reader.attributes();
            showNotesOnLoad = ParseIntText(n.value(QLatin1String("ShowOnLoad")));
            notes = n.value(QLatin1String("Notes")).toString();
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
        if (reader.hasError()) {
            damaged = true;
            break;
        }
    }
    if (!read.refusal.isEmpty()) {
        EndShapeRead(read);
        UndoRefusedRead(lastBefore, true, read);
        return false;
    }
    if (reader.hasError()) {
        NoteReaderError(reader);
        damaged = true;
    }
    EndShapeRead(read);
    ApplyVersionGates();
    if (damaged)
        NoteIncompleteRead(*this, reader, true);
    if (AppState::DebugLogging)
        qDebug().noquote() << "ReadProject:" << timer.elapsed() << "ms";
    return true;
}

bool Document::ReadShapes(QIODevice* device, bool addCounts)
{
    if (!device)
        return false;
    QXmlStreamReader reader(device);
    if (!reader.readNextStartElement() || !IsShapeListRoot(reader.name()))
        return false;
    QElapsedTimer timer;
    timer.start();
    readIncomplete = false;
    readingFrom = DeviceLabel(device);
    const QXmlStreamAttributes a = reader.attributes();
    // A refused read gives back what the root attributes changed.
    const qint32 formatBefore = formatVersion;
    const bool mirrorDeclaredBefore = mirrorDeclared;
    const bool mirrorXBefore = fileMirrorX;
    const bool mirrorYBefore = fileMirrorY;
    ReadFormatVersion(*this, a);
    ReadMirrorAttributes(*this, a);
    // Shapes read this way are taken as current data, also in a document
    // opened from an old file: the old file's version gates are not theirs.
    const QString documentVersion = sourceVersion;
    sourceVersion = ProductInfo::Version();

    ShapeRead read;
    BeginShapeRead(read);
    read.messagesBefore = loadMessages;
    const bool wasModified = modified;
    Shape* const lastBefore = GetLastShape();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Shape"))
            AddShape(ReadShape(reader, nullptr, read), addCounts);
        else
            reader.skipCurrentElement();
        if (reader.hasError())
            break;
    }
    if (!read.refusal.isEmpty()) {
        EndShapeRead(read);
        UndoRefusedRead(lastBefore, addCounts, read);
        sourceVersion = documentVersion;
        formatVersion = formatBefore;
        mirrorDeclared = mirrorDeclaredBefore;
        fileMirrorX = mirrorXBefore;
        fileMirrorY = mirrorYBefore;
        modified = wasModified;
        return false;
    }
    // Pasted or imported data cut short is said too: the user would
    // otherwise take the part for the whole.
    if (reader.hasError()) {
        NoteReaderError(reader);
        NoteIncompleteRead(*this, reader, false);
    }
    EndShapeRead(read);
    sourceVersion = documentVersion;
    if (AppState::DebugLogging)
        qDebug().noquote() << "ReadShapes:" << timer.elapsed() << "ms";
    return true;
}

void Document::ReadChildShapes(QXmlStreamReader& reader, GroupShape* group, ShapeRead& read)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Shape")) {
            if (std::unique_ptr<Shape> child = ReadShape(reader, group, read))
                group->AddChild(std::move(child), false);
        } else {
            reader.skipCurrentElement();
        }
        if (reader.hasError())
            break;
    }
    if (reader.hasError())
        NoteReaderError(reader);
}

void Document::ResolveLinksByRef()
{
    for (auto it = shapeRefs.cbegin(); it != shapeRefs.cend(); ++it) {
        Shape* user = it.key();
        user->usesOther = 1;
        if (Shape* target = shapesById.value(it.value(), nullptr))
            LinkUser(user, target);
    }
}

static void ResolveLinksIn(Document& doc, Shape* first)
{
    for (Shape* s = first; s; s = s->Next()) {
        if (s->GetType() == ShapeType::Group)
            ResolveLinksIn(doc, static_cast<GroupShape*>(s)->FirstChild());
        if (s->usesOther && !doc.shapeIds.contains(s))
            if (Shape* partner = doc.GetLinkedShape(s))
                LinkUser(s, partner);
    }
}

void Document::ResolveLinksByMap()
{
    ResolveLinksIn(*this, GetFirstShape());
}

void Document::AttachArraySources()
{
    for (auto it = arrayIds.cbegin(); it != arrayIds.cend(); ++it) {
        ArrayShape* array = it.key();
        QVector<Shape*> sources;
        for (Shape* s : arraySourcesById.value(it.value())) {
            // An array inside its own source would repeat itself without end.
            if (s->GetType() == ShapeType::Group && static_cast<GroupShape*>(s)->ContainsDescendant(array))
                continue;
            sources.append(s);
        }
        if (!sources.isEmpty())
            array->AddSources(sources);
    }
}

void Document::ApplyVersionGates()
{
    if (IsVersionAtLeast(sourceVersion, QStringLiteral("0.9.17")))
        return;
    // Older programs switched tabs on by the shapes alone.
    for (Shape* s : CollectShapes(false)) {
        CutSetting* layer = s->layer;
        if (layer && !layer->HasTabs() && (!s->manualTabs || !s->tabs.isEmpty()))
            layer->SetTabsEnabled(true);
    }
}

bool Document::OpenProjectFile(const QString& path)
{
    loadMessages.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        loadMessages.append(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
        return false;
    }
    SetPathDataSharing(true);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("kstx") || suffix == QLatin1String("kstx2")) {
        projectPath = path;
        QString version;
        QString name;
        ReadProjectHeader(&file, version, name);
        file.seek(0);
    }
    if (!ReadProject(&file)) {
        // A file refused for its content has said why already.
        if (loadMessages.isEmpty())
            loadMessages.append(QStringLiteral("%1 is not a project file").arg(path));
        return false;
    }
    // A read that lost part of the file stays marked as changed, so that
    // saving asks before the original is replaced by the part.
    modified = readIncomplete;
    AdjustForMirrorSettings();
    return true;
}
