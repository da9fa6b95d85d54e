// From a saved project to a controller: the project reader, the cut builder,
// the GRBL job writer and the streaming thread, with a scripted GRBL on the
// far side of a pseudo-terminal.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
#include "layers/layertablebuilder.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"
#include "support/grblpeer.h"

namespace {

// The galvo test opens the same project, so writing it anew changes the input of both tests.
const char* const kProject = KX_TEST_DATA_DIR "/square_and_circle.kstx2";

// Writes the fixture with the program's own project writer (see
// data/README.md): a 20 mm cut square on layer 0 and a filled circle of
// 8 mm radius on layer 1.
bool WriteFixture()
{
    Document doc;
    doc.SetPathDataSharing(true);
    CutSetting* cut = GetCutSetting(0, false);
    cut->GetSubLayer().type = CutType::Line;
    cut->GetSubLayer().speed = 20.0f;
    cut->GetSubLayer().maxPower = 80.0f;
    // The fill gets priority 0 and the cut 1. The plan is expected to run the fill first although
    // the square is added to the document first.
    cut->priority = 1;
    CutSetting* fill = GetCutSetting(1, false);
    fill->GetSubLayer().type = CutType::Fill;
    fill->GetSubLayer().speed = 150.0f;
    fill->GetSubLayer().maxPower = 30.0f;
    fill->GetSubLayer().interval = 0.5f;
    fill->priority = 0;

    auto square = std::make_unique<PathShape>();
    for (const Point2& p : {Point2(0, 0), Point2(20, 0), Point2(20, 20), Point2(0, 20)})
        square->AddVertex(PathVertex::Line(p));
    // Four lines, the last from vertex 3 back to 0, so the outline is closed.
    for (int i = 0; i < 4; ++i)
        square->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    square->layer = cut;
    auto circle = std::make_unique<EllipseShape>(8.0f, 8.0f);
    // The ellipse is given by its radii and then moved. Centred on (40, 10) it spans x from 32 to
    // 48, clear of the square that ends at 20.
    circle->SetTransform(Matrix2x3::FromTranslation(Point2(40, 10)));
    circle->layer = fill;
    doc.AddShape(std::move(square), true);
    doc.AddShape(std::move(circle), true);

    // QSaveFile replaces the target on commit(). If opening or writing fails, the chain stops
    // before that and the existing fixture stays as it was.
    QSaveFile file(QString::fromLatin1(kProject));
    return file.open(QIODevice::WriteOnly) && doc.WriteProject(&file, 1, QStringLiteral("GRBL")) && file.commit();
}

} // namespace

TEST(ProjectToController, SavedDesignIsCutThroughAPseudoTerminal)
{
    AppState state;
    state.ApplicationDisplayName = QStringLiteral("Kestrelux test");
    state.preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    // An ordinary run reads the stored project. With the variable set the file is written first,
    // and the rest of the test then runs on the new one.
    if (qEnvironmentVariableIsSet("KX_UPDATE_FIXTURES")) {
        ASSERT_TRUE(WriteFixture());
    }

    // Read.
    state.document = MakeOwned<Document>();
    Document& doc = *state.document;
    ASSERT_TRUE(doc.OpenProjectFile(QString::fromLatin1(kProject))) << doc.loadMessages.join('\n').toStdString();
    QList<Shape*> shapes;
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
        shapes.append(s);
    // The order is that of the document: the square first, then the circle.
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0]->layer->GetCutType(), CutType::Line);
    EXPECT_EQ(shapes[1]->layer->GetCutType(), CutType::Fill);

    // Plan.
    DeviceProfile profile;
    Protocol_GRBL writer;
    writer.SetDeviceProfile(&profile);
    writer.LoadSettings();
    CutBuilder plan;
    plan.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
    plan.Build(shapes, Point2(0, 0), &writer, Matrix2x3::Identity);
    ASSERT_FALSE(plan.aborted);
    // At least two, since the plan may hold more entries than the design has shapes.
    ASSERT_GE(plan.shapes.size(), 2);
    EXPECT_EQ(plan.shapes.last()->layer->GetCutType(), CutType::Line) << "the cut comes after the fill";

    // Write.
    JobOutputOptions options;
    QByteArray job;
    ASSERT_TRUE(writer.GenerateCuts(plan, options, job, 0));
    ASSERT_TRUE(job.contains("G1")) << job.constData();

    // Save: the machine file holds the job exactly as written, whatever the
    // stream leaves out on the wire.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("job.gcode"));
    {
        // The block ends the life of the QSaveFile. The content reaches job.gcode at commit().
        QSaveFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(job), job.size());
        ASSERT_TRUE(file.commit());
    }
    // A copy to compare with after streaming. QByteArray shares its data but detaches on a write,
    // so a change to job would not reach this one.
    const QByteArray written = job;

    // Stream.
    StreamRig<Protocol_GRBL, GrblPeer> rig;
    // The limited rates let the sender get ahead of the peer, which is what gives the overflow
    // check further down its meaning.
    rig.peer.SetBytesPerSecond(46080);
    rig.peer.SetLineRate(4000);
    ASSERT_TRUE(rig.Start()) << rig.log.Dump().toStdString();
    ASSERT_TRUE(rig.peer.WaitForLine("$I", 30000)) << rig.log.Dump().toStdString();
    ASSERT_TRUE(rig.Settle());
    // TransferDone says that the job was accepted. The end of the streaming is reported in the
    // log, so the test waits for that line before it looks at the received text.
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 60000)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.peer.Overflowed());
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(job)) << "no blank or comment goes on the wire";
    // Proves that there was something to leave out. Without it the comparison above could hold for
    // a job with no blanks or comments at all.
    EXPECT_LT(rig.peer.ReceivedText().size(), Sendable(job).size());
    EXPECT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.protocol.result.load());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both the saved file and the buffer in memory must come out unchanged: leaving out blanks and
    // comments applies to the wire alone.
    EXPECT_EQ(file.readAll(), written);
    EXPECT_EQ(job, written);
}
