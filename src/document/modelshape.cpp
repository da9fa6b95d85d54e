/*
 * Turns a 3-D mesh into a flat outline and 2-D bounds through a chain of caches rebuilt on demand.
 * The vertices give the local box, its middle gives the centring, and the centring with
 * transform3D gives the combined matrix, which the wireframe and the world box read. Stale flags
 * tell which links need work, so a change has to mark each link that depends on it.
 */
#include "document/modelshape.h"

#include <QDebug>
#include <QHash>
#include <QPair>

#include "document/primitiveoutline.h"
#include "foundation/appstate.h"

ModelShape::ModelShape() = default;

std::unique_ptr<Shape> ModelShape::Clone() const
{
    // Boxes, matrices and outline are not copied: the new model starts with their stale flags set
    // and no outline, and builds its own on first use.
    auto copy = std::make_unique<ModelShape>();
    copy->CopyBaseFrom(*this);
    copy->vertices = vertices;
    copy->faces = faces;
    copy->transform3D = transform3D;
    copy->wireframe = wireframe;
    copy->pixelsPerMM = pixelsPerMM;
    copy->halfWidth = halfWidth;
    copy->halfHeight = halfHeight;
    return copy;
}

void ModelShape::SetTransform3D(const Matrix3x4& m)
{
    transform3D = m;
    SetCacheBits(NewShapeCacheBits);
    previewStale = true;
    worldBoxStale = true;
    combinedStale = true;
    MarkChanged();
    Invalidate();
    NotifyParents();
}

const Matrix3x4& ModelShape::GetCombinedMatrix()
{
    // The inner flags are looked at only when the combined matrix is stale, so code that marks the
    // centring stale must mark the combined matrix too.
    if (combinedStale) {
        if (centringStale) {
            if (localBoxStale) {
                // Starting from the first vertex keeps the origin out of the box unless the mesh
                // reaches it.
                localBox = vertices.isEmpty() ? Box3() : Box3::FromPoint(vertices.first());
                for (const Vec3& v : vertices)
                    localBox.IncludePoint(v);
                localBoxStale = false;
            }
            // A box with x 10 and sizeX 20 has its centre at 20; the centring then moves by -20,
            // and the mesh spans -10 to 10.
            centre = Vec3(localBox.x + localBox.sizeX * 0.5f, localBox.y + localBox.sizeY * 0.5f,
                          localBox.z + localBox.sizeZ * 0.5f);
            centring = Matrix3x4::FromTranslation(Vec3(-centre.x, -centre.y, -centre.z));
            centringStale = false;
        }
        combined = centring.Multiply(transform3D);
        combinedStale = false;
    }
    return combined;
}

PathShape* ModelShape::GetPath()
{
    // The model keeps ownership, and a rebuild refills the same object, so a pointer from an
    // earlier call sees the new geometry.
    if (outline && !HasCacheBits(OutlineStale))
        return outline.get();
    if (!outline) {
        // No transform: the outline is in model coordinates after the
        // combined matrix; users apply the model's world matrix themselves.
        outline = std::make_unique<PathShape>();
        outline->layer = layer;
    }
    outline->ClearGeometry();
    if (wireframe) {
        const Matrix3x4& m = GetCombinedMatrix();
        QHash<QPair<float, float>, int> vertexAt;
        QSet<QPair<int, int>> edges;
        // Vertices are merged by exact projected x and y, so mesh points that differ only in
        // height share one outline vertex.
        auto vertexOf = [&](qint32 index) {
            const Vec3 p = vertices.at(index).Transform(m);
            const QPair<float, float> key(p.x, p.y);
            auto it = vertexAt.constFind(key);
            if (it != vertexAt.constEnd())
                return it.value();
            const int v = outline->AddVertex(PathVertex::Line(p.x, p.y));
            vertexAt.insert(key, v);
            return v;
        };
        for (const Face& face : faces) {
            const int n = face.indices.size();
            for (int i = 0; i < n; ++i) {
                const qint32 ia = face.indices.at(i);
                // The remainder closes the face: with three indices the pairs are 0-1, 1-2 and
                // 2-0.
                const qint32 ib = face.indices.at((i + 1) % n);
                // Indices from a file may be out of range: such an edge is skipped.
                if (ia < 0 || ib < 0 || ia >= vertices.size() || ib >= vertices.size())
                    continue;
                const int a = vertexOf(ia);
                const int b = vertexOf(ib);
                // Ordering the pair makes 3-7 and 7-3 the same edge. Faces 0,1,2 and 0,2,3 thus
                // give five lines, not six, when their corners project apart.
                const QPair<int, int> key(qMin(a, b), qMax(a, b));
                if (edges.contains(key))
                    continue;
                edges.insert(key);
                outline->AddPrim(PathPrim::LineType, a, b);
            }
        }
        if (AppState::DebugLogging) {
            qDebug().noquote() << "Vert count: " << outline->verts.Size();
            qDebug().noquote() << "Prim count: " << outline->prims.Size();
        }
    } else {
        GetBounds(); // the half sizes follow the bounds
        const float hw = halfWidth;
        const float hh = halfHeight;
        // The corners go round the rectangle in sequence, so joining each to the next, and 3 back
        // to 0, closes it without diagonals.
        outline->AddVertex(PathVertex::Line(hw, -hh));
        outline->AddVertex(PathVertex::Line(-hw, -hh));
        outline->AddVertex(PathVertex::Line(-hw, hh));
        outline->AddVertex(PathVertex::Line(hw, hh));
        for (int i = 0; i < 4; ++i)
            outline->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    }
    outline->cutOrder = cutOrder;
    outline->powerScale = powerScale;
    // The geometry was replaced inside an existing path, so whatever that path had worked out from
    // the old nodes must be computed again.
    outline->SetCacheBits(ClosedStale | SingleLoopStale | BoundsStale | PathBoundsStale);
    ClearCacheBits(OutlineStale);
    return outline.get();
}

void ModelShape::UpdateBounds()
{
    const Matrix3x4& m = GetCombinedMatrix();
    if (worldBoxStale) {
        worldBox = Box3();
        bool first = true;
        for (const Vec3& v : vertices) {
            const Vec3 p = v.Transform(m);
            if (first)
                worldBox = Box3::FromPoint(p);
            else
                worldBox.IncludePoint(p);
            first = false;
        }
        worldBoxStale = false;
    }
    const Matrix2x3 w = GetWorldMatrix();
    // All four corners are mapped because a rotation can make any of them the outermost; two
    // opposite ones would not be enough.
    const Point2 corners[4] = {{worldBox.x, worldBox.y},
                               {worldBox.x + worldBox.sizeX, worldBox.y},
                               {worldBox.x, worldBox.y + worldBox.sizeY},
                               {worldBox.x + worldBox.sizeX, worldBox.y + worldBox.sizeY}};
    bounds = Rect2::FromPoint(w.Map(corners[0]));
    for (int i = 1; i < 4; ++i)
        bounds.IncludePoint(w.Map(corners[i]));
    pathBounds = bounds;
    halfWidth = bounds.w * 0.5f;
    halfHeight = bounds.h * 0.5f;
}

// The local box stays valid here, as it depends on the vertices alone.
void ModelShape::NotifyParents()
{
    worldBoxStale = true;
    combinedStale = true;
    centringStale = true;
    previewStale = true;
    Shape::NotifyParents();
}
