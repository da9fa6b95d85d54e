/*
 * Renders the document's chain of shapes at 256 by 256 into `thumbnail` as PNG bytes; a failed
 * save leaves it empty rather than holding partial or earlier data.
 */
#include <QBuffer>

#include "document/document.h"
#include "document/shape.h"
#include "document/thumbnailrenderer.h"

void Document::UpdateThumbnail()
{
    thumbnail.clear();
    QVector<Shape*> list;
    list.reserve(CountShapes());
    for (Shape* s = GetFirstShape(); s; s = s->Next())
        list.append(s);

    ThumbnailRenderer renderer;
    renderer.SetImageSize(256, 256);
    renderer.SetShapes(list);
    renderer.Render(true, true);

    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    if (!renderer.Image().save(&buffer, "PNG"))
        thumbnail.clear();
}
