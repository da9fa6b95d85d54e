#include "document/io/projectfile_hooks.h"

#include <QXmlStreamReader>

#include "document/document.h"

namespace ProjectFileHooks {

void NumberImages(Document&)
{
}

void WriteVariableText(QXmlStreamWriter&)
{
}

bool ReadVariableText(QXmlStreamReader& reader, QString&)
{
    reader.skipCurrentElement();
    return true;
}

void BeginImageRead(Document&)
{
}

void EndImageRead(Document&)
{
}

} // namespace ProjectFileHooks
