/*
 * Checks the hooks that surround a project read: image sharing through the document's pool, and
 * variable text through the program's settings. Begin and End run as a pair around the shapes
 * being added and pass the old state of the ImageCache preference along in a ShapeRead. An
 * AppState must be in scope with its preferences or variable text set, since the hooks are handed
 * only a document or an XML stream.
 */
#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/io/projectfile_hooks.h"
#include "document/io/shaperead.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/variabletextsettings.h"

namespace {

QImage HookPattern(int seed)
{
    // The largest value is 11 * 20 + 8 * 3 + 2 = 246, so no pixel wraps around in a byte and two
    // seeds give different images.
    QImage image(12, 9, QImage::Format_Grayscale8);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            image.scanLine(y)[x] = uchar(x * 20 + y * 3 + seed);
    return image;
}

} // namespace

TEST(ProjectFileHooks, ImagesShareDuringAReadAndStayWithTheirShapesAfter)
{
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    // Off at the start, so that the switch made by BeginImageRead and its undoing are both
    // visible.
    state.preferences->ImageCache = false;
    state.document = MakeOwned<Document>();
    Document& doc = *state.document;

    ShapeRead read;
    ProjectFileHooks::BeginImageRead(doc, read);
    EXPECT_TRUE(state.preferences->ImageCache);
    EXPECT_TRUE(read.imageCacheWasOff);
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_unique<BitmapShape>();
        ASSERT_TRUE(b->SetImage(HookPattern(1), false, false, false));
        doc.AddShape(std::move(b), false);
    }
    ASSERT_EQ(doc.imagePool.Size(), 1);
    // Three shapes were given equal pixels, so the pool holds one image with three users.
    EXPECT_EQ(doc.imagePool.UseCount(static_cast<BitmapShape*>(doc.GetFirstShape())->sourceHash), 3);
    ProjectFileHooks::EndImageRead(doc, read);

    EXPECT_FALSE(state.preferences->ImageCache) << "the preference is put back";
    EXPECT_FALSE(read.imageCacheWasOff);
    EXPECT_EQ(doc.imagePool.Size(), 0);
    // Delete one, then show the others: their pixels are theirs.
    std::unique_ptr<Shape> gone = doc.RemoveShape(doc.GetFirstShape(), false);
    // Destroys the removed shape before the others are drawn, so pixels still tied to it would
    // show up here.
    gone.reset();
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next()) {
        auto* b = static_cast<BitmapShape*>(s);
        EXPECT_TRUE(b->sourceHash.isEmpty());
        EXPECT_EQ(b->GetDisplayPixmap(1.0f).toImage().convertToFormat(QImage::Format_Grayscale8), HookPattern(1));
    }

    // With the preference on before the read, the pool stays.
    state.preferences->ImageCache = true;
    ShapeRead second;
    ProjectFileHooks::BeginImageRead(doc, second);
    auto b = std::make_unique<BitmapShape>();
    ASSERT_TRUE(b->SetImage(HookPattern(2), false, false, false));
    doc.AddShape(std::move(b), false);
    ProjectFileHooks::EndImageRead(doc, second);
    // One and not two: the three earlier shapes already left the pool at the first EndImageRead.
    EXPECT_EQ(doc.imagePool.Size(), 1);
    ProjectFileHooks::NumberImages(doc);
    EXPECT_EQ(doc.imagePool.imageNumbers.size(), 1);
}

TEST(ProjectFileHooks, VariableTextGoesThroughTheProgramsRecord)
{
    AppState state;
    state.variableText = MakeOwned<VariableTextSettings>();
    state.variableText->Current = 12;
    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        w.writeStartElement("VariableText");
        ProjectFileHooks::WriteVariableText(w);
        w.writeEndElement();
    }
    // Reset between writing and reading, so that the 12 has to come from the XML.
    state.variableText->Reset();
    QXmlStreamReader r(xml);
    ASSERT_TRUE(r.readNextStartElement());
    QString failure;
    EXPECT_TRUE(ProjectFileHooks::ReadVariableText(r, failure));
    EXPECT_EQ(state.variableText->Current, 12);

    // A list that cannot be loaded makes the read return false and names its path in the failure
    // text.
    QXmlStreamReader bad("<VariableText><Filename Value=\"/missing/list.csv\"/></VariableText>");
    ASSERT_TRUE(bad.readNextStartElement());
    EXPECT_FALSE(ProjectFileHooks::ReadVariableText(bad, failure));
    EXPECT_EQ(failure, QStringLiteral("Could not load CSV file /missing/list.csv"));
}
