#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <iostream>
#include <random>

#include <QFileInfo>

#include "document/bitmapshape.h"
#include "document/sublayer.h"
#include "document/textshape.h"
#include "foundation/curvemath.h"
#include "foundation/widgets/messagebox.h"
#include "projectfiletestsupport.h"
#include "text/fontregistry.h"
#include "support/testtime.h"

namespace {

QString DataPath(const QString& name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/projectfile/") + name;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Where two byte strings part, as a readable line for failure messages.
std::string FirstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    for (int i = 0; i < qMax(la.size(), lb.size()); ++i) {
        const QByteArray x = la.value(i);
        const QByteArray y = lb.value(i);
        if (x != y)
            return "line " + std::to_string(i + 1) + ":\n  " + x.toStdString() + "\n  " + y.toStdString();
    }
    return "equal";
}

// A design that touches every encoder of the geometry shapes: shared and
// private path lists, curves, smooth nodes, tabs, groups, an array with its
// source, locks, power scales, cut orders, outline start and direction.
void BuildSample(Document& doc)
{
    doc.SetPathDataSharing(true);
    doc.materialHeight = 3.175f;
    doc.notes = QStringLiteral("Birch <3mm> & \"clear\" coat\nsecond line");
    doc.showNotesOnLoad = 1;
    doc.autoFeed.enabled = true;
    doc.autoFeed.distanceType = AutoFeedSettings::YLength;
    doc.autoFeed.manualDistance = 12.5f;

    auto square = Polyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
    square->layer = GetCutSetting(0, false);
    square->SetTabs({Point2(10, 0), Point2(20, 7.5f)}, true);
    auto twin = square->ClonePath();
    twin->SetTransform(Matrix2x3::FromTranslation(Point2(30, 0)));
    twin->layer = GetCutSetting(0, false);

    auto curve = std::make_unique<PathShape>();
    curve->AddVertex(PathVertex{0, 0, 3.3333333f, -1.25f, 1, 0, 0});
    curve->AddVertex(PathVertex{10, 0, 1, 0, 6.6666665f, 1.25f, 1});
    curve->AddVertex(PathVertex{10, 10, 1, 0, 1, 0, 0});
    curve->AddPrim(PathPrim::BezierType, 0, 1);
    curve->AddPrim(PathPrim::LineType, 1, 2);
    curve->layer = GetCutSetting(4, false);
    curve->powerScale = 0.35f;
    curve->cutOrder = 2;
    curve->startVertex = 1;
    curve->cutDirection = 2;
    curve->SetTransform(Matrix2x3(0.20116368f, 0, 0, 0.20116368f, 53.816063f, 74.197968f));

    auto group = std::make_unique<GroupShape>();
    group->locked = true;
    group->layer = GetCutSetting(0, false); // as every group read from a file
    auto rect = std::make_unique<RectShape>(7.5f, 2.25f, 1.0f);
    rect->layer = GetCutSetting(1, false);
    rect->SetTransform(Matrix2x3(0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, -12.5f, 1e-7f));
    auto ellipse = std::make_unique<EllipseShape>(4.0f, 123456.5f);
    ellipse->layer = GetCutSetting(2, false);
    auto polygon = std::make_unique<PolygonShape>(3.0f, 3.0f, 5);
    polygon->layer = GetCutSetting(30, false);
    group->AddChild(std::move(rect), false);
    group->AddChild(std::move(ellipse), false);
    group->AddChild(std::move(polygon), false);

    auto source = Polyline({{0, 0}, {2, 1}, {0, 2}}, false);
    source->layer = GetCutSetting(5, false);
    auto array = std::make_unique<ArrayShape>();
    array->grid.numCols = 4;
    array->grid.numRows = 2;
    array->grid.colSpace = 1.5f;
    array->grid.randomSeed = 77;
    array->AddSources({source.get()});

    doc.AddShape(std::move(square), true);
    doc.AddShape(std::move(twin), true);
    doc.AddShape(std::move(curve), true);
    doc.AddShape(std::move(group), true);
    doc.AddShape(std::move(source), true);
    doc.AddShape(std::move(array), true);
    GetCutSetting(4, false)->name = QStringLiteral("Engrave ä");
    // Layers in use have their place in the layer order.
    int priority = 0;
    for (const int layer : {0, 1, 2, 4, 5, 30})
        GetCutSetting(layer, false)->priority = priority++;
}

class ProjectFile : public ::testing::TestWithParam<int> {
protected:
    ProjectFileState app;
};

std::string VersionName(const ::testing::TestParamInfo<int>& info)
{
    return "FV" + std::to_string(info.param);
}

const char* SampleName(int version)
{
    return version == 1 ? "sample_fv1.kstx2" : "sample_fv0.kstx";
}

} // namespace

// ---- byte-exact round trips -------------------------------------------------------

TEST_P(ProjectFile, RoundTripIsByteIdentical)
{
    const int version = GetParam();
    Document doc;
    BuildSample(doc);
    const QByteArray first = WriteProjectBytes(doc, version);

    // The stored sample is what this writer produced when the format was
    // fixed; any change of the bytes shows here.
    const QString golden = DataPath(SampleName(version));
    if (qEnvironmentVariableIsSet("KX_WRITE_PROJECT_SAMPLES")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(first);
    }
    const QByteArray stored = ReadFile(golden);
    EXPECT_EQ(first, stored) << FirstDifference(first, stored);

    // Write, read, write: the second file equals the first byte for byte.
    bool ok = false;
    auto back = ReadProjectBytes(stored, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(back->loadMessages.isEmpty()) << back->loadMessages.join('\n').toStdString();
    EXPECT_FALSE(back->readIncomplete);
    EXPECT_EQ(back->CountShapes(), doc.CountShapes());
    const QByteArray second = WriteProjectBytes(*back, version);
    EXPECT_EQ(second, stored) << FirstDifference(second, stored);
}

INSTANTIATE_TEST_SUITE_P(, ProjectFile, ::testing::Values(0, 1), VersionName);

TEST(ProjectFileLayout, SampleFilesHaveTheFixedLayout)
{
    ProjectFileState app;
    Document doc;
    BuildSample(doc);
    const QByteArray bytes = WriteProjectBytes(doc, 1);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestreluxProject "
                                 "AppVersion=\"1.0.00\" DeviceName=\"Bench laser\" FormatVersion=\"1\" "
                                 "MaterialHeight=\"3.175\" MirrorX=\"False\" MirrorY=\"False\">\n    <VariableText"))
        << bytes.left(300).toStdString();
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.contains("\n        <Optimize_ByLayer Value=\"0\"/>\n"));
    // The children of the root in their order.
    QStringList order;
    QXmlStreamReader r(bytes);
    r.readNextStartElement();
    while (r.readNextStartElement()) {
        if (order.isEmpty() || order.last() != r.name())
            order << r.name().toString();
        r.skipCurrentElement();
    }
    EXPECT_EQ(order.join(',').toStdString(), "VariableText,UIPrefs,AutoFeedPrefs,CutSetting,Shape,Notes");
    const auto curveShape = ElementsNamed(bytes, "Shape")[2];
    EXPECT_EQ(curveShape.value("PowerScale"), "35");
    EXPECT_TRUE(bytes.contains("<XForm>0.20116368 0 0 0.20116368 53.816063 74.197968</XForm>"));
    EXPECT_TRUE(bytes.contains("<Tabs>10,0 20,7.5 </Tabs>"));
}

TEST(ProjectFileLayout, WrittenFilesAreWellFormedForXmllint)
{
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    ProjectFileState app;
    Document doc;
    BuildSample(doc);
    QTemporaryDir dir;
    for (const int version : {0, 1}) {
        const QString path = dir.filePath(QStringLiteral("out%1.kstx").arg(version));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(doc.WriteProject(&f, version, "Bench laser"));
        f.close();
        QProcess lint;
        lint.start(xmllint, {"--noout", path});
        const QString failed = FinishChild(lint, 60000);
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

TEST(ProjectFileLayout, NumbersDoNotFollowTheDesktopLocale)
{
    ProjectFileState app;
    Document doc;
    BuildSample(doc);
    const QByteArray plain = WriteProjectBytes(doc, 1);
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale is really in force";
    const QByteArray german = WriteProjectBytes(doc, 1);
    auto back = ReadProjectBytes(german);
    const QByteArray again = WriteProjectBytes(*back, 1);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, plain) << FirstDifference(german, plain);
    EXPECT_EQ(again, plain) << FirstDifference(again, plain);
}

TEST(ProjectFileLayout, SharedListNumbersFollowTheDigestOrder)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    ProjectFileState app;
    Document doc;
    doc.SetPathDataSharing(true);
    for (int k = 0; k < 4; ++k) {
        auto a = Polyline({{0, 0}, {float(k + 1), 0.25f}, {1, float(3 * k)}}, k % 2 == 0);
        auto b = a->ClonePath();
        doc.AddShape(std::move(a), true);
        doc.AddShape(std::move(b), true);
    }
    const QByteArray bytes = WriteProjectBytes(doc, 1);
    // The checker recomputes every digest from the file's own texts with
    // hashlib: 25 little-endian bytes per vertex, 12 per prim, numbered in
    // digest order.
    const char* script = R"PY(
import hashlib, re, struct, sys
xml = sys.stdin.read()
shapes = re.findall(r'<Shape Type="Path"[^>]*?VertID="(\d+)"[^>]*?PrimID="(\d+)"[^>]*>(.*?)</Shape>', xml, re.S)
verts, prims = {}, {}
for vid, pid, body in shapes:
    vl = re.search(r'<VertList>(.*?)</VertList>', body)
    if vl:
        data = b''
        for m in re.finditer(r'V(\S+) ([^Vc]+)((?:c[01][xy][^Vc]+)*)', vl.group(1)):
            c = {'c0x': 0.0, 'c0y': 0.0, 'c1x': 0.0, 'c1y': 0.0}
            for k, v in re.findall(r'(c[01][xy])([^Vc]+)', m.group(3)):
                c[k] = float(v)
            data += struct.pack('<6fB', float(m.group(1)), float(m.group(2)), c['c0x'], c['c0y'], c['c1x'], c['c1y'], 0)
        verts[int(vid)] = hashlib.md5(data).digest()
    pl = re.search(r'<PrimList>(.*?)</PrimList>', body)
    if pl:
        n = len(re.findall('V', vl.group(1))) if vl else 0
        text = pl.group(1)
        if text in ('LineOpen', 'LineClosed'):
            items = [(0, i, i + 1) for i in range(n - 1)] + ([(0, n - 1, 0)] if text == 'LineClosed' else [])
        else:
            items = [(0 if t == 'L' else 1, int(a), int(b)) for t, a, b in re.findall(r'([LB])(\d+) (\d+)', text)]
        prims[int(pid)] = hashlib.md5(b''.join(struct.pack('<3i', *p) for p in items)).digest()
for table in (verts, prims):
    ranks = sorted(table.values())
    for number, digest in table.items():
        if ranks.index(digest) != number:
            print('number', number, 'is not the rank of its digest'); sys.exit(1)
print(len(verts), len(prims))
)PY";
    QProcess py;
    py.start(python, {"-c", script});
    ASSERT_TRUE(py.waitForStarted());
    py.write(bytes);
    py.closeWriteChannel();
    const QString failed = FinishChild(py, 60000);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "4 2") << "four vertex lists, two prim lists";
}

// ---- the project document -----------------------------------------------------------

TEST(ProjectFileDocument, HeaderMirrorAndVersionGates)
{
    ProjectFileState app;
    struct Case {
        const char* root;
        const char* version;
        bool mirrorDeclared;
        bool mirrorX;
        bool tabsSwitchedOn;
    };
    const Case cases[] = {
        {R"(FormatVersion="1")", "0.8.06", false, false, true},
        {R"(AppVersion="0.9.17" MirrorX="true")", "0.9.17", true, true, false},
        {R"(AppVersion="0.9.16" MirrorX="TRUE")", "0.9.16", true, true, true},
        {R"(AppVersion="1.0" MirrorX="yes")", "1.0", true, false, true},
        {R"(AppVersion="" MirrorY="True")", "0.8.06", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        BuildLayerTable();
        const QByteArray file = QByteArray("<KestreluxProject ") + c.root + R"( DeviceName="Shop">
<Shape Type="Rect" CutIndex="6" W="1" H="1"><XForm>1 0 0 1 0 0</XForm><Tabs>0.5,0 </Tabs></Shape>
</KestreluxProject>)";
        QByteArray copy = file;
        QBuffer header(&copy);
        header.open(QIODevice::ReadOnly);
        QString version, name;
        Document::ReadProjectHeader(&header, version, name);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(name, "Shop");
        auto doc = ReadProjectBytes(file);
        EXPECT_EQ(doc->sourceVersion, c.version);
        EXPECT_EQ(doc->mirrorDeclared, c.mirrorDeclared);
        EXPECT_EQ(doc->fileMirrorX, c.mirrorX);
        EXPECT_EQ(GetCutSetting(6, false)->HasTabs(), c.tabsSwitchedOn);
    }
}

TEST(ProjectFileDocument, SettingsFollowTheValueConvention)
{
    ProjectFileState app;
    app.prefs().SaveJobOriginPrefsToProject = true;
    const QByteArray file = R"(<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MaterialHeight="x">
<UIPrefs>
    <Optimize_ByGroup Other="3" Value="5"/>
    <Optimize_ByLayer Value="4"/>
    <Optimize_OverlapDist Value="0.125"/>
    <CutOrigin Value="junk"/>
    <AlignH Value="1"/>
    <Unknown Value="1"><Deep/></Unknown>
</UIPrefs>
<AutoFeedPrefs>
    <Feeder_DistanceType Value="Y_LENGTH_X"/>
    <Feeder_RepeatCount Value="3"/>
</AutoFeedPrefs>
<Notes ShowOnLoad="1" Notes="look &amp; see"/>
</KestreluxProject>)";
    auto doc = ReadProjectBytes(file);
    EXPECT_EQ(doc->optimizeSettings.byGroup, Document().optimizeSettings.byGroup) << "first attribute is not Value";
    EXPECT_EQ(doc->optimizeSettings.byLayer, 4);
    EXPECT_EQ(doc->optimizeSettings.overlapDist, 0.125f);
    EXPECT_EQ(doc->optimizeSettings.cutOrigin, 0);
    EXPECT_EQ(doc->optimizeSettings.alignH, 1);
    EXPECT_EQ(app.prefs().GetAlignH(), 1) << "handed to the preferences";
    EXPECT_EQ(doc->autoFeed.distanceType, AutoFeedSettings::YLength);
    EXPECT_EQ(doc->autoFeed.repeatCount, 3);
    EXPECT_EQ(doc->materialHeight, 0.0f);
    EXPECT_EQ(doc->showNotesOnLoad, 1);
    EXPECT_EQ(doc->notes, "look & see");

    auto lower = ReadProjectBytes(R"(<KestreluxProject><AutoFeedPrefs><Feeder_DistanceType Value="manual"/></AutoFeedPrefs></KestreluxProject>)");
    EXPECT_EQ(lower->autoFeed.distanceType, AutoFeedSettings::Manual);

    // The selection and job-origin options are written only when asked for.
    Document out;
    app.prefs().SaveJobOriginPrefsToProject = false;
    const QByteArray plain = WriteProjectBytes(out, 1);
    EXPECT_FALSE(plain.contains("<CutOrigin"));
    EXPECT_FALSE(plain.contains("Optimize_CutSelected"));
    EXPECT_FALSE(plain.contains("AutoFeedPrefs")) << "the feeder is at its defaults";
    app.prefs().SaveSelectionPrefsToProject = true;
    app.prefs().SaveJobOriginPrefsToProject = true;
    const QByteArray all = WriteProjectBytes(out, 1);
    EXPECT_TRUE(all.contains("<CutOrigin"));
    EXPECT_TRUE(all.contains("Optimize_CutSelected"));
}

TEST(ProjectFileDocument, LayersAreStoredByUseAndIndex)
{
    ProjectFileState app;
    Document empty;
    const QByteArray none = WriteProjectBytes(empty, 1);
    EXPECT_EQ(ElementsNamed(none, "CutSetting").size(), 32);
    EXPECT_EQ(ElementsNamed(none, "CutSetting_Img").size(), 30);
    EXPECT_FALSE(none.contains("VirtArray"));

    Document doc;
    auto r = std::make_unique<RectShape>(1, 1);
    r->layer = GetCutSetting(7, false);
    doc.AddShape(std::move(r), true);
    const QByteArray used = WriteProjectBytes(doc, 1);
    EXPECT_EQ(ElementsNamed(used, "CutSetting").size(), 1) << "only the layer in use";
    EXPECT_EQ(ElementsNamed(used, "CutSetting_Img").size(), 0);
}

TEST(ProjectFileDocument, ThumbnailIsStoredButNeverRead)
{
    ProjectFileState app;
    Document doc;
    doc.thumbnail = QByteArray("\x89PNG\r\n\x1a\n-fake", 13);
    const QByteArray bytes = WriteProjectBytes(doc, 1);
    const auto thumbs = ElementsNamed(bytes, "Thumbnail");
    ASSERT_EQ(thumbs.size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(thumbs[0].value("Source").toLatin1()), doc.thumbnail);
    EXPECT_TRUE(ReadProjectBytes(bytes)->thumbnail.isEmpty());
}

TEST(ProjectFileDocument, ForeignRootsAndShapeLists)
{
    ProjectFileState app;
    const QByteArray halvoren = ReadFile(DataPath("malformed/foreign_root.kstx2"));
    bool ok = true;
    auto project = ReadProjectBytes(halvoren, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(project->CountShapes(), 0);
    auto shapes = ReadShapeListBytes(halvoren, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(shapes->CountShapes(), 1);

    auto other = ReadShapeListBytes("<Drawing><Shape Type=\"Rect\"/></Drawing>", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(other->CountShapes(), 0);
}

TEST(ProjectFileDocument, ClipboardCarriesShapeListsBetweenDocuments)
{
    ProjectFileState app;
    Document doc;
    BuildSample(doc);
    doc.formatVersion = 1;
    QVector<Shape*> chosen{doc.GetFirstShape(), doc.GetFirstShape()->Next()->Next()->Next()};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(doc.WriteShapes(&buffer, chosen));
    EXPECT_TRUE(bytes.contains("<KestreluxShapes FormatVersion=\"1\" MirrorX=\"False\" MirrorY=\"False\">"));

    auto* mime = new QMimeData;
    mime->setData("Kestrelux/shapeList", bytes);
    QApplication::clipboard()->setMimeData(mime);
    const QMimeData* got = QApplication::clipboard()->mimeData();
    ASSERT_NE(got, nullptr);
    ASSERT_TRUE(got->hasFormat("Kestrelux/shapeList"));
    const QByteArray pasted = got->data("Kestrelux/shapeList");

    Document target;
    target.SetPathDataSharing(true);
    for (int round = 0; round < 2; ++round) {
        QByteArray copy = pasted;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(target.ReadShapes(&in, false));
    }
    ASSERT_EQ(target.CountShapes(), 2 * (1 + 4)) << "each paste appends the shapes again";
    auto* square = static_cast<PathShape*>(target.GetFirstShape());
    EXPECT_EQ(square->verts.Items(), static_cast<PathShape*>(doc.GetFirstShape())->verts.Items());
    EXPECT_EQ(square->tabs.size(), 2);
    EXPECT_TRUE(target.loadMessages.isEmpty());
}

// ---- damaged and crafted files ---------------------------------------------------------

TEST_F(ProjectFile, MalformedInputTable)
{
    struct Case {
        const char* file;
        bool accepted;        // ReadProject's answer
        int shapes;           // shapes that survive, group members included
        int saved;            // of them, shapes a save keeps (arrays need sources)
        bool incomplete;      // part of the file was lost
        QStringList messages; // patterns, each must match one message
    };
    const Case cases[] = {
        // The member being read when the file ended is kept as far as it was read.
        {"truncated.kstx2", true, 5, 5, true,
         {R"(^Premature end of document\. \(line 17\?\)$)",
          R"(truncated\.kstx2 is damaged at line 17 \(Premature end of document\.\): nothing after that point was loaded)"}},
        {"empty.kstx2", true, 0, 0, true,
         {R"(^Premature end of document\. \(line 1\?\)$)", R"(empty\.kstx2 is damaged at line 1)"}},
        {"unknown_type.kstx2", true, 2, 2, false, {"^bad shape type Circle in file at line 7$"}},
        {"bad_prim_index.kstx", true, 1, 1, false,
         {R"(^Error: prim uses bad vert index \(line 8\)$)", R"(^Error: prim uses bad vert index \(line 13\)$)"}},
        {"shared_prims_too_few_vertices.kstx2", true, 1, 1, false,
         {R"(prim list 0 uses vertices the path at line 11 does not have; the path was dropped)"}},
        {"huge_polygon.kstx2", true, 1, 1, false, {R"(Polygon with 2000000000 sides \(line 3\) reduced to 1000 sides)"}},
        {"unknown_format_version.kstx2", true, 1, 1, false, {"^FormatVersion 7 is not known: shape contents were not read$"}},
        {"layer_element_out_of_range.kstx", true, 2, 2, false,
         {R"(Layer 99 does not exist \(line 4\); layer 0 used instead)",
          R"(Layer -5 does not exist \(line 8\); layer 0 used instead)"}},
        {"long_tokens.kstx2", true, 1, 1, false, {}},
        {"dropped_shape_with_links.kstx2", true, 3, 2, false, {}},
        {"array_inside_its_source.kstx2", true, 3, 2, false, {}},
        {"image_on_tool_layer.kstx2", true, 1, 1, false, {R"(Image on tool layer 31 \(line 3\) moved to layer 0)"}},
        {"self_reference.kstx2", true, 3, 3, false, {}},
        {"foreign_root.kstx2", false, 0, 0, false, {}},
        // No XML at all: not a project, rather than a project damaged at its
        // first line; the window then says so in its own words.
        {"plain_text.kstx2", false, 0, 0, false, {}},
        {"png_start.kstx2", false, 0, 0, false, {}},
        {"model_bad_faces.kstx2", true, 1, 1, false,
         {R"(model_bad_faces\.kstx2: 2 faces of the model ending at line 7 name vertices outside its 3 vertices and were dropped$)"}},
        {"bitmap_bad_image.kstx2", true, 3, 3, false,
         {R"(bitmap_bad_image\.kstx2: the image data of the bitmap at line 3 cannot be read \(.+\); the bitmap has no image$)",
          R"(bitmap at line 6 refers to image 4, which the file does not hold; the bitmap has no image$)",
          R"(bitmap at line 9 cannot be read)", R"(bitmap at line 9 refers to image 5)"}},
        {"content_long_tokens.kstx2", true, 1, 1, false, {}},
        // Nesting: deep enough for any design is read; one level more, or the
        // thousands that would exhaust the stack, refuse the file as a whole.
        {"deep_nesting_at_cap.kstx2", true, 256, 256, false, {}},
        // A transform after the members at every level moves everything
        // below it again: still read in time linear in the shapes.
        {"deep_nesting_transform_last.kstx2", true, 256, 256, false, {}},
        // Found by the fuzzer (a timeout of the fuzzing process itself: read
        // alone it is fast): a bitmap masked by its own group, broken XML;
        // and the same file whole.
        {"fuzz_timeout_mask_of_its_group.kstx2", true, 2, 1, true,
         {R"(^Opening and ending tag mismatch\. \(line 7\?\)$)",
          R"(fuzz_timeout_mask_of_its_group\.kstx2 is damaged at line 7 )"}},
        {"mask_of_its_own_group.kstx2", true, 3, 3, false, {}},
        // Found by the fuzzer: deep nesting broken at line 68; the groups
        // read so far stay (the innermost, empty, is not saved), but the
        // one of line 16, whose transform "1 0 0 0" is singular, goes with
        // everything inside it. (The reader's error is noted where the
        // group ends and again where the file ends.)
        {"fuzz_timeout_nested_groups.kstx2", true, 13, 12, true,
         {R"(^Expected ''' or '"', but got '\[0-9\]'\. \(line 68\?\)$)",
          R"(fuzz_timeout_nested_groups\.kstx2: the transform is singular .* in the Group ending at line 68; the shape was not loaded$)",
          R"(^Expected ''' or '"', but got '\[0-9\]'\. \(line 68\?\)$)",
          R"(fuzz_timeout_nested_groups\.kstx2 is damaged at line 68 )"}},
        {"deep_nesting_past_cap.kstx2", false, 0, 0, false,
         {R"(/deep_nesting_past_cap\.kstx2 was not loaded: shapes are nested more than 256 deep \(line 259\)$)"}},
        {"deep_nesting_6000.kstx2", false, 0, 0, false,
         {R"(deep_nesting_6000\.kstx2 was not loaded: shapes are nested more than 256 deep \(line 3\)$)"}},
        // Stored text outlines nest through their own element.
        {"deep_backup_paths.kstx2", false, 0, 0, false,
         {R"(deep_backup_paths\.kstx2 was not loaded: shapes are nested more than 256 deep \(line 258\)$)"}},
        // The image is refused from its header, before 16,000 x 16,000 pixels
        // are decoded; the bitmap stays without image, the rest is read.
        {"huge_image.kstx2", true, 2, 2, false,
         {R"(/huge_image\.kstx2: the image "huge\.png" of the bitmap at line 3 was not loaded: it has 16000 x 16000 pixels, more than the 67108864 an image may have; the bitmap has no image$)"}},
        // Pictures are counted against the file's budget from their headers:
        // the second one (whose data ends after its header, so decoding it
        // would have failed) is refused before it is decoded; the first and
        // the rectangle stay.
        {"images_past_file_budget.kstx2", true, 3, 3, false,
         {R"(/images_past_file_budget\.kstx2: the image "second\.png" of the bitmap at line 4 was not loaded: its 6000 x 6000 pixels would take the file's images past 67108864 pixels; the bitmap has no image$)"}},
        // Each shape with a value that is no finite number is left out, said
        // by kind; the source of the array that was left out stays a plain
        // rectangle.
        {"non_finite_values.kstx2", true, 2, 2, false,
         {R"(^The material height nan is not a finite number; 0 is used$)",
          R"(the size of the Rect ending at line 3 is not a finite number; the shape was not loaded$)",
          R"(the size of the Ellipse ending at line 4 is not)", R"(the size of the Polygon ending at line 5 is not)",
          R"(the transform of the Rect ending at line 6 is not)", R"(the position of the Rect ending at line 7 is not)",
          R"(the power scale of the Rect ending at line 8 is not)",
          R"(the tab position of the Rect ending at line 9 is not)",
          R"(the transform of the Group ending at line 10 is not)", R"(the size of the Bitmap ending at line 11 is not)",
          R"(the array spacing of the VirtualArray ending at line 12 is not)"}},
        // Finite values that make no shape: a singular transform and a
        // negative size refuse the shape (a group with its members); side
        // counts outside the legal range take the nearest legal count.
        {"impossible_shapes.kstx2", true, 5, 5, false,
         {R"(^.*/impossible_shapes\.kstx2: the transform is singular \(it flattens the shape to a line or a point\) in the Rect ending at line 3; the shape was not loaded$)",
          R"(the size is negative in the Rect ending at line 4; the shape was not loaded$)",
          R"(the size is negative in the Ellipse ending at line 5; the shape was not loaded$)",
          R"(the transform is singular \(.*\) in the Group ending at line 6; the shape was not loaded$)",
          R"(^Polygon with -5 sides \(line 7\) raised to 3 sides$)",
          R"(^Polygon with 99999999999999999999 sides \(line 8\) reduced to 1000 sides$)",
          R"(^Polygon with 2 sides \(line 9\) raised to 3 sides$)"}},
        // One text of five million characters: cut to the length a text may
        // have, said; the rest of the file is read and saving stays cheap.
        {"long_text.kstx2", true, 2, 2, false,
         {R"(/long_text\.kstx2: the text at line 3 has 5000000 characters; only the first 20000 were kept$)"}},
        // Entity expansion is capped by the XML reader: the notes are lost, said so.
        {"entity_bomb.kstx2", true, 1, 1, true,
         {R"(entity expansion limit\. \(line 14\?\)$)", "entity_bomb.kstx2 is damaged at line 14"}},
    };
    // A bitmap whose image was refused is saved by its file name alone;
    // reading that again asks for the missing file in a box, answered here.
    QStringList boxes;
    const MessageBoxResponder previousResponder = SetMessageBoxResponder([&boxes](const MessageBoxCall& call) {
        boxes.append(call.title);
        return -1;
    });
    struct RestoreResponder {
        MessageBoxResponder previous;
        ~RestoreResponder() { SetMessageBoxResponder(previous); }
    } restoreResponder{previousResponder};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        BuildLayerTable();
        boxes.clear();
        Document doc;
        doc.SetPathDataSharing(true);
        QFile file(DataPath(QStringLiteral("malformed/") + c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        EXPECT_EQ(doc.ReadProject(&file), c.accepted);
        // Whatever is wrong in a file is said in the load messages, not in boxes.
        EXPECT_EQ(boxes, QStringList()) << boxes.join(" | ").toStdString();
        EXPECT_EQ(doc.CountShapes(), c.shapes);
        EXPECT_EQ(doc.readIncomplete, c.incomplete);
        const std::string got = doc.loadMessages.join(" | ").toStdString();
        if (qEnvironmentVariableIsSet("KX_SHOW_MESSAGES"))
            std::cout << c.file << ": " << got << "\n";
        EXPECT_EQ(doc.loadMessages.size(), c.messages.size()) << got;
        for (const QString& pattern : c.messages) {
            const QRegularExpression re(pattern);
            EXPECT_TRUE(std::any_of(doc.loadMessages.cbegin(), doc.loadMessages.cend(),
                                    [&re](const QString& m) { return re.match(m).hasMatch(); }))
                << pattern.toStdString() << " not in: " << got;
        }
        // Whatever survived can be measured, written and read again.
        for (Shape* s : doc.CollectShapes(true))
            s->GetBounds();
        const QByteArray bytes = WriteProjectBytes(doc, 1);
        auto again = ReadProjectBytes(bytes);
        EXPECT_EQ(again->CountShapes(), c.saved);
    }
}

TEST(ProjectFileDocument, LinksToMissingOrImpossibleTargetsStayUnset)
{
    ProjectFileState app;
    for (const char* name : {"malformed/dropped_shape_with_links.kstx2", "malformed/self_reference.kstx2"}) {
        SCOPED_TRACE(name);
        auto doc = ReadProjectBytes(ReadFile(DataPath(name)));
        for (Shape* s : doc->CollectShapes(true)) {
            if (s->GetType() == ShapeType::Text) {
                EXPECT_EQ(static_cast<TextShape*>(s)->followPath, nullptr);
            }
            if (s->GetType() == ShapeType::Bitmap) {
                EXPECT_EQ(static_cast<BitmapShape*>(s)->cropShape, nullptr);
            }
            EXPECT_FALSE(s->usedByOther);
        }
    }
    // Long tokens read whole.
    auto doc = ReadProjectBytes(ReadFile(DataPath("malformed/long_tokens.kstx2")));
    ASSERT_EQ(doc->CountShapes(), 1);
    auto* path = static_cast<PathShape*>(doc->GetFirstShape());
    ASSERT_EQ(path->verts.Size(), 2);
    EXPECT_FLOAT_EQ(path->verts[0].x, 1.0f);
    EXPECT_EQ(path->verts[1].y, 3.0f);
    EXPECT_EQ(path->prims.Items(), (QVector<PathPrim>{PathPrim{0, 0, 1}}));
}

TEST(ProjectFileDocument, OpeningADamagedFileKeepsItMarkedAsChanged)
{
    ProjectFileState app;
    QTemporaryDir dir;
    struct Case {
        const char* source;
        bool opened;
        bool modified;
        int shapes;
    };
    for (const Case& c : {Case{"sample_fv1.kstx2", true, false, 9}, Case{"malformed/truncated.kstx2", true, true, 5},
                          Case{"malformed/empty.kstx2", true, true, 0},
                          Case{"malformed/foreign_root.kstx2", false, false, 0}}) {
        SCOPED_TRACE(c.source);
        BuildLayerTable();
        const QString path = dir.filePath(QFileInfo(c.source).fileName());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(DataPath(c.source), path));
        Document doc;
        EXPECT_EQ(doc.OpenProjectFile(path), c.opened);
        EXPECT_EQ(doc.modified, c.modified) << "a partial read must not pass for the file";
        EXPECT_EQ(doc.CountShapes(), c.shapes);
        if (c.modified) {
            EXPECT_TRUE(doc.loadMessages.last().startsWith(path)) << doc.loadMessages.join('\n').toStdString();
        }
    }
    Document missing;
    EXPECT_FALSE(missing.OpenProjectFile(dir.filePath("nothing.kstx2")));
    ASSERT_EQ(missing.loadMessages.size(), 1);
    EXPECT_TRUE(missing.loadMessages[0].contains("nothing.kstx2"));
}

TEST(ProjectFileDocument, TabsOnEveryShapeKindSurviveRepeatedSavesByteForByte)
{
    // Manual tabs on a curve, a rounded rectangle, an ellipse and a text,
    // each placed and then carried along by an edit of the outline (so
    // they hold the snapping's full-precision values), under rotated and
    // scaled placements. Save, read, save, read, save: the same bytes each
    // time, and saving one document twice too.
    ProjectFileState app;
    CutSetting* layer = GetCutSetting(0, false);
    layer->GetSubLayer().type = CutType::Line;
    layer->GetSubLayer().tabsEnabled = true;
    layer->manualTabs = true;
    layer->tabSize = 0.5f;
    layer->priority = 0; // a layer in use has its place in the layer order

    Document doc;
    auto curve = std::make_unique<PathShape>();
    curve->AddVertex(PathVertex{0, 0, 3.3f, 7.1f, 1, 0, 0});
    curve->AddVertex(PathVertex{10, 2, 13.7f, -4.2f, 6.1f, 9.3f, 1});
    curve->AddVertex(PathVertex{17, 11, 1, 0, 21.5f, 3.4f, 0});
    curve->AddPrim(PathPrim::BezierType, 0, 1);
    curve->AddPrim(PathPrim::BezierType, 1, 2);
    curve->SetTransform(Matrix2x3(0.8660254f, 0.5f, -0.5f, 0.8660254f, 3.1f, -7.3f));
    auto rect = std::make_unique<RectShape>(7.5f, 2.25f, 1.0f);
    rect->SetTransform(Matrix2x3(1.3f, 0.2f, -0.4f, 0.9f, 40.7f, 12.1f));
    auto ellipse = std::make_unique<EllipseShape>(6.0f, 3.5f);
    ellipse->SetTransform(Matrix2x3(0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, -20.3f, 5.9f));
    auto text = std::make_unique<TextShape>();
    text->font = FontRegistry::GetTTFFont("DejaVu Sans");
    text->height = 10.0f;
    text->SetText(QStringLiteral("So"));
    text->SetTransform(Matrix2x3(1.1f, 0.3f, -0.3f, 1.1f, 5.5f, 30.25f));

    std::vector<std::unique_ptr<Shape>> made;
    made.push_back(std::move(curve));
    made.push_back(std::move(rect));
    made.push_back(std::move(ellipse));
    made.push_back(std::move(text));
    std::vector<Shape*> shapes;
    for (std::unique_ptr<Shape>& s : made) {
        s->layer = layer;
        shapes.push_back(s.get());
        doc.AddShape(std::move(s), true);
    }
    for (Shape* s : shapes) {
        // Points on the outline at odd places of several prims.
        PathShape* outline = s->GetPath();
        QVector<Point2> tabs;
        for (int i = 0; i < outline->prims.Size(); i += std::max(1, outline->prims.Size() / 5)) {
            const PathPrim& p = outline->prims[i];
            const PathVertex& a = outline->verts[p.p0];
            const PathVertex& b = outline->verts[p.p1];
            tabs.append(p.IsBezier() ? BezierPointAt(a.Pos(), a.C0(), b.C1(), b.Pos(), 0.37f)
                                     : Point2::Lerp(a.Pos(), b.Pos(), 0.37f));
        }
        s->SetTabs(tabs, true);
        ASSERT_EQ(s->GetTabs(true, true).size(), tabs.size());
    }
    // An edit of each outline re-snaps the tabs.
    auto* path = static_cast<PathShape*>(shapes[0]);
    PathVertex moved = path->verts[1];
    moved.x += 0.05f;
    path->verts.Edit()[1] = moved;
    path->MarkGeometryDirty();
    shapes[1]->SetFloatProperty(3, 15.1f);
    shapes[2]->SetFloatProperty(3, 12.1f);
    static_cast<TextShape*>(shapes[3])->height = 10.1f;
    shapes[3]->SetCacheBits(Shape::ContentChangeBits);
    shapes[3]->MarkGeometryDirty();
    for (Shape* s : shapes)
        ASSERT_FALSE(s->GetTabs(true, true).isEmpty());

    const QByteArray first = WriteProjectBytes(doc, 1);
    ASSERT_TRUE(first.contains("<Tabs>"));
    EXPECT_EQ(WriteProjectBytes(doc, 1), first) << "saving twice";
    QByteArray previous = first;
    for (int round = 1; round <= 2; ++round) {
        bool ok = false;
        auto back = ReadProjectBytes(previous, &ok);
        ASSERT_TRUE(ok);
        const QByteArray again = WriteProjectBytes(*back, 1);
        EXPECT_EQ(again, previous) << "round " << round << ": " << FirstDifference(again, previous);
        EXPECT_EQ(WriteProjectBytes(*back, 1), again) << "round " << round << ", saving twice";
        previous = again;
    }
}

// Manual tabs that a re-snap at every read would move by a last bit or two:
// on curved edges and rotated ellipses, where snapping a point that lies on
// the outline lands beside it after the round trip through world
// coordinates. Shapes, placements and tab places are drawn at random with a
// fixed seed, so that every run checks the same design. The tabs stay
// unchanged through save, read, save, read, save, since the outlines did
// not change; a program that re-snapped them on every read wrote other
// numbers each time.
TEST(ProjectFileDocument, ManualTabsOnCurvesAndRotatedEllipsesDoNotDriftOverSaves)
{
    ProjectFileState app;
    CutSetting* layer = GetCutSetting(0, false);
    layer->GetSubLayer().type = CutType::Line;
    layer->GetSubLayer().tabsEnabled = true;
    layer->manualTabs = true;
    layer->tabSize = 0.5f;
    layer->priority = 0;

    std::mt19937 random(20261215u);
    auto uniform = [&random](float low, float high) {
        return low + (high - low) * float(random() % 1000000u) / 1000000.0f;
    };
    auto placement = [&] {
        const float angle = uniform(0.0f, 6.2831853f);
        const float scale = uniform(0.6f, 1.7f);
        return Matrix2x3(scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle),
                         scale * std::cos(angle), uniform(-80.0f, 80.0f), uniform(-80.0f, 80.0f));
    };
    Document doc;
    std::vector<Shape*> shapes;
    for (int i = 0; i < 6; ++i) {
        auto curve = std::make_unique<PathShape>();
        Point2 at(uniform(-20.0f, 20.0f), uniform(-20.0f, 20.0f));
        for (int v = 0; v < 4; ++v) {
            const Point2 next = at + Point2(uniform(3.0f, 15.0f), uniform(-12.0f, 12.0f));
            curve->AddVertex(PathVertex{at.x, at.y, at.x + uniform(-6.0f, 6.0f), at.y + uniform(-6.0f, 6.0f),
                                        at.x + uniform(-6.0f, 6.0f), at.y + uniform(-6.0f, 6.0f), 0});
            at = next;
        }
        for (int v = 0; v + 1 < 4; ++v)
            curve->AddPrim(PathPrim::BezierType, v, v + 1);
        curve->SetTransform(placement());
        shapes.push_back(curve.get());
        curve->layer = layer;
        doc.AddShape(std::move(curve), true);

        auto ellipse = std::make_unique<EllipseShape>(uniform(2.0f, 20.0f), uniform(2.0f, 20.0f));
        ellipse->SetTransform(placement());
        shapes.push_back(ellipse.get());
        ellipse->layer = layer;
        doc.AddShape(std::move(ellipse), true);
    }
    for (Shape* s : shapes) {
        const PathShape* outline = s->GetPath();
        ASSERT_TRUE(outline);
        QVector<Point2> tabs;
        for (int k = 0; k < 4; ++k) {
            const PathPrim& p = outline->prims[int(random() % unsigned(outline->prims.Size()))];
            const PathVertex& a = outline->verts[p.p0];
            const PathVertex& b = outline->verts[p.p1];
            const float t = uniform(0.05f, 0.95f);
            tabs.append(p.IsBezier() ? BezierPointAt(a.Pos(), a.C0(), b.C1(), b.Pos(), t) : Point2::Lerp(a.Pos(), b.Pos(), t));
        }
        s->SetTabs(tabs, true);
        // Not fatal: the rounds below still show whether the saves drift.
        EXPECT_EQ(s->GetTabs(true, true), tabs) << "placed on the outline as it is";
    }

    // The tab lists of a saved project, in order. (A read document shares
    // equal prim lists, which adds their ids to the second file; the tabs
    // are what may not change.)
    auto tabLists = [](const QByteArray& bytes) {
        QByteArrayList lists;
        for (int at = bytes.indexOf("<Tabs>"); at >= 0; at = bytes.indexOf("<Tabs>", at + 1))
            lists << bytes.mid(at, bytes.indexOf("</Tabs>", at) - at);
        return lists;
    };
    const QByteArray first = WriteProjectBytes(doc, 1);
    const QByteArrayList placed = tabLists(first);
    ASSERT_EQ(placed.size(), int(shapes.size()));
    QByteArray previous = first;
    for (int round = 1; round <= 3; ++round) {
        bool ok = false;
        auto back = ReadProjectBytes(previous, &ok);
        ASSERT_TRUE(ok);
        const QByteArray again = WriteProjectBytes(*back, 1);
        const QByteArrayList lists = tabLists(again);
        ASSERT_EQ(lists.size(), placed.size()) << "round " << round;
        for (int i = 0; i < placed.size(); ++i)
            EXPECT_EQ(lists[i].toStdString(), placed[i].toStdString()) << "round " << round << ", shape " << i;
        if (round > 1) {
            EXPECT_EQ(again, previous) << "round " << round << ": " << FirstDifference(again, previous);
        }
        previous = again;
    }
}
