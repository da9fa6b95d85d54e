#include "translators/kstxtranslator.h"

#include <QBuffer>
#include <limits>
#include <QByteArray>

#include "document/document.h"
#include "document/groupshape.h"

Translator* CreateKSTXTranslator()
{
    return new KSTXTranslator;
}

Shape* KSTXTranslator::Import(const char* data, qint64 size)
{
    if (!data || size <= 0 || size > qint64(std::numeric_limits<int>::max()))
        return nullptr;
    Document document;
    const QByteArray bytes = QByteArray::fromRawData(data, int(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    buffer.seek(0);
    const bool read = document.ReadShapes(&buffer, false);
    buffer.close();
    if (!read || document.CountShapes() == 0)
        return nullptr;
    document.AdjustForMirrorSettings();
    auto group = std::make_unique<GroupShape>();
    while (Shape* first = document.GetFirstShape())
        group->AddChild(document.RemoveShape(first, false), false);
    return group.release();
}
