/*
 * Puts a table of undo records through two checks: one takes each record through a round trip and
 * compares its name, the other checks that tearing down the undo list leaves no shape behind. A
 * table entry pairs a factory for one record with the name that record must report and, where the
 * standard scene does not suit it, a preparing step. Both tests walk the same table in the same
 * order: build the scene, select four shapes, prepare, then build the record, because the
 * factories read the scene as it stands at that moment. A new entry is therefore covered by both
 * checks.
 */
#include <gtest/gtest.h>

#include "document/barcodeshape.h"
#include "document/cutsetting.h"
#include "document/polygonshape.h"
#include "shaperecordfixture.h"
#include "undo/undoapplycroptoimage.h"
#include "undo/undobakevariabletext.h"
#include "undo/undochangebarcodesettings.h"
#include "undo/undochangecutpriority.h"
#include "undo/undochangecutpriority_bulk.h"
#include "undo/undochangecutsetting.h"
#include "undo/undochangepolygonsides.h"
#include "undo/undochangerectcornerradius.h"
#include "undo/undochangetabs.h"
#include "undo/undochangetabtype.h"
#include "undo/undochangetextbend.h"
#include "undo/undochangetextproperty.h"
#include "undo/undochangetextstring.h"
#include "undo/undocreateellipse.h"
#include "undo/undocreatepolygon.h"
#include "undo/undocreaterect.h"
#include "undo/undoduplicatearray.h"
#include "undo/undoduplicateshapes.h"
#include "undo/undoeditarray.h"
#include "undo/undoeditmaterialheight.h"
#include "undo/undoedittextshape.h"
#include "undo/undoflattenimagecrop.h"
#include "undo/undopasteshapes.h"
#include "undo/undoremovecropfromimage.h"
#include "undo/undoreplacebitmap.h"
#include "undo/undoreplacecutsetting.h"
#include "undo/undoscaleshapes.h"
#include "undo/undoshapelinks.h"

namespace {

using Scene = ShapeRecordFixture::Scene;

// The table is a member of the fixture because several entries reach the document, the selection
// or the name lookup through a captured this. Its entries can be used only while the test object
// lives.
class UndoEditRoundTripTest : public ShapeRecordFixture
{
protected:
    struct Case
    {
        // Identifies the entry in failure traces. The record name cannot do that, since entries
        // share names: "scale" and "flip" both expect "Scale Selection".
        const char* label;
        QString name;
        // Runs after prepare, so it can look up shapes that prepare has just added, such as "Pg"
        // and "Bc". The caller owns the record it returns.
        std::function<std::unique_ptr<UndoNode>(Scene&)> make;
        // Null when the standard scene will do. Both tests check it before the call, because
        // calling an empty std::function throws.
        std::function<void(Scene&)> prepare = nullptr;
    };

    // A grey picture of 40 x 20 pixels at 10 pixels per mm.
    static QImage Picture(int shade)
    {
        // 10000 dots per metre are 10 per mm, which makes the picture 4 x 2 mm. The function has
        // to be static, as lambdas that capture nothing call it.
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(QColor(shade, shade, shade));
        image.setDotsPerMeterX(10000);
        image.setDotsPerMeterY(10000);
        return image;
    }

    // Only builds lambdas: no shape or record exists until a test calls them, so the entries work
    // on whatever scene is current. A starting state should differ from what the record sets, or
    // the round trip would prove little. For example, the polygon starts with 5 sides and is set
    // to 8, the picture goes from shade 90 to shade 20, and "tab type" gives sc.a manual tabs
    // before asking for type 1.
    QVector<Case> Cases()
    {
        auto picture = [](Scene& sc) {
            sc.bitmap->halfWidth = 0.0f;
            sc.bitmap->SetImage(Picture(90), false, false, false);
            sc.bitmap->SetTransform(Placement(0.0f, 1.0f, 1.0f));
        };
        // The name and the type given here must match the Named() lookup and the static_cast in
        // the entry that uses this step; the cast itself checks nothing.
        auto polygon = [this](Scene&) { AddCounted<PolygonShape>("Pg", 2.0f, 2.0f, 5); };
        auto barcode = [this](Scene&) { AddCounted<BarCodeShape>("Bc", 5.0f, 5.0f); };
        // The scene starts with the image and its crop shape linked. "remove crop" uses that link
        // as it is, while "apply crop" has to make the link itself and so needs it gone first.
        auto unlinkCrop = [this](Scene& sc) { UndoShapeLinks::Unlink(&doc(), sc.bitmap, sc.crop); };
        return {
            {"text height", "Set text height",
             [](Scene& sc) { return std::make_unique<UndoChangeTextProperty>(QVector<TextShape*>{sc.text}, 7.0f, 1); }},
            {"text font", "Set text font",
             [](Scene& sc) { return std::make_unique<UndoChangeTextProperty>(QVector<TextShape*>{sc.text}, KXFont(0, "Sans Q")); }},
            {"text string", "Edit Text",
             [](Scene& sc) { return std::make_unique<UndoChangeTextString>(sc.text, "Other"); }},
            {"text bend", "Set text bend",
             [](Scene& sc) { return std::make_unique<UndoChangeTextBend>(sc.text, true, 30.0f, 2.0f); }},
            {"edit text", "Edit Text Shape",
             [](Scene& sc) {
                 // This text lives only until the lambda returns, so the record must have copied
                 // what it needs from it by the end of its constructor. Starting from a copy of
                 // sc.text limits the edit to the string and the placement.
                 TextShape edited;
                 edited.CopyFrom(*sc.text);
                 edited.SetText("Edited");
                 edited.SetTransform(Placement(0.1f, 2, 2));
                 return std::make_unique<UndoEditTextShape>(sc.text, &edited);
             }},
            {"barcode", "Edit BarCode Settings",
             [this](Scene&) {
                 return std::make_unique<UndoChangeBarCodeSettings>(static_cast<BarCodeShape*>(Named("Bc")), "X1", 0, 0,
                                                                    BarCodeSettingsBlock());
             },
             barcode},
            {"bake variable text", "Bake Variable Text",
             [this](Scene& sc) { return std::make_unique<UndoBakeVariableText>(QVector<Shape*>{sc.text, Named("Bc"), sc.a}); },
             [this, barcode](Scene& sc) {
                 // The barcode must be added before the next line looks it up by name. The barcode
                 // lambda is captured by value because the local one is gone once Cases() has
                 // returned.
                 barcode(sc);
                 static_cast<BarCodeShape*>(Named("Bc"))->variableMode = 2;
             }},
            {"polygon sides", "Set polygon sides",
             [this](Scene&) { return std::make_unique<UndoChangePolygonSides>(static_cast<PolygonShape*>(Named("Pg")), 8); },
             polygon},
            {"corner radius", "Set corner radius",
             [](Scene& sc) { return std::make_unique<UndoChangeRectCornerRadius>(sc.a, 0.5f); }},
            {"apply crop", "Apply Crop to Image",
             [](Scene& sc) { return std::make_unique<UndoApplyCropToImage>(sc.bitmap, sc.crop); }, unlinkCrop},
            {"remove crop", "Remove Crop from Image",
             [](Scene& sc) { return std::make_unique<UndoRemoveCropFromImage>(sc.bitmap, sc.crop); }},
            {"flatten crop", "Flatten Image Mask",
             [](Scene& sc) { return std::make_unique<UndoFlattenImageCrop>(sc.bitmap); }, picture},
            {"replace picture", "Replace Image",
             [](Scene& sc) { return std::make_unique<UndoReplaceBitmap>(sc.bitmap, Picture(20), "b.png", "Image", true, true); },
             picture},
            {"refresh picture", "Refresh Image",
             [](Scene& sc) { return std::make_unique<UndoReplaceBitmap>(sc.bitmap, Picture(20), "b.png", "Image", false, false); },
             picture},
            {"cut setting", "Set cut speed",
             [](Scene& sc) { return std::make_unique<UndoChangeCutSetting>(sc.layer, 8, 12.0f, 0); }},
            {"replace setting", "Change cut settings",
             [](Scene& sc) { return std::make_unique<UndoReplaceCutSetting>(sc.layer, CutSetting(), false); }},
            {"priority", "Change cut priority",
             [](Scene& sc) { return std::make_unique<UndoChangeCutPriority>(sc.layer, 3); }},
            {"priorities", "Sort Layer Order",
             [](Scene& sc) { return std::make_unique<UndoChangeCutPriority_Bulk>(QVector<CutSetting*>{sc.layer}, QVector<int>{4}); }},
            {"material height", "Set Material Height",
             [](Scene&) { return std::make_unique<UndoEditMaterialHeight>(4.0f, 0.0f); }},
            {"tab type", "Change tab type",
             [](Scene& sc) { return std::make_unique<UndoChangeTabType>(QVector<Shape*>{sc.a, sc.path}, 1); },
             [](Scene& sc) { sc.a->SetTabs({Point2(2, 0)}, true); }},
            {"add tab", "Add tab",
             [](Scene& sc) { return std::make_unique<UndoChangeTabs>(sc.a, 0, Point2(1, 1), true); }},
            {"wizard tabs", "Tab Wizard generated tabs",
             [](Scene& sc) { return std::make_unique<UndoChangeTabs>(sc.a, QVector<Point2>{{2, 0}, {-2, 0}}, true); }},
            {"duplicate", "Duplicate selection",
             [](Scene& sc) { return std::make_unique<UndoDuplicateShapes>(QVector<Shape*>{sc.a, sc.locked, sc.text, sc.bitmap, sc.group}); },
             // The duplicate command copies the selection, which undo selects again.
             [this](Scene& sc) { selection.SetSelection({sc.a, sc.locked, sc.text, sc.bitmap, sc.group}); }},
            {"duplicate array", "Duplicate Array",
             [](Scene& sc) { return std::make_unique<UndoDuplicateArray>(sc.array); },
             [this](Scene& sc) { selection.SetSelection({sc.source}); }},
            {"paste", "Paste selection",
             [](Scene& sc) { return std::make_unique<UndoPasteShapes>(QVector<Shape*>{sc.path, sc.text, sc.locked}, Point2(5, 5)); }},
            {"create rect", "Create Rect",
             [](Scene&) { return std::make_unique<UndoCreateRect>(Point2(1, 2), Point2(10, 4), 0, 1.0f); }},
            {"create ellipse", "Create Ellipse",
             [](Scene&) { return std::make_unique<UndoCreateEllipse>(Point2(1, 2), Point2(10, 4), 0); }},
            {"create polygon", "Create Polygon",
             [](Scene&) { return std::make_unique<UndoCreatePolygon>(Point2(1, 2), Point2(10, 4), 0, 6); }},
            {"create array", "Create Array",
             [](Scene& sc) {
                 // The sources are filled in first, since the array belongs to the record after
                 // the move and this pointer is then null.
                 auto array = std::make_unique<ArrayShape>();
                 array->sources = {sc.a, sc.path};
                 return std::make_unique<UndoEditArray>(std::move(array));
             }},
            {"add array sources", "Add Array Shapes",
             [](Scene& sc) { return std::make_unique<UndoEditArray>(sc.array, QVector<Shape*>{sc.a, sc.source}, false); }},
            {"remove last source", "Remove Array Shapes",
             [](Scene& sc) { return std::make_unique<UndoEditArray>(sc.array, QVector<Shape*>{sc.source}, true); },
             // The emptied array comes back on top of the drawing order.
             [this](Scene& sc) { doc().AddShape(doc().RemoveShape(sc.array, false), false); }},
            {"grid settings", "Remove Array Shapes",
             [](Scene& sc) {
                 // Starting from the array's own settings means that only the column count and the
                 // column spacing differ in the new grid.
                 GridArray g = sc.array->grid.CopySettings();
                 g.numCols = 3;
                 g.colSpace = 7.0f;
                 return std::make_unique<UndoEditArray>(sc.array, g);
             }},
            {"scale", "Scale Selection",
             [](Scene& sc) {
                 // The list is mixed on purpose: a locked shape, a text, an image together with
                 // its crop shape, an array source and a group all pass through one record.
                 return std::make_unique<UndoScaleShapes>(
                     QVector<Shape*>{sc.a, sc.locked, sc.path, sc.text, sc.crop, sc.bitmap, sc.source, sc.group, sc.model},
                     Point2(1.5f, 0.5f), Point2(1, 1));
             }},
            {"flip", "Scale Selection",
             [](Scene& sc) { return std::make_unique<UndoScaleShapes>(QVector<Shape*>{sc.source, sc.text, sc.a}, Point2(-1, 1), Point2(1, 1)); }},
        };
    }
};

// Takes each entry through the round trip and compares the name the helper hands back with the one
// in the table.
TEST_F(UndoEditRoundTripTest, EditRecords)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        // Without the reset, shapes of the entry before would stay in the document, and a name
        // such as "Bc", which two entries add, would be there twice.
        ResetDocument();
        Scene sc = BuildScene();
        // The selection is set before prepare runs, so that an entry such as "duplicate" can
        // replace it with its own.
        selection.SetSelection({sc.source, sc.a, sc.path, sc.text});
        if (c.prepare)
            c.prepare(sc);
        const QString name = ExpectRoundTrip([&] { return c.make(sc); });
        EXPECT_EQ(name, c.name);
    }
}

// Repeats the table for ownership: whether the list goes away with a record applied or undone, no
// shape may be leaked.
TEST_F(UndoEditRoundTripTest, ListDestroyedAfterApplyOrUndoFreesEveryShape)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        // Declared outside the two lambdas because they share it: the first fills it, the second
        // hands it to the factory. The pointers in it are good only for the scene built last.
        Scene sc;
        ExpectCleanTeardown(
            [&] {
                // Building the scene is left to the helper's set-up step, so that what it creates
                // falls inside the helper's own accounting.
                sc = BuildScene();
                selection.SetSelection({sc.source, sc.a, sc.path, sc.text});
                if (c.prepare)
                    c.prepare(sc);
            },
            [&] { return c.make(sc); });
    }
}

} // namespace
