/*
 * Lookups on parsed PDF values: the tag, not RTTI, picks each static_cast, so an object's tag must
 * always match its real class.
 */
#include "translators/ai/pdfobject.h"

double PDFObject::NumberValue() const
{
    if (tag == Int)
        return static_cast<const PDFObject_Int*>(this)->value;
    if (tag == Real)
        return static_cast<const PDFObject_Real*>(this)->value;
    return 0.0;
}

bool PDFObject_Dictionary::HasName(const QByteArray& key, const QByteArray& value) const
{
    const PDFObject* o = Get(key);
    return o && o->tag == Name && static_cast<const PDFObject_Name*>(o)->bytes == value;
}

PDFObject* PDFObject_Dictionary::Get(const QByteArray& key) const
{
    // find, unlike operator[], adds no null entry for a missing key.
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second.get();
}
