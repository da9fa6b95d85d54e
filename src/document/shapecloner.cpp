/*
 * Duplicates shapes and pairs each copy with its source by position: sources and copies are walked
 * in the same order, so one number finds both. Clone stores the references as pairs of copies,
 * LinkReferences writes them into the copies, and the register methods mirror them in the
 * document. Those pairs are the shared state, so Clone comes first and Discard, which empties
 * them, last.
 */
#include "document/shapecloner.h"

#include <functional>

#include "document/addvariableoffset.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/textshape.h"

namespace {

// The shape a text follows or an image is cropped by; null for others.
Shape* ReferredShape(const Shape* s)
{
    if (!s->usesOther)
        return nullptr;
    if (s->GetType() == ShapeType::Text)
        return static_cast<const TextShape*>(s)->followPath;
    if (s->GetType() == ShapeType::Bitmap)
        return static_cast<const BitmapShape*>(s)->cropShape;
    return nullptr;
}

// Children (each after its own descendants), then the shape.
void PostOrder(Shape* s, const std::function<void(Shape*)>& visit)
{
    if (s->GetType() == ShapeType::Group)
        for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
            PostOrder(c, visit);
    visit(s);
}

bool InListOrItsGroups(const QVector<Shape*>& list, const Shape* s)
{
    for (Shape* l : list) {
        if (l == s)
            return true;
        if (l->GetType() == ShapeType::Group && static_cast<GroupShape*>(l)->ContainsDescendant(s))
            return true;
    }
    return false;
}

} // namespace

// Frees the copies still owned but leaves links in the document; Discard removes those.
ShapeCloner::~ShapeCloner() = default;

void ShapeCloner::Clone(const QVector<Shape*>& input, int variableOffset)
{
    // The list grows while it is scanned, so that a referred-to shape that
    // itself refers to another is completed too.
    QVector<Shape*> list;
    // Nulls and repeats are dropped; the first occurrence sets the order.
    for (Shape* s : input)
        if (s && !list.contains(s))
            list.append(s);
    // Goes by index because append may move the list's storage. For a text T following a path P,
    // input {T} grows to {T, P}; a shape already present is not added again, so circular
    // references end too.
    for (int i = 0; i < list.size(); ++i) {
        PostOrder(list[i], [&list](Shape* s) {
            Shape* ref = ReferredShape(s);
            if (ref && !InListOrItsGroups(list, ref))
                list.append(ref);
        });
    }

    clones.clear();
    indexOf.clear();
    all.clear();
    int number = 0;
    // A group G with children A and B followed by a text T gives A 0, B 1, G 2, T 3. The walk over
    // the copies below must visit in the same order.
    for (Shape* s : list)
        PostOrder(s, [this, &number](Shape* x) { indexOf.insert(x, number++); });

    for (Shape* s : list) {
        std::unique_ptr<Shape> copy = s->Clone();
        Shape* c = copy.get();
        clones.append(c);
        owned.push_back(std::move(copy));
        PostOrder(c, [this](Shape* x) { all.append(x); });
        if (variableOffset != 0)
            AddVariableOffset(c, variableOffset);
        if (s->GetType() == ShapeType::Path) {
            RegisterPathInSharedPools(*static_cast<PathShape*>(s));
            RegisterPathInSharedPools(*static_cast<PathShape*>(c));
        }
    }

    // A separate pass, since a reference may point to a shape further down the list whose copy did
    // not exist earlier.
    for (Shape* s : list) {
        PostOrder(s, [this](Shape* x) {
            Shape* ref = ReferredShape(x);
            if (!ref || !indexOf.contains(ref))
                return;
            referencing.append(all[indexOf.value(x)]);
            referenced.append(all[indexOf.value(ref)]);
        });
    }
}

void ShapeCloner::CloneOne(Shape* shape, int variableOffset)
{
    Clone(QVector<Shape*>{shape}, variableOffset);
}

void ShapeCloner::LinkReferences()
{
    for (int i = 0; i < referencing.size(); ++i) {
        Shape* r = referencing[i];
        Shape* q = referenced[i];
        if (r->GetType() == ShapeType::Text)
            static_cast<TextShape*>(r)->followPath = q;
        else if (r->GetType() == ShapeType::Bitmap)
            static_cast<BitmapShape*>(r)->cropShape = q;
        else
            continue;
        r->usesOther = 1;
        q->usedByOther = 1;
        // Holds one shape: if several copies refer to q, the last pair stands.
        q->usedBy = r;
        q->SetCacheBits(Shape::GeometryChangeBits);
        q->MarkChanged();
        q->Invalidate();
        q->NotifyParents();
        r->SetCacheBits(Shape::ContentChangeBits);
        r->MarkChanged();
        r->NotifyParents();
    }
}

void ShapeCloner::RegisterReferences()
{
    if (!document)
        return;
    for (int i = 0; i < referencing.size(); ++i) {
        const int type = referencing[i]->GetType();
        if (type == ShapeType::Text || type == ShapeType::Bitmap)
            document->LinkShapes(referencing[i], referenced[i]);
    }
}

void ShapeCloner::UnregisterReferences()
{
    if (!document)
        return;
    for (Shape* r : referencing)
        document->RemoveShapeLink(r);
}

void ShapeCloner::Discard(bool removeFromDocument)
{
    // Needs the pairs, so it runs before they are cleared.
    UnregisterReferences();
    referencing.clear();
    referenced.clear();
    for (Shape* c : clones) {
        if (removeFromDocument && document && document->ContainsShape(c)) {
            std::unique_ptr<Shape> taken = document->RemoveShape(c, true);
            continue; // deleted here
        }
    }
    // What was never handed over is still ours; copies the caller took and
    // placed elsewhere are theirs.
    owned.clear();
    clones.clear();
    all.clear();
    indexOf.clear();
}

std::vector<std::unique_ptr<Shape>> ShapeCloner::TakeClones()
{
    std::vector<std::unique_ptr<Shape>> out;
    // Leaves owned empty: a second call returns nothing, and clearing owned no longer deletes
    // these copies.
    out.swap(owned);
    return out;
}
