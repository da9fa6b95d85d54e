/*
 * Copies an entry field by field, leaving the private mark as in the source.
 */
#include "document/layerentry.h"

std::unique_ptr<LayerEntry> LayerEntry::Duplicate() const
{
    auto copy = std::make_unique<LayerEntry>();
    copy->index = index;
    copy->color = color;
    copy->kind = kind;
    copy->isPrivate = isPrivate;
    copy->name = name;
    return copy;
}
