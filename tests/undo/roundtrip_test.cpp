#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undodeleteshapes.h"

namespace {

using UndoRoundTripTest = ShapeRecordFixture;

// One record built on the standard scene.
struct RoundTripCase
{
    const char* label;
    QString name;  // the record's undo name
    std::function<std::unique_ptr<UndoNode>(ShapeRecordFixture::Scene&)> make;
};

QVector<RoundTripCase> ShapeAndPathCases()
{
    using Scene = ShapeRecordFixture::Scene;
    return {
        {"delete linked and locked", "Delete selection",
         [](Scene& sc) {
             return std::make_unique<UndoDeleteShapes>(
                 QVector<Shape*>{sc.a, sc.locked, sc.path, sc.bitmap, sc.source}, false);
         }},
        {"delete used and array", "Cut selection",
         [](Scene& sc) {
             return std::make_unique<UndoDeleteShapes>(QVector<Shape*>{sc.text, sc.crop, sc.array}, true);
         }},
    };
}

TEST_F(UndoRoundTripTest, ShapeAndPathRecords)
{
    for (const RoundTripCase& c : ShapeAndPathCases()) {
        SCOPED_TRACE(c.label);
        ResetDocument();
        Scene sc = BuildScene();
        selection.SetSelection({sc.source, sc.a, sc.path, sc.text});
        const QString name = ExpectRoundTrip([&] { return c.make(sc); });
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(UndoRoundTripTest, ListDestroyedAfterApplyOrUndoFreesEveryShape)
{
    for (const RoundTripCase& c : ShapeAndPathCases()) {
        SCOPED_TRACE(c.label);
        Scene sc;
        ExpectCleanTeardown(
            [&] {
                sc = BuildScene();
                selection.SetSelection({sc.source, sc.a, sc.path, sc.text});
            },
            [&] { return c.make(sc); });
    }
}

} // namespace
