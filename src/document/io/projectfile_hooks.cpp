/*
 * Ties the reading and writing of projects to the program-wide variable text settings and to the
 * document's image pool. BeginImageRead switches image sharing on and keeps the earlier preference
 * in the read's record; EndImageRead needs that same record to put the preference back, and
 * dissolves the sharing if it had been off. The shapes must be read between the two calls.
 */
#include "document/io/projectfile_hooks.h"

#include <QXmlStreamReader>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/io/shaperead.h"
#include "foundation/preferencevalues.h"
#include "text/variabletextsettings.h"

namespace ProjectFileHooks {

void NumberImages(Document& doc)
{
    doc.imagePool.NumberImages();
}

void WriteVariableText(QXmlStreamWriter& writer)
{
    if (const VariableTextSettings* settings = VariableTextSettings::Program())
        settings->WriteXml(writer);
}

bool ReadVariableText(QXmlStreamReader& reader, QString& failure, const QString& projectFolder)
{
    VariableTextSettings* settings = VariableTextSettings::Program();
    if (!settings) {
        // The element is consumed even without settings, because the caller goes on reading from
        // its end tag.
        reader.skipCurrentElement();
        return true;
    }
    if (settings->ReadXml(reader, projectFolder))
        return true;
    failure = settings->LoadFailureMessage();
    return false;
}

void BeginImageRead(Document& doc, ShapeRead& read)
{
    PreferenceValues* prefs = CurrentPreferenceValues();
    // Missing preference values count as off, so EndImageRead then unshares the images too.
    read.imageCacheWasOff = !prefs || !prefs->ImageCache;
    if (prefs)
        prefs->ImageCache = true;
    doc.imagePool.imagesByNumber.clear();
    doc.imagePool.imagesReadByNumber.clear();
}

void EndImageRead(Document& doc, ShapeRead& read)
{
    const bool wasOff = read.imageCacheWasOff;
    read.imageCacheWasOff = false;
    doc.imagePool.imagesReadByNumber.clear();
    if (PreferenceValues* prefs = CurrentPreferenceValues())
        prefs->ImageCache = !wasOff;
    if (!wasOff)
        return;
    // Images stay with their shapes, unshared from now on: the shapes hold no
    // pool uses any more, so none can later give back a use it does not hold.
    doc.imagePool.Clear();
    for (Shape* s : doc.CollectShapes(false)) {
        if (s->GetType() == ShapeType::Bitmap) {
            auto* bitmap = static_cast<BitmapShape*>(s);
            bitmap->sourceHash.clear();
            bitmap->keepOwnImage = true;
        }
    }
}

} // namespace ProjectFileHooks
