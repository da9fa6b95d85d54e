/*
 * Checks how CutBuilder turns document shapes into plan entries and their layers into plan
 * settings. AddShape expands groups and separate outlines, applies the world and job transforms,
 * and leaves out what is not output. Entries lead back to the document through sourceShapes and
 * sourceGroup, and plan settings through sourceSetting. Parameters may come from a linked library
 * entry instead of the layer, and a shape type that cannot be flattened is logged and dropped.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include "document/cutlibrarylookup.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "planning/cutbuilder.h"
#include "logcapture.h"
#include "plantestsupport.h"

using plantest::Layer;
using plantest::Polyline;
using plantest::Square;

namespace {

// Builds a rectangle centred on (cx, cy) with sides of twice half: Rect(30, 0, 5) covers x 25 to
// 35 and y -5 to 5. The layer is held as a plain pointer, so it has to outlive the shape.
std::unique_ptr<RectShape> Rect(float cx, float cy, float half, CutSetting* layer)
{
    auto r = std::make_unique<RectShape>(half, half);
    r->layer = layer;
    r->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
    return r;
}

// A material library holding one setting under one link path.
class OneEntryLibrary : public CutLibraryLookup {
public:
    explicit OneEntryLibrary(CutSetting* s) : setting(s) {}
    const CutLibraryEntry* FindEntryByLinkPath(const QString& linkPath) const override
    {
        // The cast address is just a non-null handle meaning "found". It does not point at a real
        // CutLibraryEntry and must never be dereferenced; GetEntrySetting ignores it and returns
        // the one setting.
        return linkPath == QLatin1String("Wood/3mm") ? reinterpret_cast<const CutLibraryEntry*>(this) : nullptr;
    }
    const CutSetting* GetEntrySetting(const CutLibraryEntry*) const override { return setting; }
    CutSetting* setting;
};

} // namespace

TEST(FlattenTest, EqualPriorityLayersKeepOwnSettings)
{
    // Equal priorities happen with duplicated layers in a file and with -1
    // on layers nothing uses yet; each layer must still burn with its own
    // parameters.
    for (int priority : {0, -1, 7}) {
        // Names the priority in a failure message, since the same checks run for all three values.
        SCOPED_TRACE(priority);
        auto slow = Layer({CutType::Line}, priority);
        slow->GetSubLayer().speed = 10.0f;
        slow->name = QStringLiteral("Slow");
        auto fast = Layer({CutType::Line}, priority);
        fast->GetSubLayer().speed = 900.0f;
        fast->name = QStringLiteral("Fast");
        auto a = Rect(0, 0, 5, slow.get());
        auto b = Rect(20, 0, 5, fast.get());
        auto c = Rect(40, 0, 5, slow.get());

        CutBuilder builder;
        for (Shape* s : {static_cast<Shape*>(a.get()), static_cast<Shape*>(b.get()), static_cast<Shape*>(c.get())})
            builder.AddShape(s, Matrix2x3::Identity);
        ASSERT_EQ(builder.shapes.size(), 3);
        // Three shapes on two layers give two plan settings. Looking settings up by priority would
        // merge them into one, and the fast shape would then burn at the slow speed.
        ASSERT_EQ(builder.settings.size(), 2u);
        EXPECT_EQ(builder.shapes[0]->layer->GetSubLayer().speed, 10.0f);
        EXPECT_EQ(builder.shapes[1]->layer->GetSubLayer().speed, 900.0f);
        EXPECT_EQ(builder.shapes[1]->layer->name, QStringLiteral("Fast"));
        // Two shapes of one layer share its plan setting.
        EXPECT_EQ(builder.shapes[0]->layer, builder.shapes[2]->layer);
        // Plan settings carry the shared priority unchanged, so sourceSetting is what tells them
        // apart.
        for (const auto& s : builder.settings) {
            EXPECT_EQ(s->priority, priority);
            EXPECT_TRUE(s->sourceSetting == slow.get() || s->sourceSetting == fast.get());
        }
        EXPECT_EQ(builder.sourceShapes.Value(builder.shapes[1]), b.get());
    }
}

TEST(FlattenTest, GroupsExpandAndNameTheirOwner)
{
    auto layer = Layer({CutType::Line});
    auto outer = std::make_unique<GroupShape>();
    auto inner = std::make_unique<GroupShape>();
    // The pointer is kept because inner is moved into outer before the entries are compared with
    // it.
    GroupShape* innerRaw = inner.get();
    inner->AddChild(Rect(0, 0, 5, layer.get()), false);
    inner->AddChild(Rect(30, 0, 5, layer.get()), false);
    outer->AddChild(std::move(inner), false);
    outer->SetTransform(Matrix2x3::FromTranslation(Point2(100, 0)));

    CutBuilder builder;
    builder.AddShape(outer.get(), Matrix2x3::FromTranslation(Point2(0, 50)));
    ASSERT_EQ(builder.shapes.size(), 2);
    for (Shape* e : builder.shapes) {
        EXPECT_EQ(e->GetType(), ShapeType::Path);
        // The owner named is the group directly holding the rectangle, not the outermost one.
        EXPECT_EQ(e->sourceGroup, innerRaw);
    }
    // Machine coordinates: the world transform, then the job transform.
    EXPECT_EQ(builder.GetBounds(), Rect2(95, 45, 40, 10));
}

TEST(FlattenTest, SeparateRingsBecomeEntriesOfOneSource)
{
    auto layer = Layer({CutType::Line});
    auto rings = Square(0, 0, 10, layer.get());
    // The second square starts at x 20 and the first ends at 10, so the two outlines neither touch
    // nor nest and can be split into two entries.
    rings->AppendPath(*Square(20, 0, 10));
    CutBuilder builder;
    builder.AddShape(rings.get(), Matrix2x3::Identity);
    ASSERT_EQ(builder.shapes.size(), 2);
    EXPECT_EQ(builder.shapes[0]->layer, builder.shapes[1]->layer);
    // Both entries map back to the same document shape, so sourceShapes is many-to-one and cannot
    // be inverted without losing entries.
    EXPECT_EQ(builder.sourceShapes.Value(builder.shapes[0]), rings.get());
    EXPECT_EQ(builder.sourceShapes.Value(builder.shapes[1]), rings.get());
    EXPECT_EQ(builder.GetBounds(), Rect2(0, 0, 30, 10));
}

TEST(FlattenTest, LayersThatAreNotOutputGiveNothing)
{
    auto off = Layer({CutType::Line});
    // Two separate reasons for leaving a shape out: output switched off on a line layer, and a
    // tool layer whose output flag is left as it was made.
    off->doOutput = false;
    auto tool = Layer({CutType::Tool});
    auto a = Rect(0, 0, 5, off.get());
    auto b = Rect(0, 0, 5, tool.get());
    // The rectangles cache their outlines; count from there on.
    a->GetPath();
    b->GetPath();
    const int live = Shape::LiveCount();
    CutBuilder builder;
    builder.AddShape(a.get(), Matrix2x3::Identity);
    builder.AddShape(b.get(), Matrix2x3::Identity);
    EXPECT_TRUE(builder.shapes.isEmpty());
    // A skipped layer must not leave a plan setting behind either.
    EXPECT_TRUE(builder.settings.empty());
    EXPECT_EQ(Shape::LiveCount(), live) << "dropped entries are deleted";
}

TEST(FlattenTest, LinkedLibrarySettingGivesParametersLayerKeepsIdentity)
{
    auto libSetting = Layer({CutType::Line});
    libSetting->GetSubLayer().speed = 33.0f;
    libSetting->GetSubLayer().maxPower = 71.0f;
    libSetting->name = QStringLiteral("Plywood");
    OneEntryLibrary library(libSetting.get());

    auto layer = Layer({CutType::Line}, 4);
    layer->name = QStringLiteral("Outline");
    // Has to equal the path that OneEntryLibrary answers to, or the lookup returns null and the
    // layer's own parameters would be used.
    layer->LinkPath = QStringLiteral("Wood/3mm");
    LayerEntry shared;
    shared.index = 6;
    shared.color = Qt::red;
    shared.kind = 1;
    // A count other than 1 makes it visible whether the plan copied the entry with a fresh count
    // or altered the shared one.
    shared.useCount = 12;
    layer->SetLayerEntry(&shared);
    auto shape = Rect(0, 0, 5, layer.get());

    CutBuilder builder;
    builder.library = &library;
    builder.AddShape(shape.get(), Matrix2x3::Identity);
    ASSERT_EQ(builder.settings.size(), 1u);
    const CutSetting& plan = *builder.settings.front();
    // Speed and power come from the library, while name, priority and layer entry stay those of
    // the layer.
    EXPECT_EQ(plan.GetSubLayer().speed, 33.0f);
    EXPECT_EQ(plan.GetSubLayer().maxPower, 71.0f);
    EXPECT_EQ(plan.name, QStringLiteral("Outline"));
    EXPECT_EQ(plan.priority, 4);
    // The source is the setting that supplied the parameters, here the library's and not the
    // layer's.
    EXPECT_EQ(plan.sourceSetting, libSetting.get());
    ASSERT_NE(plan.GetLayerEntry(), nullptr);
    EXPECT_NE(plan.GetLayerEntry(), &shared) << "the plan never touches a shared layer entry";
    EXPECT_EQ(plan.GetLayerEntry()->index, 6);
    EXPECT_EQ(plan.GetLayerEntry()->color, QColor(Qt::red));
    EXPECT_EQ(plan.GetLayerEntry()->useCount, 1);
    EXPECT_EQ(shared.useCount, 12);
    EXPECT_TRUE(builder.sourceSettings.contains(libSetting.get()));

    // A library entry of another cut type is not followed.
    libSetting->GetSubLayer().type = CutType::Fill;
    // A new builder is needed because the first one already holds a plan setting made from the
    // library for this layer.
    CutBuilder other;
    other.library = &library;
    other.AddShape(shape.get(), Matrix2x3::Identity);
    ASSERT_EQ(other.settings.size(), 1u);
    // The speed falls back to the layer's own, and sourceSetting follows it back to the layer.
    EXPECT_EQ(other.settings.front()->GetSubLayer().speed, layer->GetSubLayer().speed);
    EXPECT_EQ(other.settings.front()->sourceSetting, layer.get());
}

TEST(FlattenTest, UnsupportedEntriesAreLoggedAndLeftOut)
{
    CutBuilder builder;
    QStringList lines;
    {
        plantest::LogCapture log;
        // Calls the last step directly with a group, since AddShape would expand the group before
        // getting there. The builder takes ownership, so the rejected shape is its to delete.
        builder.AddFlattenedPath(std::make_unique<GroupShape>(), nullptr);
        // Copied out because the capture ends with this block, before the expectations run.
        lines = log.lines;
    }
    EXPECT_TRUE(builder.shapes.isEmpty());
    // The entry must be missing from the builder's store as well as from the plan list.
    EXPECT_EQ(builder.EntryCount(), 0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), QStringLiteral("Can't add this shape type to flattened paths: Group"));
}
