#pragma once

#include <QHash>

class CutSetting;
class Document;

// Fresh counts of the shapes on each layer, against the use counts that the
// shape edits keep up to date as they go.
class LayerUseCounts
{
public:
    // Walks the document's top-level shapes and every group below them at
    // any depth (virtual arrays and shapes without a layer are skipped) and
    // counts the shapes on each layer. Null document: no counts.
    static QHash<const CutSetting*, int> Count(const Document* document);

    // Makes every vector and image layer's use count the fresh count.
    static void Recount(const Document* document);

    // Writes "RefCount mismatch - Calc'd: n vs actual: m" to the debug log for
    // every layer whose fresh count differs from its use count; changes
    // nothing. Returns the number of such layers.
    static int Verify(const Document* document);
};
