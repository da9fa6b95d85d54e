#pragma once

class CutSetting;
class QXmlStreamReader;
class QXmlStreamWriter;

// The layer settings inside a library entry's "CutSetting" element.
// Reading starts on the element's start tag and leaves the reader on its end
// tag; writing fills in the element the caller opened and closes.
void ReadCutSettingElement(QXmlStreamReader& xml, CutSetting& setting);
void WriteCutSettingElement(QXmlStreamWriter& xml, const CutSetting& setting);
