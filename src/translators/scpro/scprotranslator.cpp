/*
 * Reads a SignCut Pro XML document in one forward pass and builds a group of paths from it. Import
 * resets the per-import state, then ReadDocument goes down to the Paths elements, ReadPaths makes
 * one path for each Path element, and ReadNode adds one vertex at a time together with the segment
 * leading to it. The methods share the group, the scale and the vertex allowance, so Import has to
 * prepare these before ReadDocument runs. Vertices keep the file's units; the scale goes into the
 * group's transform only once reading is done.
 */
#include "translators/scpro/scprotranslator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QXmlStreamReader>

#include <cmath>

#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "services/preferences.h"

namespace {

// "x;y", exactly two parts; anything else counts as (0, 0).
Point2 PairAttribute(const QXmlStreamAttributes& a, const char* name)
{
    const QStringRef text = a.value(QLatin1String(name));
    const QVector<QStringRef> parts = text.split(QLatin1Char(';'));
    // A missing attribute ends here too, because empty text does not split into two parts.
    if (parts.size() != 2)
        return Point2(0.0f, 0.0f);
    // Each half fails on its own: "5;abc" gives (5, 0), not (0, 0).
    bool okX = false;
    bool okY = false;
    const float x = parts[0].toFloat(&okX);
    const float y = parts[1].toFloat(&okY);
    return Point2(okX ? x : 0.0f, okY ? y : 0.0f);
}

bool OnSheet(const Point2& p)
{
    return PlotImportLimits::FitsSheet(p.x) && PlotImportLimits::FitsSheet(p.y);
}

} // namespace

Translator* CreateSCProTranslator()
{
    return new SCProTranslator;
}

SCProTranslator::SCProTranslator() = default;
SCProTranslator::~SCProTranslator() = default;

QString SCProTranslator::GetName() const
{
    return QStringLiteral("SignCut Pro");
}

Shape* SCProTranslator::Import(const char* data, qint64 size)
{
    // The translator can be used again, so values left by an earlier import must not reach a file
    // that gives no version or scale of its own.
    version = 0.0f;
    scaleX = scaleY = 1.0f;
    limits = PlotImportLimits(maxVertices);
    group = std::make_unique<GroupShape>();
    if (size <= 0 || !data) {
        group.reset();
        return nullptr;
    }
    // The bytes are wrapped, not copied, so data has to stay valid until ReadDocument returns.
    // QByteArray counts in int, hence the cap.
    QByteArray bytes = QByteArray::fromRawData(data, int(std::min<qint64>(size, INT_MAX)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool signCut = ReadDocument(&buffer);
    // Tested before the result is looked at: once the allowance has run out the group holds only
    // part of the drawing, and it is dropped rather than returned.
    if (limits.Exceeded()) {
        limits.ReportExceeded(QCoreApplication::translate("SCProTranslator", "SignCut Pro import"), sourcePath, quiet);
        MarkTold();
        group.reset();
        return nullptr;
    }
    // A file of another kind, or one without a path, gives nothing: an empty
    // group would still become an undo step.
    if (!signCut || group->ChildCount() == 0) {
        group.reset();
        return nullptr;
    }
    // Mirroring flips the sign of the file's scale, so a scale of 2 becomes -2 and no vertex has
    // to be changed.
    if (const Preferences* prefs = CurrentPreferences()) {
        if (prefs->MirrorX)
            scaleX = -scaleX;
        if (prefs->MirrorY)
            scaleY = -scaleY;
    }
    Matrix2x3 m = group->transform;
    m.ScaleXY(scaleX, scaleY);
    group->SetTransform(m);
    group->MarkGeometryDirty();
    // Ownership passes to the caller, and the member is left null.
    return group.release();
}

bool SCProTranslator::ReadDocument(QIODevice* device)
{
    QXmlStreamReader xml(device);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("SignCut"))
        return false;
    const QStringRef v = xml.attributes().value(QLatin1String("Version"));
    if (!v.isEmpty())
        version = v.toFloat();
    // readNextStartElement returns false at the end tag of the current element, so each loop
    // covers one level of nesting. That holds only if every child is read or skipped to its own
    // end tag before the next turn.
    while (xml.readNextStartElement() && !limits.Exceeded()) {
        if (xml.name() != QLatin1String("Image")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement() && !limits.Exceeded()) {
            if (xml.name() == QLatin1String("Scale")) {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringRef sx = a.value(QLatin1String("x"));
                const QStringRef sy = a.value(QLatin1String("y"));
                // A scale that is no finite number is left as it was.
                if (!sx.isEmpty() && std::isfinite(sx.toFloat()))
                    scaleX = sx.toFloat();
                if (!sy.isEmpty() && std::isfinite(sy.toFloat()))
                    scaleY = sy.toFloat();
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("Paths")) {
                ReadPaths(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // Broken XML further down also ends here: the loops stop, and the paths read up to that point
    // are kept.
    return true;
}

void SCProTranslator::ReadPaths(QXmlStreamReader& xml)
{
    while (xml.readNextStartElement() && !limits.Exceeded()) {
        if (xml.name() != QLatin1String("Path")) {
            xml.skipCurrentElement();
            continue;
        }
        auto owned = std::make_unique<PathShape>();
        PathShape* path = owned.get();
        path->layer = GetCutSetting(0, false);
        // The group takes the path before its nodes are read; the raw pointer stays usable because
        // the group now owns the object.
        group->AddChild(std::move(owned), false);
        while (xml.readNextStartElement() && !limits.Exceeded()) {
            if (xml.name() != QLatin1String("Nodes")) {
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement() && !limits.Exceeded()) {
                if (xml.name() == QLatin1String("Node"))
                    ReadNode(xml, *path);
                else
                    xml.skipCurrentElement();
            }
        }
        const int n = path->verts.Size();
        // The first node kept adds no segment, so no segments means fewer than two nodes. Testing
        // this first also keeps verts[0] below from being read on an empty path.
        if (path->prims.Size() == 0) {
            std::unique_ptr<Shape> dropped = group->RemoveChild(path, false);
        } else if (path->verts[0].SamePosition(path->verts[n - 1])) {
            // Ending where it began: closed on its first vertex.
            auto& verts = path->verts.Edit();
            // The last vertex holds the incoming control point of the closing segment, which must
            // move to the first vertex before the last is removed. With vertices 0 to 3 and 3
            // lying on 0, the segment 2-3 becomes 2-0 and vertex 3 goes.
            verts[0].SetC1(verts[n - 1].C1());
            verts.removeLast();
            path->prims.Edit().last().p1 = 0;
        }
    }
}

// A node carries both control points of the segment that ends at it: bez1 belongs to the vertex
// before, bez2 to the node itself. A node left out adds no vertex, so the next one kept is joined
// to the last one kept.
void SCProTranslator::ReadNode(QXmlStreamReader& xml, PathShape& path)
{
    const int n = path.verts.Size();
    const QXmlStreamAttributes a = xml.attributes();
    bool ok = false;
    int status = a.value(QLatin1String("status")).toInt(&ok);
    if (!ok)
        status = 0;
    const Point2 p = PairAttribute(a, "point");
    const Point2 b1 = PairAttribute(a, "bez1");
    const Point2 b2 = PairAttribute(a, "bez2");
    // Done ahead of the early returns, so that the caller's loop always goes on from this node's
    // end tag.
    xml.skipCurrentElement();
    // A node off any sheet is left out.
    if (!OnSheet(p) || !OnSheet(b1) || !OnSheet(b2))
        return;
    // Asked only after the sheet test, so nodes left out do not use up the allowance.
    if (!limits.TakeVertices(1))
        return;
    PathVertex v{p.x, p.y, 0.0f, 0.0f, 0.0f, 0.0f, 0};
    // With this bit set the control points are ignored. The first node has no vertex before it, so
    // its bez1 is not used.
    if ((status & 0x4000) == 0) {
        if (n >= 1)
            path.verts.Edit()[n - 1].SetC0(b1);
        v.SetC1(b2);
    }
    path.AddVertex(v);
    if (n >= 1) {
        const PathVertex& prev = path.verts[n - 1];
        const PathVertex& cur = path.verts[n];
        // A segment is straight only when both of its control points lie on their own vertices.
        // From (0, 0) to (10, 0), bez1 "0;0" with bez2 "10;0" gives a line, while bez1 "3;5" gives
        // a Bezier.
        const bool line = prev.C0() == prev.Pos() && cur.C1() == cur.Pos();
        path.AddPrim(line ? PathPrim::LineType : PathPrim::BezierType, n - 1, n);
    }
}
