#include "libraries/cutsettingelement.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "document/cutsetting.h"

void ReadCutSettingElement(QXmlStreamReader& xml, CutSetting& setting)
{
    // Reads into the entry's own setting, never into the application's
    // layer lists; the element is consumed.
    CutSetting::ReadXml(xml, &setting);
}

void WriteCutSettingElement(QXmlStreamWriter& xml, const CutSetting& setting)
{
    setting.WriteXml(xml);
}
