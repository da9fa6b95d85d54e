#pragma once

class Document;
struct LayerEntry;

// Deletes every shape on a layer slot (a group wholly on it goes as one) as
// one undo step named "Delete Layer". The document model cannot push undo
// records itself, so the step is built here beside the record it uses.
// Returns false, pushing nothing, without a document, an entry, an undo
// list or any shape on the slot.
bool DeleteLayerShapes(Document* document, const LayerEntry* entry);
