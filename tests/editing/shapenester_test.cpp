// The nesting hand-off with a stand-in for the outside tool (a Python
// script reading the file with xml.etree): the file and what it holds (ids,
// outlines grown by half the spacing, accepted by xmllint and rsvg-convert),
// the clipboard, the browser, the waiting box and the file dialog; the shapes
// moved by what came back, inner parts with their outline, one undo step;
// returned files that are bad in every way move nothing and crash nothing;
// a hand-off that cannot be written is told; the file gone in every case.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

#include "document/document.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "editing/shapenester.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "undo/undonode.h"

namespace {

// Runs a program to its end; the bound only catches a hang.
int RunProgram(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    // readAll() returns only standard output unless the channels are merged; merging lets a
    // failing tool's error text reach the test's message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program cannot be started, so a missing tool gives -1 just as a hang
    // does. `output` is then left as it was.
    if (!process.waitForFinished(300000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Runs NestShapes without a user: the message box, file dialog and link opener are replaced by
// recorders. The waiting box calls `onWait`, where a test plays the outside tool while the
// hand-off file exists, and the dialog hands back `returned` as the file to import. A test sets
// what it needs of these two before calling NestShapes and reads the recorded calls afterwards.
class ShapeNesterTest : public ::testing::Test {
protected:
    ShapeNesterTest()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        state.preferences->NestingToolUrl = QStringLiteral("http://127.0.0.1:9/nest");
        handOff = ShapeNester::HandOffPath();
        // The setters give back the responder they replace, kept for the destructor. The new ones
        // capture `this`, so they must not stay installed after the fixture is gone.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            texts << call.text;
            if (call.title == QLatin1String("Waiting for nesting...")) {
                clipboardAtWait = QGuiApplication::clipboard()->text();
                handOffExisted = QFile::exists(handOff);
                if (onWait)
                    onWait();
            }
            return 0;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            dialogs << request;
            // An empty `returned` gives an empty list, which stands for a cancelled dialog.
            return returned.isEmpty() ? QStringList() : QStringList{returned};
        });
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        // Outline A holds B; C stands alone; D sits in a moved group.
        a = Add(20, 20, 20, 20);
        b = Add(20, 20, 5, 5);
        c = Add(80, 10, 5, 10);
        auto group = std::make_unique<GroupShape>();
        auto inner = std::make_unique<RectShape>(6.0f, 4.0f);
        // The member sits at (10,0) in a group at (0,60), so its world centre is (10,60). Code
        // that ignored the group's matrix would place it wrongly.
        inner->SetTransform(Matrix2x3::FromTranslation(Point2(10, 0)));
        d = inner.get();
        group->AddChild(std::move(inner), false);
        group->SetTransform(Matrix2x3::FromTranslation(Point2(0, 60)));
        g = group.get();
        state.document->AddShape(std::move(group), false);
    }
    ~ShapeNesterTest() override
    {
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        SetUrlOpener(previousOpener);
    }

    // Takes the centre and half sizes, so Add(80, 10, 5, 10) covers x 75 to 85 and y 0 to 20. The
    // document owns the shape; the returned pointer is borrowed.
    RectShape* Add(float cx, float cy, float hw, float hh)
    {
        auto r = std::make_unique<RectShape>(hw, hh);
        r->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
        RectShape* raw = r.get();
        state.document->AddShape(std::move(r), false);
        return raw;
    }

    // These are world matrices, so a move of the group shows up in `d`, whose own matrix is
    // relative to the group.
    QVector<Matrix2x3> Worlds() const
    {
        return {a->GetWorldMatrix(), b->GetWorldMatrix(), c->GetWorldMatrix(), d->GetWorldMatrix()};
    }

    AppState state;
    RectShape *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    GroupShape* g = nullptr;
    QString handOff;
    QTemporaryDir work;
    QString returned;
    std::function<void()> onWait;
    QStringList boxes, texts;
    QString clipboardAtWait;
    bool handOffExisted = false;
    QVector<FileDialogRequest> dialogs;
    QVector<QUrl> opened;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
    UrlOpener previousOpener;
};

TEST_F(ShapeNesterTest, TheToolGetsTheOutlinesAndTheShapesGoWhereItPutThem)
{
    returned = work.filePath("nested.svg");
    QString toolOutput, lintOutput, renderOutput;
    // RunProgram() gives -1 or an exit code, so a -2 left at the end shows that `onWait` never got
    // that far.
    int toolExit = -2, lintExit = -2, renderExit = -2;
    onWait = [&] {
        lintExit = RunProgram("xmllint", {"--noout", handOff}, &lintOutput);
        renderExit = RunProgram("rsvg-convert", {"-o", work.filePath("handoff.png"), handOff}, &renderOutput);
        QJsonObject spec;
        // World bounds of A, C and D as min x, min y, max x, max y; B has no entry because it
        // travels with A and is not written. The entries in `moves` follow the same order.
        spec["parts"] = QJsonArray{QJsonArray{0, 0, 40, 40}, QJsonArray{75, 0, 85, 20}, QJsonArray{4, 56, 16, 64}};
        spec["grow"] = 0.5;
        spec["moves"] = QJsonArray{"translate(10,0)", "translate(0,-30)", "translate(5,5)"};
        // Shared by all parts and applied after each part's own move. The rightmost works first:
        // the quarter turn, then the shift by (100,50), as in `expected` below.
        spec["outer"] = QJsonArray{"translate(100,50)", "rotate(90)"};
        toolExit = RunProgram("python3", {QStringLiteral(KX_TEST_DATA_DIR "/fakenester.py"), handOff, returned,
                                   QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))},
                       &toolOutput);
    };
    const QVector<Matrix2x3> before = Worlds();
    ShapeNester nester;
    EXPECT_TRUE(nester.NestShapes({a, b, c, g}));

    EXPECT_EQ(toolExit, 0) << toolOutput.toStdString();
    EXPECT_EQ(lintExit, 0) << lintOutput.toStdString();
    EXPECT_EQ(renderExit, 0) << renderOutput.toStdString();
    EXPECT_TRUE(handOffExisted);
    EXPECT_TRUE(handOff.endsWith("/KestreluxNest.svg"));
    EXPECT_EQ(QFileInfo(handOff).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_EQ(clipboardAtWait, QDir::toNativeSeparators(handOff));
    EXPECT_EQ(opened, QVector<QUrl>{QUrl("http://127.0.0.1:9/nest")});
    ASSERT_EQ(boxes, QStringList{"Waiting for nesting..."});
    EXPECT_EQ(texts.first(), "The filename to import has been copied to the Clipboard.  Click OK when nesting is complete.");
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].caption, "Import Nested SVG");
    EXPECT_EQ(dialogs[0].filters, QStringList{"SVG files (*.svg)"});
    EXPECT_EQ(dialogs[0].folder, QFileInfo(handOff).absolutePath());
    EXPECT_FALSE(QFile::exists(handOff)) << "the hand-off file is removed";

    // Where each centre must go: into the file's axes (y down), the part's
    // move, rotate(90), translate(100,50), and back.
    auto expected = [](double x, double y, double mx, double my) {
        // For A, with centre (20,20) and move (10,0), turning y over and adding the move gives
        // (30,-20); the quarter turn maps (x,y) to (-y,x), giving (20,30); the shift gives
        // (120,80), and turning y back gives (120,-80).
        double sx = x + mx, sy = -y + my;
        const double rx = -sy, ry = sx;
        return QPointF(rx + 100, -(ry + 50));
    };
    struct Case {
        Shape* shape;
        // x and y are the centre before nesting, mx and my the part's move in the file's axes, w
        // and h the size after the quarter turn. C starts 10 by 20 and must end 20 by 10.
        double x, y, mx, my, w, h;
    };
    const Case cases[] = {
        {a, 20, 20, 10, 0, 40, 40},
        {b, 20, 20, 10, 0, 10, 10}, // inside A: moves with it
        {c, 80, 10, 0, -30, 20, 10},
        {d, 10, 60, 5, 5, 8, 12},
    };
    for (const Case& k : cases) {
        const Rect2 bounds = k.shape->GetBounds();
        const QPointF want = expected(k.x, k.y, k.mx, k.my);
        EXPECT_NEAR(bounds.Center().x, want.x(), 1e-3);
        EXPECT_NEAR(bounds.Center().y, want.y(), 1e-3);
        EXPECT_NEAR(bounds.w, k.w, 1e-3);
        EXPECT_NEAR(bounds.h, k.h, 1e-3);
    }
    EXPECT_EQ(d->parent, g) << "the group keeps its member";

    // One entry covers all the moved shapes, so a single Undo() must bring every matrix back; the
    // comparison below gives no tolerance.
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Nest Shapes");
    state.undoList->Undo();
    EXPECT_EQ(Worlds(), before);
}

TEST_F(ShapeNesterTest, AFileReturnedUntouchedMovesNothing)
{
    returned = work.filePath("same.svg");
    onWait = [&] { QFile::copy(handOff, returned); };
    const QVector<Matrix2x3> before = Worlds();
    ShapeNester nester;
    EXPECT_TRUE(nester.NestShapes({a, b, c, g}));
    const QVector<Matrix2x3> after = Worlds();
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(after[i].dx, before[i].dx, 1e-4);
        EXPECT_NEAR(after[i].dy, before[i].dy, 1e-4);
        // The shapes start unturned with m22 at 1, so a y flip made for the file and not undone on
        // the way back would show here as -1.
        EXPECT_NEAR(after[i].m22, before[i].m22, 1e-6);
    }
}

TEST_F(ShapeNesterTest, WithoutAToolTheWaitNamesTheHandOffFile)
{
    // An empty address skips the opener and changes the box text, but the rest of the hand-off
    // still runs, up to importing the returned file.
    state.preferences->NestingToolUrl.clear();
    returned = work.filePath("same.svg");
    onWait = [&] { QFile::copy(handOff, returned); };
    ShapeNester nester;
    EXPECT_TRUE(nester.NestShapes({a, b, c, g}));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(boxes, QStringList{"Waiting for nesting..."});
    EXPECT_TRUE(handOffExisted);
    EXPECT_TRUE(texts.first().contains(QDir::toNativeSeparators(handOff))) << texts.first().toStdString();
    EXPECT_TRUE(texts.first().startsWith("No nesting tool is set up.")) << texts.first().toStdString();
    EXPECT_EQ(clipboardAtWait, QDir::toNativeSeparators(handOff));
}

TEST_F(ShapeNesterTest, BadReturnedFilesMoveNothingAndTheHandOffGoesAllTheSame)
{
    auto wrap = [](const QByteArray& body) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
    };
    // Each opened group is closed again, so the file is well-formed XML and its depth of 400 is
    // what gets it refused.
    QByteArray deep;
    for (int i = 0; i < 400; ++i)
        deep += "<g>";
    for (int i = 0; i < 400; ++i)
        deep += "</g>";
    struct Case {
        const char* what;
        QByteArray bytes;
        qint64 size; // made this large (sparse) when given
        bool told;   // a box names the file and the reason
        bool undo;   // an undo step (of nothing) is pushed
    };
    // There are two kinds of failure. The first five files are refused as a whole: a box tells why
    // and NestShapes returns false. The other four are read, but no placement in them can be used,
    // so it returns true and pushes an undo step with nothing moved. Such placements include 1e39,
    // beyond the largest float of about 3.4e38, and matrix(1,2,2,4,0,0), whose determinant is 1*4
    // - 2*2 = 0.
    const Case cases[] = {
        {"empty", "", 0, true, false},
        {"not XML", "this is not XML <<<", 0, true, false},
        {"100 MB", "", 100ll << 20, true, false},
        {"entities",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><path id=\"1\" d=\"M0,0\" transform=\"translate(&b;)\"/></svg>",
         0, true, false},
        {"nested too deep", wrap(deep), 0, true, false},
        {"transform not finite", wrap("<path id=\"1\" d=\"M0,0\" transform=\"translate(5,1e39)\"/>"
                               "<path id=\"2\" d=\"M0,0\" transform=\"matrix(1e39,0,0,1,0,0)\"/>"
                               "<path id=\"3\" d=\"M0,0\" transform=\"translate(NaN,5)\"/>"
                               "<g transform=\"translate(2,2) bogus(1)\"><path id=\"1\" d=\"M0,0\"/></g>"),
         0, false, true},
        {"singular transform", wrap("<g transform=\"scale(0)\"><path id=\"1\" d=\"M0,0\"/></g>"
                                    "<path id=\"2\" d=\"M0,0\" transform=\"matrix(1,2,2,4,0,0)\"/>"), 0, false, true},
        {"unknown ids", wrap("<path id=\"99\" d=\"M0,0\" transform=\"translate(5,5)\"/>"
                             "<path id=\"-1\" d=\"M0,0\" transform=\"translate(5,5)\"/>"
                             "<path id=\"x1\" d=\"M0,0\" transform=\"translate(5,5)\"/>"), 0, false, true},
        {"no ids", wrap("<path d=\"M0,0\" transform=\"translate(5,5)\"/>"), 0, false, true},
    };
    const QVector<Matrix2x3> before = Worlds();
    for (const Case& k : cases) {
        returned = work.filePath("returned.svg");
        QFile file(returned);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(k.bytes);
        if (k.size) {
            ASSERT_TRUE(file.resize(k.size));
        }
        file.close();
        // The fixture lives through the whole loop, so the records and the undo list are emptied
        // to make the counts below speak of one case.
        boxes.clear();
        texts.clear();
        state.undoList->Clear();
        ShapeNester nester;
        EXPECT_EQ(nester.NestShapes({a, b, c, g}), k.undo) << k.what;
        EXPECT_EQ(Worlds(), before) << k.what;
        EXPECT_EQ(state.undoList->GetUndoCount(), k.undo ? 1 : 0) << k.what;
        EXPECT_FALSE(QFile::exists(handOff)) << k.what;
        // One box is the wait itself; a refused file adds a second, which is why its text is
        // looked up with last().
        ASSERT_EQ(boxes.size(), k.told ? 2 : 1) << k.what;
        if (k.told) {
            EXPECT_TRUE(texts.last().contains(QDir::toNativeSeparators(returned))) << k.what;
        }
    }

    // Cancelling the dialog: nothing at all.
    returned.clear();
    state.undoList->Clear();
    ShapeNester nester;
    EXPECT_FALSE(nester.NestShapes({a, b, c, g}));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    // Cancelling comes after the wait, so the file has already been written and still has to be
    // removed.
    EXPECT_FALSE(QFile::exists(handOff));
}

TEST_F(ShapeNesterTest, ARepeatedIdTakesTheLaterPlaceAndEachWrittenPartHasItsOwnNumber)
{
    returned = work.filePath("twice.svg");
    QMap<int, Matrix2x3> numbers;
    onWait = [&] {
        QFile in(handOff);
        // Inside the lambda a failed ASSERT leaves only the lambda; NestShapes and the checks
        // after it still run.
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(&in));
        const QDomNodeList paths = doc.elementsByTagName("path");
        ASSERT_EQ(paths.size(), 3) << "three outlines; the inner part is not written";
        QSet<int> ids;
        // toInt() gives 0 for a missing or non-numeric id and the set drops repeats, so a size of
        // 3 without a 0 means three distinct usable numbers.
        for (int i = 0; i < paths.size(); ++i)
            ids.insert(paths.at(i).toElement().attribute("id").toInt());
        EXPECT_EQ(ids.size(), 3);
        EXPECT_FALSE(ids.contains(0));
        // Every outline moved twice: the later element wins.
        QByteArray body;
        for (int id : ids) {
            // If both moves were added up A would shift by 507, and if the first won, by 500; only
            // the later one gives the 7 checked below.
            body += "<path id=\"" + QByteArray::number(id) + "\" d=\"M0,0\" transform=\"translate(500,0) scale(1,-1)\"/>";
            body += "<path id=\"" + QByteArray::number(id) + "\" d=\"M0,0\" transform=\"translate(7,0) scale(1,-1)\"/>";
        }
        QFile out(returned);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>");
    };
    const float ax = a->GetWorldMatrix().dx;
    ShapeNester nester;
    EXPECT_TRUE(nester.NestShapes({a, b, c, g}));
    EXPECT_NEAR(a->GetWorldMatrix().dx, ax + 7.0f, 1e-4);
}

TEST_F(ShapeNesterTest, AHandOffThatCannotBeWrittenIsToldWithTheFileAndTheReason)
{
    // A folder where the file should go: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(handOff));
    ShapeNester nester;
    EXPECT_FALSE(nester.NestShapes({a, c}));
    // A waiting box would be recorded too, so a count of 1 shows that the failed write stopped the
    // hand-off before the wait.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "Nest Shapes");
    EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(handOff))) << texts[0].toStdString();
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    // The folder stands where the other tests need a file to be written, so leaving it would make
    // their hand-offs fail.
    QDir(handOff).removeRecursively();
}

} // namespace
