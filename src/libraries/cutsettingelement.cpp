#include "libraries/cutsettingelement.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "document/cutsetting.h"

// The layer-settings XML encoder of the document model is not available
// yet; until it is, the element's content is passed over.
void ReadCutSettingElement(QXmlStreamReader& xml, CutSetting&)
{
    xml.skipCurrentElement();
}

void WriteCutSettingElement(QXmlStreamWriter&, const CutSetting&)
{
}
