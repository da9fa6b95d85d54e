#pragma once

#include "shapetestsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>
#include <memory>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"

// An application record with preferences and freshly built layer lists, so
// that every test writes and reads with the same fixed state.
struct ProjectFileState {
    AppState state;
    ProjectFileState()
    {
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
    }
    Preferences& prefs() { return *state.preferences; }
};

inline QByteArray WriteProjectBytes(Document& doc, int version, const QString& device = "Bench laser")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(doc.WriteProject(&buffer, version, device));
    return bytes;
}

// Reads bytes into a fresh document the way a project is opened.
inline std::unique_ptr<Document> ReadProjectBytes(const QByteArray& bytes, bool* ok = nullptr)
{
    auto doc = std::make_unique<Document>();
    doc->SetPathDataSharing(true);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const bool read = doc->ReadProject(&buffer);
    if (ok)
        *ok = read;
    return doc;
}

inline std::unique_ptr<Document> ReadShapeListBytes(const QByteArray& bytes, bool* ok = nullptr)
{
    auto doc = std::make_unique<Document>();
    doc->SetPathDataSharing(true);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const bool read = doc->ReadShapes(&buffer, false);
    if (ok)
        *ok = read;
    return doc;
}

// The bytes of one Shape element written on its own.
inline QByteArray ShapeElement(Document& doc, Shape& shape, int version)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(4);
    doc.PrepareForWrite();
    doc.WriteShape(&shape, version, w, QStringLiteral("Shape"));
    return bytes;
}

// A shape list document around the given Shape elements.
inline QByteArray ShapeListXml(const QByteArray& elements, int version = 1)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestreluxShapes FormatVersion=\""
           + QByteArray::number(version) + "\">\n" + elements + "\n</KestreluxShapes>\n";
}

// The text of the first element with the name in the XML.
inline QString FirstElementText(const QByteArray& xml, const QString& name)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
            return r.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return QString();
}

inline QVector<QXmlStreamAttributes> ElementsNamed(const QByteArray& xml, const QString& name)
{
    QVector<QXmlStreamAttributes> out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
            out.append(r.attributes());
    }
    return out;
}

