// The round-trip harness itself: a record that forgets to give back one
// field of a shape or of its layer is caught, whichever field it is. The
// snapshot of the harness leaves most of them out; the saved project holds
// them all.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "document/ellipseshape.h"
#include "document/polygonshape.h"
#include "shaperecordfixture.h"

namespace {

// Makes its change when made and again on redo; its undo gives nothing back.
class ForgetfulRecord : public UndoNode
{
public:
    explicit ForgetfulRecord(std::function<void()> change) : apply(std::move(change)) { apply(); }
    QString GetName() const override { return QStringLiteral("Forgetful"); }
    void Undo() override {}
    void Redo() override { apply(); }

private:
    std::function<void()> apply;
};

using RoundTripHarness = ShapeRecordFixture;

// The messages of the failures that `run` reports, kept from the test's
// own result.
std::string FailuresOf(const std::function<void()>& run)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run();
    }
    std::string messages;
    for (int i = 0; i < results.size(); ++i)
        messages += results.GetTestPartResult(i).message() + std::string("\n");
    return messages;
}

TEST_F(RoundTripHarness, ARecordThatForgetsAFieldOfAShapeOrItsLayerFails)
{
    struct Case {
        const char* field;
        std::function<void(ShapeRecordFixture::Scene&)> change;
    };
    const Case cases[] = {
        {"rectangle width", [](Scene& sc) { sc.a->halfWidth = 7.25f; }},
        {"rectangle corner radius", [](Scene& sc) { sc.a->cornerRadius = 0.75f; }},
        {"text height", [](Scene& sc) { sc.text->height = 12.5f; }},
        {"text bend", [](Scene& sc) {
             sc.text->bend = sc.text->bendActive = true;
             sc.text->bendY = 3.5f;
         }},
        {"bitmap size", [](Scene& sc) { sc.bitmap->halfWidth = 44.0f; }},
        {"layer tab size", [](Scene& sc) { sc.layer->tabSize = 2.25f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ResetDocument();
        Scene sc = BuildScene();
        const std::string failures =
            FailuresOf([&] { ExpectRoundTrip([&] { return std::make_unique<ForgetfulRecord>([&] { c.change(sc); }); }); });
        EXPECT_NE(failures.find("the saved projects differ"), std::string::npos) << failures;
    }
    // Ellipses and polygons are not in the standard scene.
    struct Extra {
        const char* field;
        std::function<Shape*()> make;
        std::function<void(Shape*)> change;
    };
    const Extra extras[] = {
        {"ellipse radius", [this] { return Add<EllipseShape>("E", 4.0f, 3.0f); },
         [](Shape* s) { static_cast<EllipseShape*>(s)->rx = 9.5f; }},
        {"polygon sides", [this] { return Add<PolygonShape>("Y", 5.0f, 5.0f, 6); },
         [](Shape* s) { static_cast<PolygonShape*>(s)->sides += 2; }},
    };
    for (const Extra& e : extras) {
        SCOPED_TRACE(e.field);
        ResetDocument();
        Shape* shape = e.make();
        shape->layer = &layer;
        const std::string failures =
            FailuresOf([&] { ExpectRoundTrip([&] { return std::make_unique<ForgetfulRecord>([&] { e.change(shape); }); }); });
        EXPECT_NE(failures.find("the saved projects differ"), std::string::npos) << failures;
    }
}

} // namespace
