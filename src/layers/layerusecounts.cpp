/*
 * Counts shapes per layer by walking the document, then either stores the totals in the layers or
 * compares them with the stored ones. Recount overwrites the use counts, while Verify changes
 * nothing and reports how many differ.
 */
#include "layers/layerusecounts.h"

#include <QDebug>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/shape.h"

namespace {

void CountShape(const Shape* shape, QHash<const CutSetting*, int>& counts)
{
    // Siblings are walked in a loop and groups by recursion, so the call depth follows the
    // nesting, not the number of shapes.
    for (const Shape* s = shape; s; s = s->Next()) {
        if (s->GetType() == ShapeType::Array)
            continue;
        // A group adds its children's layers to the counts, never a layer of its own.
        if (s->GetType() == ShapeType::Group) {
            CountShape(static_cast<const GroupShape*>(s)->FirstChild(), counts);
            continue;
        }
        if (s->layer)
            ++counts[s->layer];
    }
}

QList<CutSetting*> AllLayers()
{
    return GetCutSettingList(false) + GetCutSettingList(true);
}

} // namespace

QHash<const CutSetting*, int> LayerUseCounts::Count(const Document* document)
{
    QHash<const CutSetting*, int> counts;
    if (document)
        CountShape(document->GetFirstShape(), counts);
    return counts;
}

void LayerUseCounts::Recount(const Document* document)
{
    // Leaves the stored counts as they are; going on with an empty tally would set them all to 0.
    if (!document)
        return;
    const QHash<const CutSetting*, int> counts = Count(document);
    for (CutSetting* s : AllLayers())
        if (s)
            s->useCount = counts.value(s, 0);
}

int LayerUseCounts::Verify(const Document* document)
{
    if (!document)
        return 0;
    const QHash<const CutSetting*, int> counts = Count(document);
    int mismatches = 0;
    for (const CutSetting* s : AllLayers()) {
        if (!s)
            continue;
        const int fresh = counts.value(s, 0);
        if (fresh != s->useCount) {
            ++mismatches;
            qDebug() << "RefCount mismatch - Calc'd:" << fresh << "vs actual:" << s->useCount;
        }
    }
    return mismatches;
}
