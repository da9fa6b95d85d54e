/*
 * Checks the document as a container: walking nested shapes, looking them up by position, layer or
 * rectangle, linking them, flipping them for a mirrored device and drawing thumbnails. Each test
 * builds a small tree with known positions and compares the answers with values worked out by
 * hand. Shapes point to layers and layers to entries that live in the test, so these must outlive
 * every query that follows the pointers. Operations that depend on the device or on preferences
 * need an AppState with preferences first.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/shapeiterator.h"
#include "document/sublayer.h"
#include "document/thumbnailrenderer.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "shapetestsupport.h"
#include "support/testtime.h"

namespace {

// The document takes ownership, so the returned pointer is valid only while the shape stays in it.
template <class T, class... Args>
T* AddTop(Document& doc, Args&&... args)
{
    auto shape = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = shape.get();
    doc.AddShape(std::move(shape), false);
    return raw;
}

// hx and hy are half sizes: a rectangle at (0, 0) with 10 and 10 reaches from -10 to 10 on both
// axes. The position lies in the transform, not in the outline.
std::unique_ptr<RectShape> RectAt(float cx, float cy, float hx, float hy, CutSetting* layer)
{
    auto r = std::make_unique<RectShape>(hx, hy);
    r->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
    r->layer = layer;
    return r;
}

// An application record with preferences, for the operations that read the
// current device's mirror flags.
struct WithPreferences {
    AppState state;
    // prefs() follows this pointer without a check, so it is set before a test can call it.
    WithPreferences() { state.preferences = MakeOwned<Preferences>(); }
    Preferences& prefs() { return *state.preferences; }
};

// A shape missing from the map shows as "?", so an unexpected visit appears in the failure text
// and does not vanish.
QString Names(const QVector<Shape*>& shapes, const QMap<Shape*, QString>& names)
{
    QStringList out;
    for (Shape* s : shapes)
        out << names.value(s, "?");
    return out.join(',');
}

} // namespace

// ---- walking the tree ---------------------------------------------------------

TEST(ShapeIterator, VisitsGroupsBeforeTheirChildrenAndOptionallySkipsThem)
{
    GroupShape root; // holds the chain A, G(B, C), E(), D, H(I(J))
    auto* a = AddTo<PathShape>(root);
    auto* g = AddTo<GroupShape>(root);
    auto* b = AddTo<PathShape>(*g);
    auto* c = AddTo<PathShape>(*g);
    auto* e = AddTo<GroupShape>(root);
    auto* d = AddTo<PathShape>(root);
    auto* h = AddTo<GroupShape>(root);
    auto* i = AddTo<GroupShape>(*h);
    auto* j = AddTo<PathShape>(*i);
    const QMap<Shape*, QString> names{{a, "A"}, {g, "G"}, {b, "B"}, {c, "C"}, {e, "E"},
                                      {d, "D"}, {h, "H"}, {i, "I"}, {j, "J"}};
    struct Case {
        bool descend;
        const char* expected;
    };
    for (const Case& k : {Case{true, "A,G,B,C,E,D,H,I,J"}, Case{false, "A,G,E,D,H"}}) {
        QVector<Shape*> seen;
        // The iterator already stands on the first shape, which is why the loop reads before it
        // advances. A plain while loop would miss A.
        ShapeIterator it(root.FirstChild());
        do
            seen.append(it.Current());
        while (it.Next(k.descend));
        // E is an empty group and must not end the walk. After C, the last child of G, the walk
        // climbs back up and goes on with E.
        EXPECT_EQ(Names(seen, names), k.expected) << "descend " << k.descend;
        EXPECT_EQ(it.Current(), nullptr);
        EXPECT_FALSE(it.Next(k.descend)) << "a finished walk stays finished";
    }
    // Starting on null counts as a finished walk: there is no current shape and Next is false.
    ShapeIterator none(nullptr);
    EXPECT_EQ(none.Current(), nullptr);
    EXPECT_FALSE(none.Next(true));
}

// ---- the shape list -------------------------------------------------------------

TEST(Document, CountsNestedNodesAndCollectsLeavesBehindTopGroups)
{
    Document doc;
    EXPECT_TRUE(doc.IsPristine());
    EXPECT_EQ(doc.GetFirstShape(), nullptr);
    EXPECT_EQ(doc.GetLastShape(), nullptr);

    auto group = std::make_unique<GroupShape>();
    auto* r = AddTo<RectShape>(*group, 1, 1);
    auto* nested = AddTo<GroupShape>(*group);
    auto* n1 = AddTo<PathShape>(*nested);
    auto* n2 = AddTo<PathShape>(*nested);
    auto* e = AddTo<EllipseShape>(*group, 1, 1);
    GroupShape* g = group.get();
    doc.AddShape(std::move(group), false);
    EXPECT_EQ(doc.CountShapes(), 6) << "1 + 3 + 2 nodes";
    EXPECT_FALSE(doc.IsPristine());

    auto* top = AddTop<PathShape>(doc);
    const QMap<Shape*, QString> names{{g, "G"}, {r, "R"}, {nested, "N"}, {n1, "N1"}, {n2, "N2"},
                                      {e, "E"}, {top, "T"}};
    // The flag adds groups only at the top level, so G is listed but the nested N is not. The two
    // members of N appear in both forms.
    EXPECT_EQ(Names(doc.CollectShapes(true), names), "G,R,N1,N2,E,T");
    EXPECT_EQ(Names(doc.CollectShapes(false), names), "R,N1,N2,E,T");

    // This document has no shapes, so the path alone takes away the pristine state.
    Document fresh;
    fresh.projectPath = "/tmp/x.kstx2";
    EXPECT_FALSE(fresh.IsPristine()) << "a saved project is not pristine";
}

TEST(Document, RecognisesOnlyItsOwnTopLevelShapes)
{
    Document doc;
    Document other;
    auto* mine = AddTop<PathShape>(doc);
    // Two shapes in each document mean that both the first and a later shape are looked up, not
    // just the head of a list.
    auto* mine2 = AddTop<PathShape>(doc);
    AddTop<PathShape>(other);
    auto* theirs = AddTop<PathShape>(other);
    auto* group = AddTop<GroupShape>(doc);
    auto* child = AddTo<PathShape>(*group);

    EXPECT_TRUE(doc.ContainsShape(mine));
    EXPECT_TRUE(doc.ContainsShape(mine2));
    EXPECT_FALSE(doc.ContainsShape(theirs)) << "a shape of another document";
    EXPECT_FALSE(doc.ContainsShape(child)) << "a group member";
    EXPECT_FALSE(doc.ContainsShape(nullptr));
    EXPECT_EQ(doc.RemoveShape(theirs, false), nullptr) << "another document's list stays intact";
    EXPECT_EQ(other.GetLastShape(), theirs);

    // Inserting after a foreign node appends instead of corrupting both lists.
    auto extra = std::make_unique<PathShape>();
    PathShape* x = extra.get();
    // theirs sits in the other list, so it is no valid place here. The shape goes to the end of
    // doc, and the last shape of other stays the same.
    doc.InsertShapeAfter(std::move(extra), false, theirs);
    EXPECT_EQ(doc.GetLastShape(), x);
    EXPECT_EQ(other.GetLastShape(), theirs);
}

TEST(Document, LinksAreSymmetricAndRemovedWithThePartner)
{
    Document doc;
    // The shapes are not added to the document, so links work on the pointers alone. Being local,
    // they are not owned by it either.
    PathShape a, b, c;
    doc.LinkShapes(&a, &b);
    EXPECT_EQ(doc.GetLinkedShape(&a), &b);
    EXPECT_EQ(doc.GetLinkedShape(&b), &a);
    // Removing the link through b must also clear the entry seen from a, so the count falls to 0
    // and not to 1.
    doc.RemoveShapeLink(&b);
    EXPECT_EQ(doc.GetLinkedShape(&a), nullptr);
    EXPECT_EQ(doc.LinkCount(), 0);

    GroupShape g;
    auto* used = AddTo<PathShape>(g);
    // Marks the member as used by another shape, which is the state a linked partner is in.
    used->usedByOther = 1;
    doc.LinkShapes(&c, used);
    // The link belongs to the member and not to the group that is passed in, so the group's
    // children have to be searched.
    doc.RemoveShapeLinksRecursive(&g);
    EXPECT_EQ(doc.LinkCount(), 0) << "a used member below a group is unlinked too";
}

// ---- queries -------------------------------------------------------------------

TEST(Document, FilledShapeAtPointPrefersHigherPriorityAndTheLowerOnATie)
{
    CutSetting low, high;
    for (CutSetting* l : {&low, &high})
        l->GetSubLayer().type = CutType::Fill;
    low.priority = 1;
    high.priority = 1;
    Document doc;
    Shape* lower = doc.GetLastShape();
    doc.AddShape(RectAt(0, 0, 10, 10, &low), false);
    lower = doc.GetLastShape();
    doc.AddShape(RectAt(5, 0, 10, 10, &high), false);
    Shape* upper = doc.GetLastShape();

    // The argument goes in as the priority reached so far and comes out as that of the shape
    // found. It is set back to -1 before each query so that an earlier result has no influence.
    qint32 best = -1;
    // The lower rectangle covers x from -10 to 10 and the upper one from -5 to 15, so x = 2 lies
    // in both. At -8 only the lower is hit, and at 40 neither.
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(2, 0), best, false), lower) << "equal priority";
    EXPECT_EQ(best, 1);
    // The shapes hold pointers to their layers, so raising the priority here takes effect without
    // touching them.
    high.priority = 3;
    best = -1;
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(2, 0), best, false), upper);
    EXPECT_EQ(best, 3);
    best = -1;
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(-8, 0), best, false), lower) << "only the lower is there";
    best = -1;
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(40, 0), best, false), nullptr);

    low.GetSubLayer().type = CutType::Line;
    high.GetSubLayer().type = CutType::Line;
    best = -1;
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(2, 0), best, false), nullptr) << "line layers are not filled";
}

TEST(Document, FilledShapeInsideAMovedGroupAnswersForTheGroup)
{
    CutSetting fill;
    fill.GetSubLayer().type = CutType::Fill;
    Document doc;
    auto group = std::make_unique<GroupShape>();
    group->AddChild(RectAt(0, 0, 2, 2, &fill), false);
    group->SetTransform(Matrix2x3::FromTranslation(Point2(100, 0)));
    GroupShape* g = group.get();
    doc.AddShape(std::move(group), false);
    qint32 best = -1;
    // The group moves its member to x 98 to 102, so (101, 1) is inside. The answer is the group at
    // the top level, not the member that was hit.
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(101, 1), best, false), g);
    best = -1;
    // This point would be inside the member if the group's transform were ignored.
    EXPECT_EQ(doc.GetFilledShapeAtPoint(Point2(1, 1), best, false), nullptr)
        << "the member's outline is placed by the group";
}

TEST(Document, LayerQueriesTakeWholeGroupsOnlyWhenEveryMemberIsOnTheLayer)
{
    LayerEntry entryA, entryB;
    CutSetting a, b;
    a.SetLayerEntry(&entryA);
    b.SetLayerEntry(&entryB);
    Document doc;
    doc.AddShape(RectAt(0, 0, 1, 1, &a), false);
    Shape* loose = doc.GetLastShape();
    auto mixed = std::make_unique<GroupShape>();
    mixed->AddChild(RectAt(0, 0, 1, 1, &a), false);
    Shape* mixedA = mixed->LastChild();
    mixed->AddChild(RectAt(0, 0, 1, 1, &b), false);
    GroupShape* mixedGroup = mixed.get();
    doc.AddShape(std::move(mixed), false);
    auto whole = std::make_unique<GroupShape>();
    whole->AddChild(RectAt(0, 0, 1, 1, &a), false);
    Shape* wholeA = whole->LastChild();
    GroupShape* wholeGroup = whole.get();
    doc.AddShape(std::move(whole), false);

    QVector<Shape*> nested;
    // A group whose members are all on the layer is returned as one shape. In the mixed group only
    // the matching member is returned, and it is also listed in nested.
    const QVector<Shape*> grouped = doc.GetShapesOnLayerGrouped(&entryA, &nested);
    EXPECT_EQ(grouped, (QVector<Shape*>{loose, mixedA, wholeGroup}));
    EXPECT_EQ(nested, QVector<Shape*>{mixedA}) << "the member of the mixed group sits in a group";
    EXPECT_FALSE(grouped.contains(mixedGroup));
    EXPECT_EQ(doc.GetShapesWithCutSettingGrouped(&a), grouped);

    // Without grouping the leaves are returned, so the whole group gives way to its member.
    EXPECT_EQ(doc.GetShapesOnLayer(&entryA), (QVector<Shape*>{loose, mixedA, wholeA}));
    EXPECT_TRUE(doc.GetShapesOnLayer(nullptr).isEmpty());
    // nested still holds a shape from the query above, so the check after this one shows that the
    // list is emptied even when the layer is null.
    EXPECT_TRUE(doc.GetShapesOnLayerGrouped(nullptr, &nested).isEmpty());
    EXPECT_TRUE(nested.isEmpty());

    QVector<Shape*> inside;
    // The rectangles start at -1, exactly on the border of the query, so an exclusive comparison
    // would miss them.
    EXPECT_TRUE(doc.GetShapesInsideRect(Rect2(-1, -1, 2, 2), inside, true)) << "edges inclusive";
    // The document holds four rectangles but three shapes are found, as each group counts once.
    EXPECT_EQ(inside.size(), 3);
}

// ---- mirror adjustment ---------------------------------------------------------------

TEST(Document, MirrorAdjustmentFlipsAboutTheCentreOnceAndLeavesTextOnAPathAlone)
{
    WithPreferences app;
    app.prefs().MirrorX = true;
    CutSetting layer;
    Document doc;
    doc.AddShape(RectAt(10, 5, 2, 1, &layer), false);
    Shape* left = doc.GetLastShape();
    doc.AddShape(RectAt(30, 7, 2, 1, &layer), false);
    Shape* right = doc.GetLastShape();
    auto* text = AddTop<TextShape>(doc);
    // The text must not move the common centre, otherwise the expected positions below would no
    // longer hold.
    text->SetTransform(Matrix2x3::FromTranslation(Point2(20, 6))); // inside the others' bounds
    // Marks the text as depending on another shape, so the flip has to leave its transform alone.
    text->usesOther = 1;
    const Matrix2x3 textBefore = text->transform;

    doc.mirrorDeclared = false;
    doc.AdjustForMirrorSettings();
    EXPECT_EQ(left->transform.dx, 10.0f) << "undeclared mirror state changes nothing";

    doc.mirrorDeclared = true;
    // Adding the shapes has set the flag, so it is cleared to show that the flip sets it again.
    doc.modified = false;
    doc.AdjustForMirrorSettings();
    // Common bounds x 8..32, centre 20: 10 -> 30 and 30 -> 10; Y unchanged.
    EXPECT_FLOAT_EQ(left->transform.dx, 30.0f);
    EXPECT_FLOAT_EQ(right->transform.dx, 10.0f);
    EXPECT_FLOAT_EQ(left->transform.dy, 5.0f);
    // The shape itself is mirrored and not just moved: the X scale turns negative while the Y
    // scale stays 1.
    EXPECT_FLOAT_EQ(left->transform.m11, -1.0f);
    EXPECT_FLOAT_EQ(left->transform.m22, 1.0f);
    // The document records the mirror state it now matches. That is why the second call below
    // finds nothing to do and does not flip back.
    EXPECT_TRUE(doc.fileMirrorX);
    EXPECT_FALSE(doc.fileMirrorY);
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(text->transform, textBefore);

    doc.AdjustForMirrorSettings();
    EXPECT_FLOAT_EQ(left->transform.dx, 30.0f) << "a second call changes nothing";
    EXPECT_FLOAT_EQ(left->transform.m11, -1.0f);
}

// ---- thumbnail ------------------------------------------------------------------------

TEST(Document, EmptyThumbnailIsWhite256Png)
{
    Document doc;
    // No shape, no AppState and no preferences exist here, so an empty document must manage
    // without them.
    doc.UpdateThumbnail();
    ASSERT_FALSE(doc.thumbnail.isEmpty());
    // These are the eight signature bytes that begin a PNG file.
    EXPECT_TRUE(doc.thumbnail.startsWith("\x89PNG\r\n\x1a\n"));
    QImage img;
    ASSERT_TRUE(img.loadFromData(doc.thumbnail, "PNG"));
    EXPECT_EQ(img.size(), QSize(256, 256));
    // In this format a pixel reads as fully opaque, so it can be compared directly with qRgb.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ASSERT_EQ(rgb.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;

    // The system's file type check sees the same picture.
    QTemporaryDir dir;
    const QString path = dir.filePath("thumb.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc.thumbnail);
    // The bytes must be on disk before the other program opens the file.
    f.close();
    QProcess file;
    // With -b the output leaves out the file name and starts with the kind, which the prefix check
    // needs.
    file.start("file", {"-b", path});
    const QString failed = FinishChild(file, 60000);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QByteArray kind = file.readAllStandardOutput();
    EXPECT_TRUE(kind.startsWith("PNG image data, 256 x 256")) << kind.toStdString();
}

TEST(ThumbnailRenderer, FitsTheShapesAndFollowsTheDeviceMirror)
{
    WithPreferences app;
    LayerEntry red;
    red.color = QColor(Qt::red);
    CutSetting layer;
    layer.SetLayerEntry(&red);
    auto big = RectAt(0, 0, 10, 10, &layer);
    auto small = RectAt(40, 20, 1, 1, &layer);
    // The list holds plain pointers, so the two unique pointers above must live until the last
    // rendering.
    const QVector<Shape*> list{big.get(), small.get()};

    struct Case {
        bool mirrorX, mirrorY;
    };
    for (const Case& k : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // The flags are set before each rendering, and every case uses a new renderer, so nothing
        // carries over from the previous one.
        app.prefs().MirrorX = k.mirrorX;
        app.prefs().MirrorY = k.mirrorY;
        ThumbnailRenderer r;
        r.SetImageSize(256, 256);
        r.SetShapes(list);
        r.Render(false, true);
        const QImage& img = r.Image();
        EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
        // Bounds -10..41 x -10..21: width decides, scale 256 / 51 * 0.99.
        const double s = 256.0 / 51.0 * 0.99;
        // The bounds are 51 wide and 31 high. 256 / 51 is about 5.02 and 256 / 31 about 8.26, so
        // the smaller scale wins, and the factor 0.99 brings it to about 4.97.
        const QTransform& t = r.Transform();
        // A mirrored axis has a negative scale, so only the size is compared here; the direction
        // is checked through the small square.
        EXPECT_NEAR(std::abs(t.m11()), s, 1e-6);
        const QPointF smallAt = t.map(QPointF(40, 20));
        // The small square is right of the common centre, so it lands in the right half of the
        // picture unless X is mirrored.
        EXPECT_EQ(smallAt.x() > 128, !k.mirrorX);
        EXPECT_EQ(smallAt.y() < 128, !k.mirrorY) << "document Y points up unless the device mirrors Y";
        // The big square's left edge is drawn in red at the mapped place.
        const QPointF edge = t.map(QPointF(-10, 0));
        const QPoint px(qRound(edge.x()), qRound(edge.y()));
        bool foundRed = false;
        // Rounding can put the thin outline one pixel to either side, so the neighbours are
        // accepted as well.
        for (int dx = -1; dx <= 1; ++dx)
            foundRed |= img.pixelColor(px.x() + dx, px.y()) == QColor(Qt::red);
        EXPECT_TRUE(foundRed);
        // The middle of the picture is document point (15.5, 5.5), which lies between the big
        // square ending at 10 and the small one starting at 39.
        EXPECT_EQ(img.pixelColor(128, 128), QColor(Qt::white)) << "between the shapes";
    }

    layer.hide = true;
    ThumbnailRenderer hidden;
    hidden.SetImageSize(64, 64);
    hidden.SetShapes(list);
    hidden.Render(true, true);
    const QImage rgb = hidden.Image().convertToFormat(QImage::Format_RGB32);
    // No outline may remain either, so every pixel is compared and not just a sample.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(rgb.pixel(x, y), qRgb(255, 255, 255)) << "hidden layers are left out";
}

TEST(ThumbnailRenderer, PaintsImageContentOnlyWithDrawBitmaps)
{
    // A black image: its pixels show in the thumbnail with drawBitmaps;
    // without, the frame only; a hidden layer hides it either way.
    WithPreferences app;
    LayerEntry entry;
    entry.color = QColor(Qt::blue);
    CutSetting layer;
    layer.SetLayerEntry(&entry);
    BitmapShape bitmap;
    QImage black(20, 20, QImage::Format_Grayscale8);
    black.fill(0);
    // The image must be accepted first, or the cases below would only show an empty bitmap shape.
    ASSERT_TRUE(bitmap.SetImage(black, false, false, false));
    bitmap.layer = &layer;

    struct Case {
        bool drawBitmaps;
        bool hidden;
        bool centreBlack;
    };
    // Only the first case may show black: the second leaves out the pixels, and the third hides
    // the layer although bitmaps are asked for.
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        // The shape points to this layer, so changing the flag here is enough to hide it in the
        // next rendering.
        layer.hide = c.hidden;
        ThumbnailRenderer r;
        r.SetImageSize(64, 64);
        r.SetShapes({&bitmap});
        r.Render(false, c.drawBitmaps);
        const QColor centre = r.Image().pixelColor(32, 32);
        // A second point away from the centre shows that the picture fills the area and that the
        // black is not just a mark in the middle. It is checked only when black is expected.
        const QColor inside = r.Image().pixelColor(10, 50);
        if (c.centreBlack) {
            EXPECT_EQ(centre, QColor(Qt::black)) << "drawBitmaps " << c.drawBitmaps;
            EXPECT_EQ(inside, QColor(Qt::black)) << "drawBitmaps " << c.drawBitmaps;
        } else {
            EXPECT_EQ(centre, QColor(Qt::white)) << "drawBitmaps " << c.drawBitmaps << " hidden " << c.hidden;
        }
    }
}

TEST(Document, NewDocumentTakesCutOptionsFromThePreferencesAndKeepsThemInStep)
{
    WithPreferences app;
    // The preferences are filled in before the document is made, because its constructor is where
    // they are copied from.
    app.prefs().Optimize_ByGroup = 2;
    app.prefs().Optimize_OverlapDist = 0.5f;
    app.prefs().CutOrigin = 1;
    Document doc;
    EXPECT_EQ(doc.optimizeSettings.byGroup, 2);
    EXPECT_FLOAT_EQ(doc.optimizeSettings.overlapDist, 0.5f);
    EXPECT_EQ(doc.optimizeSettings.GetCutOrigin(), 1);
    // The preferences set nothing for this value, so a new document starts with a single run.
    EXPECT_EQ(doc.autoFeed.repeatCount, 1);
    EXPECT_FALSE(doc.sourceVersion.isEmpty());

    // From here on the direction is reversed: a change made through the document's settings must
    // show up in the preferences at once, without a separate save.
    doc.optimizeSettings.SetAlignH(0);
    doc.optimizeSettings.SetCutSelected(true);
    EXPECT_EQ(app.prefs().GetAlignH(), 0);
    EXPECT_TRUE(app.prefs().Optimize_CutSelected);
}
