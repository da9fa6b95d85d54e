#include "foundation/widgets/windowpicture.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QWidget>

#include "foundation/prefault.h"

void MakeWindowPicturePresent(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    // The size the first paint would give it; sized already, this does nothing.
    if (store->size() != window->size())
        store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* picture = static_cast<const QImage*>(device);
    if (picture->isNull())
        return;
    // constBits: the picture is the store's, never to be detached from it here.
    PrefaultForWriting(const_cast<uchar*>(picture->constBits()), size_t(picture->sizeInBytes()));
}
