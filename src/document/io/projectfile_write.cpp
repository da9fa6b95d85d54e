// Writing project and shape-list documents.

#include <QPair>
#include <QXmlStreamWriter>
#include <algorithm>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/groupshape.h"
#include "document/io/projectfile_hooks.h"
#include "document/io/projectsaver.h"
#include "document/io/shapexml_content.h"
#include "document/io/xmlnumbers.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/preferencevalues.h"

namespace {

QString TrueFalse(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

void StartDocument(QXmlStreamWriter& w)
{
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(4);
    w.writeStartDocument();
}

// Elements below and including each shape of the list, at the deepest
// point; without recursion, since the depth is what is being checked.
int ListNestingDepth(const QVector<Shape*>& shapes)
{
    // An empty list, or one of null entries alone, gives 0.
    int deepest = 0;
    QVector<QPair<const Shape*, int>> pending;
    for (Shape* s : shapes)
        pending.append({s, 1});
    while (!pending.isEmpty()) {
        const auto [s, depth] = pending.takeLast();
        if (!s)
            continue;
        const int type = s->GetType();
        // A text or bar code counts one level more, for the path element inside its own: a text in
        // a top-level group gives 2 + 1 = 3.
        const bool embedsPath = type == ShapeType::Text || type == ShapeType::BarCode;
        deepest = std::max(deepest, depth + (embedsPath ? 1 : 0));
        if (type == ShapeType::Group)
            for (Shape* c = static_cast<const GroupShape*>(s)->FirstChild(); c; c = c->Next())
                pending.append({c, depth + 1});
    }
    return deepest;
}

QVector<Shape*> TopLevel(Shape* first)
{
    QVector<Shape*> list;
    for (Shape* s = first; s; s = s->Next())
        list.append(s);
    return list;
}

} // namespace

int Document::NestingDepth() const
{
    return ListNestingDepth(TopLevel(GetFirstShape()));
}

bool Document::SaveProjectFile(const QString& path, const QString& name, QString* error)
{
    return ProjectSaver().Save(*this, path, ProjectSaver::FormatVersionFor(path), name, error);
}

// Sets up the numbers and id maps for one write, so it has to run before the first element goes
// out. It goes through the document's shapes, also when WriteShapes writes just a few of them.
void Document::PrepareForWrite()
{
    RegisterAllPathData();
    pathArrayHolders.clear();
    // Only the lists of the shapes written are numbered, in the order of
    // their digests: lists that only undo records still hold (an undone
    // creation) must not shift the numbers, so that a design undone to
    // where it was saves the same bytes again.
    QSet<QByteArray> prims;
    QSet<QByteArray> verts;
    for (Shape* s : CollectShapes(false)) {
        if (s->GetType() != ShapeType::Path)
            continue;
        const auto* p = static_cast<const PathShape*>(s);
        // Holders are counted by array identity, while the numbering below goes by digest: a
        // digest met again adds nothing to its set, but its array's count still rises.
        ++pathArrayHolders[p->verts.ArrayIdentity()];
        ++pathArrayHolders[p->prims.ArrayIdentity()];
        prims.insert(p->prims.Digest());
        verts.insert(p->verts.Digest());
    }
    for (auto [pool, used] : {std::pair<PathDataPool*, const QSet<QByteArray>*>{&primListPool, &prims},
                              std::pair<PathDataPool*, const QSet<QByteArray>*>{&vertListPool, &verts}}) {
        pool->NumberLists(); // empties the written set
        pool->ResetFileNumbers();
        QList<QByteArray> digests;
        // A digest the pool does not hold gets no number here.
        for (const QByteArray& d : *used)
            if (pool->Contains(d))
                digests.append(d);
        // A QSet gives no dependable order, and it can differ from run to run. Asking for the file
        // numbers in sorted order is what makes them repeatable; the returned values are not
        // needed here.
        std::sort(digests.begin(), digests.end());
        for (const QByteArray& d : qAsConst(digests))
            pool->FileNumber(d);
    }
    NumberShapeIds();
    ProjectFileHooks::NumberImages(*this);
    NumberVirtualArrays();
}

// Gives ids from 0 upwards to shapes on either side of a link and leaves the others out of the
// map. With a plain shape, a text and the path it follows, in that order, the text gets 0 and the
// path 1.
void Document::NumberShapeIds()
{
    ClearShapeIdMaps();
    qint32 next = 0;
    for (Shape* s : CollectShapes(true)) {
        if (s->usedByOther || s->usesOther)
            shapeIds.insert(s, next++);
    }
}

// Arrays have their own count from 0, apart from the shape ids. The map is keyed by pointer, so it
// is rebuilt for each write and keeps no array deleted since the last one.
void Document::NumberVirtualArrays()
{
    arrayIds.clear();
    qint32 next = 0;
    for (Shape* s : CollectShapes(false)) {
        if (s->GetType() == ShapeType::Array)
            arrayIds.insert(static_cast<ArrayShape*>(s), next++);
    }
}

bool Document::WriteProject(QIODevice* device, qint32 version, const QString& name)
{
    // The writer recurses as deep as the shapes nest; a file deeper than a
    // read accepts could not be opened again anyway.
    if (NestingDepth() > readLimits.maxDepth)
        return false;
    PrepareForWrite();
    // WriteProjectXml takes both values from the document, so they are set first. They stay set
    // afterwards, also when the write fails.
    formatVersion = version;
    deviceName = name;
    // The result is held back so that the id maps are cleared after a failed write as well.
    const bool ok = WriteProjectXml(device);
    ClearShapeIdMaps();
    return ok;
}

// The element is written for empty notes too, so that ShowOnLoad is kept.
void Document::WriteNotes(QXmlStreamWriter& w) const
{
    w.writeStartElement(QStringLiteral("Notes"));
    w.writeAttribute(QStringLiteral("ShowOnLoad"), QString::number(showNotesOnLoad));
    w.writeAttribute(QStringLiteral("Notes"), notes);
    w.writeEndElement();
}

// Counts on WriteProject having numbered the lists and set the format version and device name. A
// false result can leave part of the document on the device.
bool Document::WriteProjectXml(QIODevice* device)
{
    if (!device)
        return false;
    QXmlStreamWriter w(device);
    if (w.hasError())
        return false;
    StartDocument(w);
    if (w.hasError())
        return false;

    bool mirrorX = false;
    bool mirrorY = false;
    // The attributes get what CurrentMirror reports, not the fileMirrorX and fileMirrorY that an
    // earlier read left in the document.
    ShapeXml::CurrentMirror(mirrorX, mirrorY);
    w.writeStartElement(ProductInfo::Name() + QStringLiteral("Project"));
    w.writeAttribute(QStringLiteral("AppVersion"), ProductInfo::Version());
    w.writeAttribute(QStringLiteral("DeviceName"), deviceName);
    w.writeAttribute(QStringLiteral("FormatVersion"), QString::number(formatVersion));
    w.writeAttribute(QStringLiteral("MaterialHeight"), FormatReal8(materialHeight));
    w.writeAttribute(QStringLiteral("MirrorX"), TrueFalse(mirrorX));
    w.writeAttribute(QStringLiteral("MirrorY"), TrueFalse(mirrorY));

    if (!thumbnail.isEmpty()) {
        w.writeStartElement(QStringLiteral("Thumbnail"));
        // Base64 is plain ASCII, so the conversion from Latin-1 loses nothing and the image bytes
        // can stand in an attribute.
        w.writeAttribute(QStringLiteral("Source"), QString::fromLatin1(thumbnail.toBase64()));
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("VariableText"));
    ProjectFileHooks::WriteVariableText(w);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("UIPrefs"));
    optimizeSettings.WriteXml(w);
    w.writeEndElement();
    if (!autoFeed.IsDefault()) {
        w.writeStartElement(QStringLiteral("AutoFeedPrefs"));
        autoFeed.WriteXml(w);
        w.writeEndElement();
    }

    // Without shapes no setting has to be in use to be written, so an empty project keeps its
    // layer settings. With shapes, those with a use count below 1 are left out.
    const bool hasShapes = GetFirstShape() != nullptr;
    for (const bool image : {false, true}) {
        if (w.hasError())
            return false;
        const QString element = image ? QStringLiteral("CutSetting_Img") : QStringLiteral("CutSetting");
        for (CutSetting* s : GetCutSettingList(image)) {
            const LayerEntry* entry = s ? s->GetLayerEntry() : nullptr;
            // A null setting or one without a layer entry becomes -1 and falls to the range test
            // below, which lets 0 to 31 through.
            const int index = entry ? entry->index : -1;
            if (index < 0 || index > 31)
                continue;
            if (hasShapes && s->useCount < 1)
                continue;
            w.writeStartElement(element);
            s->WriteXml(w);
            w.writeEndElement();
        }
    }
    if (w.hasError())
        return false;

    WriteShapeList(GetFirstShape(), formatVersion, w);
    if (w.hasError())
        return false;
    WriteNotes(w);
    w.writeEndElement();
    w.writeEndDocument();
    // The writer's error state stays set once a write has failed, so this also catches failures in
    // the notes and the closing tags.
    return !w.hasError();
}

// Writes the listed shapes without settings, notes or an AppVersion; ReadShapes treats such data
// as coming from the running version.
bool Document::WriteShapes(QIODevice* device, const QVector<Shape*>& list)
{
    // The depth is checked before PrepareForWrite, so a refused list leaves the document's
    // numbering as it was.
    if (!device || ListNestingDepth(list) > readLimits.maxDepth)
        return false;
    PrepareForWrite();
    QXmlStreamWriter w(device);
    StartDocument(w);
    bool mirrorX = false;
    bool mirrorY = false;
    ShapeXml::CurrentMirror(mirrorX, mirrorY);
    w.writeStartElement(ProductInfo::Name() + QStringLiteral("Shapes"));
    w.writeAttribute(QStringLiteral("FormatVersion"), QString::number(formatVersion));
    w.writeAttribute(QStringLiteral("MirrorX"), TrueFalse(mirrorX));
    w.writeAttribute(QStringLiteral("MirrorY"), TrueFalse(mirrorY));
    for (Shape* s : list)
        WriteShape(s, formatVersion, w, QStringLiteral("Shape"));
    w.writeEndElement();
    w.writeEndDocument();
    ClearShapeIdMaps();
    return !w.hasError();
}
