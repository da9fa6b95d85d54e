/*
 * Runs the whole planner on generated scenes and checks the plans it leaves in CutBuilder. A Scene
 * owns the input, Build turns it into entries, and Dump writes these as text for comparison with a
 * golden file. Dump rounds to three decimals, so the stricter tests add a digest of the exact bits
 * or compare the vertex lists directly. Further tests cover the order of pre-sort groups, equal
 * plans from shared and copied lists, and cancelling through the progress dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>

#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "planning/cutbuilder.h"
#include "logcapture.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;
using plantest::Polyline;
using plantest::Square;

// Whole plans built by the main pass, each dumped as text and compared with
// a golden file in data/. To remake the golden files after a deliberate
// change (then read every diff before committing):
//   KX_UPDATE_GOLDEN=1 build-test/tests/planning/test_planning --gtest_filter='CutBuilderTest.*'

namespace {

// The document a fixture builds: its layers and shapes, owned here as the
// document would own them.
struct Scene {
    // Members are destroyed in reverse order, so the shapes go first, while the layers they point
    // to still exist.
    std::vector<std::unique_ptr<CutSetting>> layers;
    std::vector<std::unique_ptr<Shape>> shapes;

    // The layers are held by pointer, so the returned address stays valid when later calls make
    // the vector grow.
    CutSetting* AddLayer(std::initializer_list<int> types, int priority = 0)
    {
        layers.push_back(Layer(types, priority));
        CutSetting* s = layers.back().get();
        // The first layer is called "C00", the next "C01". The dump tells settings apart by this
        // name, so the order of the AddLayer calls shows in the golden files.
        s->name = QStringLiteral("C%1").arg(int(layers.size() - 1), 2, 10, QLatin1Char('0'));
        return s;
    }
    Shape* Add(std::unique_ptr<Shape> shape, CutSetting* layer)
    {
        // Only the shape itself gets the layer. Children of a group keep theirs, so whoever builds
        // a group sets the layer on each child.
        shape->layer = layer;
        shapes.push_back(std::move(shape));
        return shapes.back().get();
    }
    QList<Shape*> Input() const
    {
        QList<Shape*> list;
        for (const auto& s : shapes)
            list.append(s.get());
        return list;
    }
};

std::unique_ptr<PathShape> Circle(float cx, float cy, float r, int segments = 48)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < segments; ++i) {
        const double a = 2.0 * M_PI * i / segments;
        path->AddVertex(PathVertex::Line(Point2(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)))));
    }
    // The modulo closes the outline: with 48 segments the last prim runs from vertex 47 back to
    // vertex 0.
    for (int i = 0; i < segments; ++i)
        path->AddPrim(0, i, (i + 1) % segments);
    return path;
}

QString Num(float v)
{
    // Three decimals, and no "-0.000" for values that only round to zero.
    if (std::fabs(v) < 0.0005f)
        v = 0.0f;
    // Thus -0.0004 prints as "0.000" and -0.0006 as "-0.001".
    return QString::number(double(v), 'f', 3);
}

QString Pt(const Point2& p)
{
    return QStringLiteral("(%1 %2)").arg(Num(p.x), Num(p.y));
}

QString TypeName(int cutType)
{
    static const char* const names[] = {"line", "fill", "offsetfill", "scan+cut", "image", "tool"};
    // The type value is the index into the names, and a value outside the table prints as its
    // number instead of reading past the end.
    return cutType >= 0 && cutType < 6 ? QString::fromLatin1(names[cutType]) : QString::number(cutType);
}

// One line per plan setting and per plan entry: what a job writer reads.
QString Dump(CutBuilder& b)
{
    QString out;
    out += QStringLiteral("aborted %1, %2 settings, %3 entries\n")
               .arg(b.aborted ? 1 : 0)
               .arg(int(b.settings.size()))
               .arg(b.shapes.size());
    for (const auto& s : b.settings) {
        const SubLayer& sub = s->GetSubLayer();
        out += QStringLiteral("setting %1 sub %2: %3 priority %4 passes %5 kerf %6 sublayers %7\n")
                   .arg(s->name)
                   .arg(s->subLayerIndex)
                   .arg(TypeName(sub.type))
                   .arg(s->priority)
                   .arg(sub.numPasses)
                   .arg(Num(sub.kerf))
                   .arg(s->subLayers.size());
    }
    int i = 0;
    for (Shape* e : std::as_const(b.shapes)) {
        // The index is written before the null test, so a null slot uses up a number and the
        // numbers stay equal to the positions in the list.
        out += QStringLiteral("%1 ").arg(i++);
        if (!e) {
            out += QStringLiteral("null\n");
            continue;
        }
        // Settings split from one layer share its name, so the sub-layer index is needed to tell
        // them apart.
        const QString setting = e->layer ? QStringLiteral("%1/%2").arg(e->layer->name).arg(e->layer->subLayerIndex)
                                         : QStringLiteral("-");
        // This has to come before the cast below, which is valid for path entries only.
        if (e->GetType() != ShapeType::Path) {
            out += QStringLiteral("type %1 on %2\n").arg(e->GetType()).arg(setting);
            continue;
        }
        auto* p = static_cast<PathShape*>(e);
        const Rect2 r = p->GetBounds();
        out += QStringLiteral("%1 flags %2 verts %3 prims %4 bounds %5 %6 x %7 ")
                   .arg(setting)
                   .arg(int(p->planFlags))
                   .arg(p->verts.Size())
                   .arg(p->prims.Size())
                   .arg(Pt(Point2(r.x, r.y)), Num(r.w), Num(r.h));
        // An entry without prims has no first or last one to read. For a single closed outline
        // both points are the same, and they show where the cut starts.
        if (p->prims.Size() > 0)
            out += QStringLiteral("from %1 to %2")
                       .arg(Pt(p->verts[p->prims[0].p0].Pos()), Pt(p->verts[p->prims.Last().p1].Pos()));
        out += QLatin1Char('\n');
    }
    return out;
}


// Remembers the range of every progress dialog the build opens; the last
// event a dialog receives is the hide of its final reset.
struct DialogWatch : QObject {
    int maximum = -1;
    int dialogs = 0;
    QSet<QObject*> seen;
    // A filter on the application sees the events of every widget, so the dialog is found although
    // the builder creates it internally.
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (auto* d = qobject_cast<QProgressDialog*>(o)) {
            if (!seen.contains(o)) {
                seen.insert(o);
                ++dialogs;
            }
            // The range is read at the hide, when the build has finished setting it; a later hide
            // overwrites an earlier one. Without any hide the maximum stays at -1.
            if (e->type() == QEvent::HideToParent)
                maximum = d->maximum();
        }
        // Returning false lets each event go on to its receiver, so watching does not change how
        // the dialog behaves.
        return false;
    }
};

// One row per golden file. The make function fills an empty scene, and treeBuilt and progressMax
// are checked apart from the dump, because neither shows in the plan's text.
struct Fixture {
    const char* name;
    quint32 options;
    bool treeBuilt;  // whether any layer needs the containment tree
    int progressMax; // 5000 per pre-sort group, at least one group
    std::function<void(Scene&)> make;
};

constexpr quint32 kOptimize = CutBuilder::Optimize;
constexpr quint32 kInnerFirst = CutBuilder::Optimize | CutBuilder::InnerToOuter;

// The name becomes part of the golden file's name, so renaming a row means renaming its file. Even
// the empty scene expects 5000 steps, since there is at least one group.
const Fixture kFixtures[] = {
    {"empty", kOptimize, false, 5000, [](Scene&) {}},
    {"tool_and_switched_off", kOptimize, false, 5000,
     [](Scene& s) {
         CutSetting* tool = s.AddLayer({CutType::Tool});
         CutSetting* off = s.AddLayer({CutType::Line});
         off->doOutput = false;
         s.Add(Square(0, 0, 10), tool);
         s.Add(Square(20, 0, 10), off);
     }},
    {"lines_with_kerf", kOptimize, true, 5000,
     [](Scene& s) {
         // The kerf is what calls for the containment tree here; the next row has the same two
         // squares without kerf or inner-first order and must do without it.
         CutSetting* line = s.AddLayer({CutType::Line});
         line->GetSubLayer().kerf = 0.1f;
         s.Add(Square(0, 0, 10), line);
         s.Add(Square(3, 3, 4), line);
         s.Add(Polyline({Point2(20, 0), Point2(30, 5), Point2(20, 10)}, false), line);
     }},
    {"lines_without_tree", kOptimize, false, 5000,
     [](Scene& s) {
         CutSetting* line = s.AddLayer({CutType::Line});
         s.Add(Square(0, 0, 10), line);
         s.Add(Square(3, 3, 4), line);
     }},
    {"fill_and_cut", kInnerFirst, true, 5000,
     [](Scene& s) {
         // The circle of radius 4 lies in the middle of the 20 mm square and the third shape
         // stands apart, so the plan has one nested pair and one lone outline.
         CutSetting* layer = s.AddLayer({CutType::Fill, CutType::Line});
         layer->subLayers[0].interval = 1.0f;
         s.Add(Square(0, 0, 20), layer);
         s.Add(Circle(10, 10, 4), layer);
         s.Add(Square(30, 0, 10), layer);
     }},
    {"fill_and_cut_far_hole", kInnerFirst, true, 5000,
     [](Scene& s) {
         // The fill ends next to the plate's corner, far from the hole: only
         // the nesting puts the hole first.
         CutSetting* layer = s.AddLayer({CutType::Fill, CutType::Line});
         layer->subLayers[0].interval = 1.0f;
         // The lone square is added first and the hole last, so input order cannot put the hole
         // before its plate by chance.
         s.Add(Square(30, 0, 10), layer);
         s.Add(Square(0, 0, 20), layer);
         s.Add(Circle(15, 15, 3), layer);
     }},
    {"two_groups", kOptimize, false, 10000,
     [](Scene& s) {
         // The score run alone would zig-zag between the layers.
         CutSetting* first = s.AddLayer({CutType::Line}, 0);
         // The second priority makes a second group, hence 10000 steps. The first layer holds the
         // squares at x = 0 and 40, the other those at 20 and 60, so the nearest next square is
         // always on the other layer.
         CutSetting* second = s.AddLayer({CutType::Line}, 1);
         for (int i = 0; i < 4; ++i)
             s.Add(Square(float(i) * 20, 0, 5), i % 2 ? second : first);
     }},
};

QString GoldenPath(const char* name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/cutbuilder_%1.txt").arg(QLatin1String(name));
}

} // namespace

TEST(CutBuilderTest, EndToEndGolden)
{
    // Only the variable's presence counts, so setting it to 0 also rewrites the files.
    const bool update = qEnvironmentVariableIsSet("KX_UPDATE_GOLDEN");
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        Scene scene;
        f.make(scene);
        TestProtocol protocol(false, false);
        CutBuilder b;
        b.options = f.options;
        // The log capture and the dialog watch must exist before Build, as they only catch what
        // happens while they live.
        plantest::LogCapture log;
        DialogWatch watch;
        AppState::DebugLogging = true; // the tree's build time is a detail line
        b.Build(scene.Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
        AppState::DebugLogging = false;

        EXPECT_FALSE(b.aborted);
        EXPECT_EQ(watch.dialogs, 1);
        EXPECT_EQ(watch.maximum, f.progressMax);
        EXPECT_EQ(log.Has(QStringLiteral("PathTree build:")), f.treeBuilt);
        const int took = log.lines.indexOf(QRegularExpression(QStringLiteral("^CutBuilder took: \\d+ ms$")));
        // indexOf returns -1 if the line is missing, and the next check makes sure a line follows
        // it, so the access to took + 1 stays in range. A failed ASSERT ends the whole test,
        // leaving the later fixtures unchecked.
        ASSERT_GE(took, 0);
        ASSERT_LT(took + 1, log.lines.size());
        EXPECT_EQ(log.lines.at(took + 1), QString(30, QLatin1Char('-')));

        const QString dump = Dump(b);
        const QString path = GoldenPath(f.name);
        if (update) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(dump.toUtf8());
            // In update mode the dump is written and not compared, but the checks on dialog, log
            // and tree above have already run.
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
    }
}

// Every plan entry alike, bit for bit: what the job writer reads.
void ExpectSamePlan(CutBuilder& a, CutBuilder& b)
{
    // Equal dumps mean equal entry counts and types, which the indexing and the casts below depend
    // on. The ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(Dump(a).toStdString(), Dump(b).toStdString());
    for (int i = 0; i < a.shapes.size(); ++i) {
        Shape* x = a.shapes.at(i);
        Shape* y = b.shapes.at(i);
        if (!x || !y || x->GetType() != ShapeType::Path)
            continue;
        auto* p = static_cast<PathShape*>(x);
        auto* q = static_cast<PathShape*>(y);
        // The lists are compared exactly, as two vertices less than a thousandth apart can look
        // the same in the dump.
        EXPECT_EQ(p->verts.Items(), q->verts.Items()) << "entry " << i;
        EXPECT_EQ(p->prims.Items(), q->prims.Items()) << "entry " << i;
        EXPECT_EQ(p->startVertex, q->startVertex) << "entry " << i;
    }
}

TEST(CutBuilderTest, FlatCopiesHoldingTheShapesListsPlanAsCopiedOnes)
{
    // Plates with holes on two cut lines with kerf, and words of ringed
    // glyphs on a fill with a cut line: outlines whose flat copies can hold
    // the document's lists, planned once so and once from lists that every
    // copy must copy.
    auto plates = [](Scene& s) {
        CutSetting* layer = s.AddLayer({CutType::Line, CutType::Line});
        layer->subLayers[0].kerf = 0.1f;
        layer->subLayers[1].kerf = 0.1f;
        // Three columns and two rows at a pitch of 6: for i = 4 the plate starts at (6, 6) and its
        // hole is centred on (8, 8).
        for (int i = 0; i < 6; ++i) {
            s.Add(Square(float(i % 3) * 6, float(i / 3) * 6, 4), layer);
            s.Add(Circle(float(i % 3) * 6 + 2, float(i / 3) * 6 + 2, 1, 24), layer);
        }
    };
    auto words = [](Scene& s) {
        CutSetting* layer = s.AddLayer({CutType::Fill, CutType::Line});
        layer->subLayers[0].interval = 0.5f;
        for (int w = 0; w < 2; ++w) {
            auto word = std::make_unique<GroupShape>();
            for (int g = 0; g < 3; ++g) {
                auto glyph = Circle(float(w * 12 + g * 4), 0, 1.5f, 32);
                std::unique_ptr<PathShape> hole = Circle(float(w * 12 + g * 4), 0, 0.7f, 16);
                // Reversing the hole makes it run against the outer ring before both become one
                // shape.
                hole->Reverse();
                glyph->AppendPath(*hole);
                // Scene::Add will set the layer of the group alone, so each glyph gets its own
                // here.
                glyph->layer = layer;
                word->AddChild(std::move(glyph), false);
            }
            s.Add(std::move(word), layer);
        }
    };
    std::vector<std::pair<const char*, std::function<void(Scene&)>>> scenes = {{"plates", plates}, {"words", words}};
    for (const Fixture& f : kFixtures)
        scenes.emplace_back(f.name, f.make);
    for (const auto& [name, make] : scenes) {
        SCOPED_TRACE(name);
        CutBuilder plans[2];
        Scene scenesBuilt[2];
        for (int k = 0; k < 2; ++k) {
            make(scenesBuilt[k]);
            // The lambda calls itself for the children of a group, which needs a named
            // std::function captured by reference.
            std::function<void(Shape*)> unsharable = [&](Shape* shape) {
                if (shape->GetType() == ShapeType::Path)
                    static_cast<PathShape*>(shape)->verts.SetUnsharable(true);
                if (shape->GetType() == ShapeType::Group)
                    for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
                        unsharable(c);
            };
            // Only the second scene is marked, and before Build, so the two runs differ in nothing
            // but whether the lists can be shared.
            if (k == 1)
                for (const auto& shape : scenesBuilt[k].shapes)
                    unsharable(shape.get());
            TestProtocol protocol(false, false);
            // Both runs use the same options, also for fixtures that elsewhere run without the
            // inner-first order.
            plans[k].options = kInnerFirst;
            plans[k].Build(scenesBuilt[k].Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
            ASSERT_FALSE(plans[k].aborted);
        }
        ExpectSamePlan(plans[0], plans[1]);
    }
}

TEST(CutBuilderTest, PreSortGroupsNeverInterleave)
{
    // Layers in priority order 2, 0, 1 placed so that the nearest next path
    // always lies on another layer.
    Scene scene;
    CutSetting* layers[] = {scene.AddLayer({CutType::Line}, 2), scene.AddLayer({CutType::Line}, 0),
                            scene.AddLayer({CutType::Line}, 1)};
    // The squares stand 7 apart and change layer at each step, so each layer gets four of the
    // twelve, spread over the whole row.
    for (int i = 0; i < 12; ++i)
        scene.Add(Square(float(i) * 7, float(i % 2) * 3, 4), layers[i % 3]);
    TestProtocol protocol(false, false);
    CutBuilder b;
    b.SetOption(CutBuilder::Optimize, true);
    DialogWatch watch;
    b.Build(scene.Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
    ASSERT_FALSE(b.aborted);
    ASSERT_EQ(b.shapes.size(), 12);
    EXPECT_EQ(watch.maximum, 3 * 5000) << "one group per layer";
    QVector<int> priorities;
    for (Shape* e : std::as_const(b.shapes))
        priorities.append(e->layer->priority);
    // Lower priority numbers come first, whatever the order in which the layers were added, and no
    // group is entered twice.
    EXPECT_EQ(priorities, (QVector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
}

TEST(CutBuilderTest, CancelSetsAborted)
{
    // The dialog's own updates run the event loop only once it shows, after
    // half a second; a protocol that keeps the loop running while it is
    // asked about the machine lets the timer press Cancel at once.
    struct PumpingProtocol : TestProtocol {
        PumpingProtocol() : TestProtocol(false, false) {}
        bool IsGalvo() override
        {
            // This is where the timer gets its turn: the builder's question about the machine runs
            // the pending events, among them the timeout that presses Cancel.
            QCoreApplication::processEvents();
            return false;
        }
    };
    Scene scene;
    CutSetting* fill = scene.AddLayer({CutType::Fill, CutType::Line});
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < 10; ++i) {
            Shape* s = scene.Add(Square(float(i) * 6, float(g) * 6, 5), fill);
            // Each row of ten squares gets its own cutOrder, so the forty shapes fall into four
            // orders.
            s->cutOrder = quint32(g);
        }
    }
    PumpingProtocol protocol;
    CutBuilder b;
    b.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
    // A QPointer becomes null when its object is destroyed, so it can be tested after the build,
    // where a plain pointer would dangle.
    QPointer<QProgressDialog> cancelled;
    QTimer timer;
    // An interval of 0 fires each time the event loop has nothing else to do, so the first pass
    // that finds a dialog cancels it.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QProgressDialog*>(w);
            if (d && !d->wasCanceled()) {
                d->cancel();
                cancelled = d;
                timer.stop();
            }
        }
    });
    timer.start();
    plantest::LogCapture log;
    b.Build(scene.Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
    timer.stop();

    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(b.aborted);
    EXPECT_TRUE(cancelled.isNull()) << "the dialog is gone with the build";
    EXPECT_FALSE(log.Has(QStringLiteral("CutBuilder took:"))) << "the build stopped early";
    EXPECT_TRUE(b.finished.isEmpty()) << "stopped within the first group";

    // The partial plan is dropped and the builder makes a whole plan again.
    b.Clear();
    // A new scene and a protocol that runs no events make the second build independent of the
    // cancelled one; its single square must give exactly one entry.
    Scene small;
    small.Add(Square(0, 0, 10), small.AddLayer({CutType::Line}));
    TestProtocol quiet(false, false);
    b.Build(small.Input(), Point2(0, 0), &quiet, Matrix2x3::Identity);
    EXPECT_FALSE(b.aborted);
    EXPECT_EQ(b.shapes.size(), 1);
}

namespace {

// FNV-1a over every bit a job writer reads of a path entry: its vertices
// with their control points, its prims, the start vertex, the flags and
// the scan angle.
quint64 EntryDigest(const PathShape& p)
{
    // The fields are fed in a fixed order, and that order is part of the result: moving or adding
    // a mix call changes every recorded digest.
    quint64 h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t size) {
        const auto* c = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            // The byte is mixed in before the multiplication, as FNV-1a demands. Working on raw
            // bytes makes 0.0 and -0.0 differ, which the dump hides, and ties the digest to the
            // machine's byte order.
            h ^= c[i];
            h *= 1099511628211ull;
        }
    };
    for (const PathVertex& v : p.verts) {
        // Copying the fields into an array hashes just these six values, without padding or other
        // members of the vertex.
        const float f[6] = {v.x, v.y, v.c0x, v.c0y, v.c1x, v.c1y};
        mix(f, sizeof f);
        mix(&v.sm, sizeof v.sm);
    }
    for (const PathPrim& q : p.prims) {
        const qint32 i[3] = {q.type, q.p0, q.p1};
        mix(i, sizeof i);
    }
    mix(&p.startVertex, sizeof p.startVertex);
    mix(&p.planFlags, sizeof p.planFlags);
    mix(&p.scanAngle, sizeof p.scanAngle);
    return h;
}

QString DumpWithDigests(CutBuilder& b)
{
    QString out = Dump(b);
    for (int i = 0; i < b.shapes.size(); ++i) {
        Shape* e = b.shapes.at(i);
        // Null slots and other shape types get no digest line. The index matches the entry numbers
        // in the dump above, and 16 padded hex digits keep the lines equally long.
        if (e && e->GetType() == ShapeType::Path)
            out += QStringLiteral("%1 digest %2\n").arg(i).arg(EntryDigest(*static_cast<PathShape*>(e)), 16, 16,
                                                                QLatin1Char('0'));
    }
    return out;
}

// n outlines: 3 mm plates on a grid, each with a round hole of its own.
void PlatesWithHoles(Scene& s, int n, CutSetting* layer)
{
    const int pairs = n / 2;
    // For n = 200 there are 100 pairs in 10 columns. The pitch of 4 leaves 1 mm between the 3 mm
    // plates; an odd n loses its last outline.
    const int columns = int(std::ceil(std::sqrt(double(pairs))));
    for (int i = 0; i < pairs; ++i) {
        const float x = float(i % columns) * 4.0f;
        const float y = float(i / columns) * 4.0f;
        s.Add(Square(x, y, 3.0f), layer);
        // The hole is added as a shape of its own, so only its position ties it to the plate,
        // unlike the glyphs below.
        std::unique_ptr<PathShape> hole = Circle(x + 1.5f, y + 1.5f, 0.75f, 24);
        s.Add(std::move(hole), layer);
    }
}

// n outlines as text: ringed glyphs (an outline and a hole in one shape)
// in words of eight, a group each.
void Words(Scene& s, int n, CutSetting* layer)
{
    const int glyphs = n / 2;
    const int perLine = 24;
    for (int i = 0; i < glyphs; i += 8) {
        auto word = std::make_unique<GroupShape>();
        // The limit keeps the last word short: 200 outlines are 100 glyphs, which make twelve
        // words of eight and one of four.
        for (int k = i; k < std::min(glyphs, i + 8); ++k) {
            // Glyphs stand 3 apart and each new word adds 2: glyph 7 starts at 21 and glyph 8 at
            // 26. With 24 to a line, three words share it.
            const float x = float(k % perLine) * 3.0f + float((k % perLine) / 8) * 2.0f;
            const float y = float(k / perLine) * 5.0f;
            std::unique_ptr<PathShape> glyph = Circle(x + 1.25f, y + 1.75f, 1.2f, 32);
            std::unique_ptr<PathShape> hole = Circle(x + 1.25f, y + 1.75f, 0.6f, 16);
            hole->Reverse();
            glyph->AppendPath(*hole);
            // The group built here passes no layer down, so each glyph is given the layer
            // directly.
            glyph->layer = layer;
            word->AddChild(std::move(glyph), false);
        }
        s.Add(std::move(word), layer);
    }
}

} // namespace

TEST(CutBuilderTest, LargerSetUpsPlanBitForBitAsRecorded)
{
    // The layer set-ups the planning benchmark times, two hundred outlines
    // each: the faster paths of the builder must make exactly these plans.
    // Each golden file holds the plan's dump and a digest of every entry.
    struct SetUp {
        const char* name;
        std::function<void(Scene&)> make;
        bool everyOption = false; // every option of the score run but the sweep
    };
    auto twoSubLayers = [](int first) {
        // The value is captured by copy, because the parameter is gone by the time the scene is
        // made.
        return [first](Scene& s) {
            CutSetting* layer = s.AddLayer({first, CutType::Line});
            layer->subLayers[0].interval = 0.1f;
            layer->subLayers[1].interval = 0.1f;
            layer->subLayers[0].kerf = 0.1f;
            layer->subLayers[1].kerf = 0.1f;
            PlatesWithHoles(s, 200, layer);
        };
    };
    auto text = [](int scanOpt) {
        return [scanOpt](Scene& s) {
            CutSetting* layer = s.AddLayer({CutType::Fill, CutType::Line});
            layer->subLayers[0].interval = 0.1f;
            layer->subLayers[1].interval = 0.1f;
            // scanOpt is all that separates the two text set-ups; their outlines and intervals are
            // the same.
            layer->subLayers[0].scanOpt = scanOpt;
            Words(s, 200, layer);
        };
    };
    const SetUp setUps[] = {
        {"fill_line_merge_all", twoSubLayers(CutType::Fill)},
        {"line_line", twoSubLayers(CutType::Line)},
        {"text_individual", text(0)},
        {"text_by_group", text(1)},
        {"all_optimizer_options", [](Scene& s) {
             CutSetting* layer = s.AddLayer({CutType::Line});
             layer->subLayers[0].interval = 0.1f;
             layer->subLayers[0].kerf = 0.1f;
             PlatesWithHoles(s, 200, layer);
         }, true},
    };
    const bool update = qEnvironmentVariableIsSet("KX_UPDATE_GOLDEN");
    for (const SetUp& setUp : setUps) {
        SCOPED_TRACE(setUp.name);
        // Created only for the set-up that needs it and anew in each pass, so its optimizer
        // settings cannot reach another set-up. Being declared before the scene and the builder,
        // it also outlives both.
        std::unique_ptr<AppState> app;
        if (setUp.everyOption) {
            app = std::make_unique<AppState>();
            app->document = MakeOwned<Document>();
            OptimizeSettings& o = app->document->optimizeSettings;
            o.innerToOuter = o.reduceTravel = o.hideBacklash = o.reduceDirChanges = true;
            o.chooseCorners = o.allowReverse = o.optimalEntryPoint = true;
        }
        Scene scene;
        setUp.make(scene);
        TestProtocol protocol(false, false);
        CutBuilder b;
        b.options = kInnerFirst;
        b.Build(scene.Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
        ASSERT_FALSE(b.aborted);
        const QString dump = DumpWithDigests(b);
        // The extra "digest" in the name keeps these files apart from those of the end-to-end
        // test.
        const QString path = QStringLiteral(KX_TEST_DATA_DIR "/cutbuilder_digest_%1.txt").arg(QLatin1String(setUp.name));
        QFile file(path);
        if (update) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(dump.toUtf8());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // The text is compared as std::string, for which a failure prints the differing lines: a
        // digest line changing alone points to a difference below the dump's three decimals or in
        // a field it leaves out.
        EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
    }
}
