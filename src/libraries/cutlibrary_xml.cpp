// The ".ckx" file: reading, writing and the safe save.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

#include "document/cutsetting.h"
#include "foundation/newoldfile.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutsettingelement.h"

namespace {

const QString kRoot = QStringLiteral("KestreluxLibrary");

} // namespace

// Path and display name are set before the file is opened, so they stay changed even when the load
// fails. A "DisplayName" attribute on the root later overrides the name taken from the file:
// "woods.ckx" gives "woods" until then.
bool CutLibrary::Load(const QString& path)
{
    m_FilePath = path;
    m_DisplayName = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_LastError = QStringLiteral("%1: %2").arg(path, file.errorString());
        qWarning() << "Cannot open library" << m_LastError;
        return false;
    }
    const bool ok = ReadXml(&file);
    // ReadXml knows just the device, so the path is put in front of its message here. This also
    // applies to a partial read, which returns true but leaves a message.
    if (!m_LastError.isEmpty())
        m_LastError = QStringLiteral("%1: %2").arg(path, m_LastError);
    return ok;
}

// Follows the same steps as Load and ReadXml up to the root element; a change to the start of one
// has to be made in the other. `name` is set to the file's base name before anything can fail, and
// `error` may be null.
bool CutLibrary::ReadDisplayName(const QString& path, QString& name, QString* error)
{
    name = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QXmlStreamReader xml(&file);
    xml.readNext();
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement()) {
        // An empty file ends in PrematureEndOfDocumentError. That one error is accepted as a
        // library without entries; another error before the first element means the file is not
        // XML.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, xml.errorString());
            return false;
        }
        return true;
    }
    if (xml.name() != kRoot) {
        if (error)
            *error = QStringLiteral("%1: not a library (root element \"%2\")").arg(path, xml.name().toString());
        return false;
    }
    const QXmlStreamAttributes attrs = xml.attributes();
    if (attrs.hasAttribute(QStringLiteral("DisplayName")))
        name = attrs.value(QStringLiteral("DisplayName")).toString();
    return true;
}

bool CutLibrary::ReadXml(QIODevice* device)
{
    m_LastError.clear();
    QXmlStreamReader xml(device);
    xml.readNext();  // the document start
    // Skips the XML declaration, comments and the like before the root. atEnd() also becomes true
    // on an error, so the loop ends on broken input.
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement()) {
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            m_LastError = xml.errorString();
            return false;
        }
        return true;  // no element at all: an empty library
    }
    if (xml.name() != kRoot) {
        m_LastError = QStringLiteral("not a library (root element \"%1\")").arg(xml.name().toString());
        return false;
    }
    const QXmlStreamAttributes rootAttrs = xml.attributes();
    if (rootAttrs.hasAttribute(QStringLiteral("DisplayName")))
        m_DisplayName = rootAttrs.value(QStringLiteral("DisplayName")).toString();

    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Material"))
            ReadMaterial(xml, xml.attributes().value(QStringLiteral("name")).toString());
        else
            xml.skipCurrentElement();
        // ReadMaterial returns early at the limit and leaves the reader inside the material.
        // Raising an error ends this loop and leads to the partial mark below. An error the reader
        // already has is kept, so that its message is not replaced.
        if (m_Entries.size() >= size_t(MaxEntries) && !xml.hasError())
            xml.raiseError(QStringLiteral("more than %1 entries").arg(MaxEntries));
    }

    m_Partial = false;
    if (xml.hasError()) {
        // Keep what was read so the user sees it, but mark the library so
        // that it is not saved back over the file without being asked.
        m_LastError = QStringLiteral("%1 on line %2").arg(xml.errorString()).arg(xml.lineNumber());
        m_Partial = true;
        qDebug() << "Library read stopped:" << m_LastError;
    }
    // AddEntry set the flag for each entry read, though reading a file is not an edit.
    m_Modified = false;
    RebuildLinkMap();
    return true;
}

// Reads the entries of one material. Each "CutSetting" inside an "Entry" becomes a library entry
// of its own with the attributes of that "Entry"; one without a "CutSetting" adds nothing.
// Elements with other names are skipped.
void CutLibrary::ReadMaterial(QXmlStreamReader& xml, const QString& material)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Entry")) {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        bool ok = false;
        float thickness = a.value(QStringLiteral("Thickness")).toFloat(&ok);
        // A missing or unreadable thickness becomes 0.
        if (!ok)
            thickness = 0.0f;
        // Just the number 1 locks an entry; a missing attribute or a word such as "true" does not
        // convert and leaves it unlocked.
        const bool locked = a.value(QStringLiteral("Locked")).toInt(&ok, 10) == 1 && ok;
        const QString desc = a.value(QStringLiteral("Desc")).toString();
        const QString title = a.value(QStringLiteral("NoThickTitle")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("CutSetting")) {
                xml.skipCurrentElement();
                continue;
            }
            CutSetting setting;
            // The loop relies on this call to leave the reader at the end tag of "CutSetting".
            ReadCutSettingElement(xml, setting);
            setting.doOutput = true;
            // A setting cut short by an XML error is dropped, while the entries added before it
            // stay.
            if (xml.hasError())
                return;
            AddEntry(material, thickness, desc, title, setting, locked);
            if (m_Entries.size() >= size_t(MaxEntries))
                return;
        }
    }
}

// Groups the entries by material, in the order of the material counts and by ascending id within
// each. Ids are not stored: 1 "Wood", 2 "Acrylic", 3 "Wood" come back as 1 "Acrylic", 2 "Wood", 3
// "Wood". An entry whose material has no count would not be written, so a rename in place has to
// adjust the counts.
bool CutLibrary::WriteXml(QIODevice* device) const
{
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    if (!m_DisplayName.isEmpty())
        xml.writeAttribute(QStringLiteral("DisplayName"), m_DisplayName);
    for (auto m = m_MaterialCounts.cbegin(); m != m_MaterialCounts.cend(); ++m) {
        xml.writeStartElement(QStringLiteral("Material"));
        xml.writeAttribute(QStringLiteral("name"), m.key());
        for (const auto& [id, entry] : m_Entries) {
            if (entry->Material != m.key())
                continue;
            xml.writeStartElement(QStringLiteral("Entry"));
            // Fixed at four decimals, so 2.5 is written as "2.5000".
            xml.writeAttribute(QStringLiteral("Thickness"), QString::number(double(entry->Thickness), 'f', 4));
            if (entry->Locked)
                xml.writeAttribute(QStringLiteral("Locked"), QStringLiteral("1"));
            xml.writeAttribute(QStringLiteral("Desc"), entry->Description);
            if (entry->HasNoThickness() && !entry->NoThickTitle.isEmpty())
                xml.writeAttribute(QStringLiteral("NoThickTitle"), entry->NoThickTitle);
            xml.writeStartElement(QStringLiteral("CutSetting"));
            WriteCutSettingElement(xml, *entry->Setting);
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // The root is closed as an element only: the file ends with its end tag
    // and no line break, as every library written so far does.
    xml.writeEndElement();
    return !xml.hasError();
}

// Also gives a library without a display name the base name of the file. The library's own path
// and modified flag are not changed; Save() resets the flag, and a caller saving under a new name
// sets the path itself.
bool CutLibrary::SaveToFile(const QString& path)
{
    if (m_DisplayName.isEmpty())
        m_DisplayName = QFileInfo(path).completeBaseName();

    // The whole document is built in memory first, so a failure while producing the XML is found
    // before the file is touched.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!WriteXml(&buffer)) {
        m_LastError = QStringLiteral("%1: the library could not be written").arg(path);
        return false;
    }
    buffer.close();

    QString error;
    if (!NewOldFileWriter().Write(path, data, NewOldFileWriter::OldCopy::Remove, &error)) {
        m_LastError = error;
        qWarning() << "Couldn't open library file for writing:" << error;
        return false;
    }
    return true;
}

// Returns false without writing when the library has no path yet. The modified flag is reset after
// a successful write, so a failed save still counts as unsaved.
bool CutLibrary::Save()
{
    if (m_FilePath.isEmpty())
        return false;
    if (m_Partial) {
        qWarning() << "Library" << m_FilePath << "was read only in part; not saved over";
        return false;
    }
    if (!SaveToFile(m_FilePath))
        return false;
    m_Modified = false;
    return true;
}
