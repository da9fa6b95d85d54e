// The Tarnix 2 / Core and Tarnix Pro: their texts, the Pro's status line,
// and the card's files, jobs and firmware over a serial line.

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "gcode/protocol_gcode_thread_tarnix3.h"
#include "gcode/protocol_tarnix2.h"
#include "gcode/protocol_tarnix3.h"
#include "gcode/protocolfactories.h"
#include "jobplan.h"
#include "planning/simulatorsettings.h"
#include "streamrig.h"
#include "support/tarnixpeer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Commands recorded instead of sent.
template <class P>
class TarnixRecorder : public P
{
public:
    // Connected and idle, so that calls which look at the state first go on to send, with no
    // machine behind them.
    bool IsConnected() override { return true; }
    bool IsJobRunning() override { return false; }
    // Takes the place of the serial line: the text is kept exactly as the protocol finished it,
    // line end included, and success is reported. The flag is ignored.
    bool SendCommand(const QByteArray& command, bool) override
    {
        sent << command;
        return true;
    }
    QList<QByteArray> sent;
};

// A Tarnix Pro whose name prompt answers from a script.
class ScriptedTarnixPro : public Protocol_Tarnix3
{
public:
    QList<QByteArray> answers;   // empty: the user cancels
    // One entry per prompt, taken before the answer replaces the name, so even a cancelled prompt
    // leaves its proposal here.
    QList<QByteArray> proposed;
    QStringList problems;

protected:
    // The name comes in as the proposal and goes out as the answer. Each prompt uses up one
    // scripted answer, so a caller that asks again after a refusal works through the list; once it
    // is empty, false leaves the name as it was.
    bool AskTargetName(QByteArray& name) override
    {
        proposed << name;
        if (answers.isEmpty())
            return false;
        name = answers.takeFirst();
        return true;
    }
    void ShowNameProblem(const QString& problem) override { problems << problem; }
};

// The common end of both home commands. It is compared byte for byte, so the last M912, which has
// no dwell, matters as much as the others.
const QByteArray kBeep = "M911 G4P0.1\nM912 G4P0.05\nM911 G4P0.1\nM912\n";

} // namespace

// Compares whole home and return texts of both card models, once in millimetres and once in
// inches. Comments and spaces inside the G-code are part of the expectation, so rewording one of
// them fails here.
TEST(Tarnix, HomingAndReturnTexts)
{
    RegisterProtocolFactories();
    for (int units : {0, 3}) {
        SCOPED_TRACE(units);
        WriterApp app(units);
        // The commands switch the machine to millimetres with G21 themselves. In inch mode a G20
        // must follow, or later inch values would be read as millimetres.
        const QByteArray inch = units ? "G20\n" : "";
        auto t2 = CreateProtocol(QStringLiteral("Tarnix 2 / Core"));
        auto* tarnix2 = dynamic_cast<Protocol_Tarnix2*>(t2.get());
        ASSERT_NE(tarnix2, nullptr);
        auto t3 = CreateProtocol(QStringLiteral("Tarnix Pro"));
        auto* tarnix3 = dynamic_cast<Protocol_Tarnix3*>(t3.get());
        ASSERT_NE(tarnix3, nullptr);
        EXPECT_EQ(tarnix2->GetName(), "Tarnix 2 / Core");
        EXPECT_EQ(tarnix3->GetName(), "Tarnix Pro");

        EXPECT_EQ(tarnix2->GetHomeCommand(), "G21 G90 ; mm, absolute\nG1 Z60 F1250 S0 ; Z to top\n"
                                             "G28.3Z50 ; set Z pos\nG28.2XY ; Home XY\n"
                                                 + inch + kBeep);
        // The Pro homes Z by G28.2Z, where the Tarnix 2 drives Z up and then sets its position by
        // G28.3. The G20, if there is one, comes before the beeps in both.
        EXPECT_EQ(tarnix3->GetHomeCommand(),
                  "G21 G90 ; mm, absolute\nG28.2Z  ; Home Z\nG28.2XY ; Home XY\n" + inch + kBeep);

        // Start of the return text while a finish position is in use: power off, then Z to 50, and
        // only after that the X and Y move, so the head is not taken across the bed at working
        // height.
        const QByteArray park = "G1 S0\nM5\nM2\nG21\nG0 Z50\n; return to user-defined finish pos\n";
        EXPECT_EQ(tarnix3->GetReturnCommand(1), park + "G0 X0 Y320\n" + inch);
        // The Tarnix 2 adds its own beeps after the move, behind the G20; the Pro's text above
        // ends with the unit line.
        EXPECT_EQ(tarnix2->GetReturnCommand(2),
                  park + "G0 X0 Y300\n" + inch
                      + "; beeeep-beep-beep\nM911 G4P0.5\nM912 G4P0.1\nM911 G4P0.1\nM912 G4P0.05\nM911 G4P0.1\nM912\n");
        // Another origin mode writes no parking at all.
        EXPECT_EQ(tarnix3->GetReturnCommand(7), QByteArray("G1 S0\nM5\nM2\n"));
        // With the user's finish position off, origin mode 0 still moves Z to 50 but writes
        // neither the comment nor an X and Y move.
        tarnix3->EnableUserFinish = false;
        EXPECT_EQ(tarnix3->GetReturnCommand(0), "G1 S0\nM5\nM2\nG21\nG0 Z50\n" + inch);
    }
}

// Takes both models through a profile load, their command texts and their yes/no answers. The
// profile is shared and changed on the way, so the order of the steps matters.
TEST(Tarnix, SettingsAndAnswersOfBothModels)
{
    WriterApp app;
    DeviceProfile profile;
    // Both values contradict what the models need. The checks after the load expect 100 for the
    // Pro's scale and false for RelativeZOnly, so they show that loading overrules the profile.
    profile.Settings.insert(QStringLiteral("S_Scale"), 1000);
    profile.Settings.insert(QStringLiteral("RelativeZOnly"), true);
    TarnixRecorder<Protocol_Tarnix2> tarnix2;
    TarnixRecorder<Protocol_Tarnix3> tarnix3;
    // The casts give both pointers one type, without which the braced list could not be looped
    // over. Both models load from the same profile, and what the load writes back into it is
    // checked once afterwards.
    for (Protocol_TarnixCard* t : {static_cast<Protocol_TarnixCard*>(&tarnix2), static_cast<Protocol_TarnixCard*>(&tarnix3)}) {
        t->SetDeviceProfile(&profile);
        t->LoadSettings();
    }
    EXPECT_EQ(tarnix3.S_Scale, 100.0f) << "the Pro takes percent whatever the device says";
    EXPECT_EQ(tarnix2.powerDecimals, 3);
    EXPECT_TRUE(tarnix2.OmitLeadingZero);
    // Set to the opposite of the expected answer, so a getter that reports success without writing
    // is noticed. The next check does the same, as flag is false by then.
    bool flag = true;
    ASSERT_TRUE(profile.GetBool(QStringLiteral("RelativeZOnly"), flag));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(profile.GetBool(QStringLiteral("EnableZ"), flag));
    EXPECT_TRUE(flag);

    quint16 port = 0;
    EXPECT_TRUE(tarnix3.GetTCPPort(port));
    EXPECT_EQ(port, 23);
    SimulatorSettings sim;
    // The speeds are fractions a float can only approximate, so they are compared with a tolerance
    // of a few units in the last place.
    ASSERT_TRUE(tarnix2.FillSimulatorSettings(sim));
    EXPECT_FLOAT_EQ(sim.MaxSpeedX, 166.66667f);
    EXPECT_FLOAT_EQ(sim.RapidSpeed, 58.333332f);
    EXPECT_FLOAT_EQ(sim.ScanAccelY, 1200.0f);

    // Air assist: the blower speed in each machine's range.
    CutSetting layer;
    layer.GetSubLayer().blowerSpeedOverride = true;
    layer.GetSubLayer().blowerSpeedPercent = 50.0f;
    // The same 50 percent becomes S128 on the Tarnix 2 and S50 on the Pro, which takes the
    // percentage as it is. Without a layer the S word is left out, and switching off ignores the
    // layer's speed.
    EXPECT_EQ(tarnix2.GetAirAssistCommand(true, &layer), QByteArray("M08 S128\n"));
    EXPECT_EQ(tarnix3.GetAirAssistCommand(true, &layer), QByteArray("M08 S50\n"));
    EXPECT_EQ(tarnix2.GetAirAssistCommand(true, nullptr), QByteArray("M08\n"));
    EXPECT_EQ(tarnix3.GetAirAssistCommand(false, &layer), QByteArray("M09\n"));

    EXPECT_EQ(tarnix2.GetPauseCommand(), QByteArray());
    EXPECT_EQ(tarnix2.GetResumeCommand(), QByteArray());
    // The flag is looked up at each call: the same object answered with empty texts just before
    // and now gives the real-time characters, with no new LoadSettings. These characters carry no
    // line end, because GRBL acts on them as soon as they arrive.
    profile.SetBool(QStringLiteral("IsTarnix3"), true);
    EXPECT_EQ(tarnix2.GetPauseCommand(), QByteArray("!"));
    EXPECT_EQ(tarnix2.GetResumeCommand(), QByteArray("~"));
    EXPECT_EQ(tarnix2.GetAbortCommand(), QByteArray("\x18"));
    EXPECT_EQ(tarnix3.GetAbortCommand(), QByteArray("M25\n"));
    EXPECT_EQ(tarnix3.TestFireOn(12.5f), QByteArray("fire 12.5\n"));

    // The Pro pauses a job run from its card by M-codes; console lines are
    // ended once more.
    ASSERT_TRUE(tarnix3.Pause());
    ASSERT_TRUE(tarnix3.Resume());
    ASSERT_TRUE(tarnix2.SendRawCommand("M114", false));
    // The protocol's own Pause and Resume must end in the overridden SendCommand, which keeps
    // their order. On the Tarnix 2, "M114" was handed over without a line end and has to arrive
    // with one.
    EXPECT_EQ(tarnix3.sent, QList<QByteArray>({"M600\n", "M601\n"}));
    EXPECT_EQ(tarnix2.sent, QList<QByteArray>({"M114\n"}));

    struct Row
    {
        const char* query;
        // Takes the base class, so one lambda serves both models and the virtual call picks the
        // model's own answer.
        std::function<bool(Protocol&)> ask;
        bool tarnix2;
        bool tarnix3;
    };
    const Row rows[] = {
        {"FindsPortAutomatically", [](Protocol& p) { return p.FindsPortAutomatically(); }, true, true},
        {"SupportsClustering", [](Protocol& p) { return p.SupportsClustering(); }, true, true},
        {"SupportsCutThrough", [](Protocol& p) { return p.SupportsCutThrough(); }, false, false},
        {"SupportsSupportHeight", [](Protocol& p) { return p.SupportsSupportHeight(); }, true, true},
        {"SupportsBlowerSpeed", [](Protocol& p) { return p.SupportsBlowerSpeed(); }, true, true},
        {"HidesFastPausing", [](Protocol& p) { return p.HidesFastPausing(); }, false, true},
        {"SupportsRotarySetup", [](Protocol& p) { return p.SupportsRotarySetup(); }, false, false},
        {"SupportsControllerFiles", [](Protocol& p) { return p.SupportsControllerFiles(); }, false, true},
        {"SupportsRotaryAxis(1)", [](Protocol& p) { return p.SupportsRotaryAxis(1); }, true, true},
        {"SupportsRotaryAxis(2)", [](Protocol& p) { return p.SupportsRotaryAxis(2); }, false, false},
    };
    // The query text is printed with a mismatch, since a bare true against false would not say
    // which row failed.
    for (const Row& row : rows) {
        EXPECT_EQ(row.ask(tarnix2), row.tarnix2) << row.query;
        EXPECT_EQ(row.ask(tarnix3), row.tarnix3) << row.query;
    }
}

// Feeds status lines straight into the stream thread object, which is never started, so all
// parsing happens on the test's own thread and no waiting is needed.
TEST(TarnixPro, StatusLineFields)
{
    Protocol_Tarnix3 owner;
    Protocol_GCode_Thread_Tarnix3 thread(&owner);
    struct Row
    {
        const char* line;
        // The head position is checked on the owning protocol, while the other fields are kept by
        // the thread object.
        float x, y, z, ltmp;
        const char* msta;
        const char* mtyp;
        int ssdf;
    };
    // Each row starts from the values the row before left.
    const Row rows[] = {
        {"<Idle|MPos:1.5,2.5,3.5|LTMP:31.2|MSTA:Run|MTYP:Pro|SSDF:1>", 1.5f, 2.5f, 3.5f, 31.2f, "Run", "Pro", 1},
        {"<Idle|MLID:7>", 1.5f, 2.5f, 3.5f, 31.2f, "Run", "Pro", 1},
        {"<Idle|WPOS:4,5|LTMP:x|SSDF:|MSTA:Idle>", 4.0f, 5.0f, 3.5f, 31.2f, "Idle", "Pro", 1},
        {"<Run|MPos:9|LTMP:40|MTYP:Other>", 4.0f, 5.0f, 3.5f, 31.2f, "Idle", "Pro", 1},
        {"<Run|MPos:nan,inf,1e99|SSDF:12abc|LTMP:35>", 4.0f, 5.0f, 3.5f, 35.0f, "Idle", "Pro", 1},
        {"", 4.0f, 5.0f, 3.5f, 35.0f, "Idle", "Pro", 1},
    };
    // The rows build on each other and must stay in order. An unreadable field keeps its old value
    // and the rest is still read: "nan,inf,1e99" changes no coordinate, yet the LTMP:35 behind it
    // counts. A position with a single number, "MPos:9", ends the reading instead, so LTMP:40 and
    // MTYP:Other in that line have no effect. A position with two numbers leaves Z at 3.5.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        thread.HandleStatusReport(row.line);
        EXPECT_FLOAT_EQ(owner.headX.load(), row.x);
        EXPECT_FLOAT_EQ(owner.headY.load(), row.y);
        EXPECT_FLOAT_EQ(owner.headZ.load(), row.z);
        EXPECT_FLOAT_EQ(thread.Ltmp.load(), row.ltmp);
        EXPECT_EQ(thread.Msta(), QString::fromLatin1(row.msta));
        EXPECT_EQ(thread.Mtyp(), QString::fromLatin1(row.mtyp));
        EXPECT_EQ(thread.Ssdf.load(), row.ssdf);
    }
    EXPECT_TRUE(thread.FireCommandsUnacknowledged());
}

// Follows the job folder through listing, running, deleting and clearing, with the peer acting as
// the card. Each step relies on the files the steps before have left.
TEST(TarnixPro, JobFilesOverASerialLine)
{
    WriterApp app;
    StreamRig<Protocol_Tarnix3, TarnixPeer> rig;
    for (const char* name : {"/jobs/a.gcode", "/jobs/b.txt", "/jobs/c.GCODE", "/jobs/d e.gcode"})
        rig.peer.PutFile(name, "G0 X1\n");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    QVector<StoredFileEntry> files;
    ASSERT_TRUE(rig.protocol.ListFiles(files, false));
    // Two of the four files count as jobs: "b.txt" has another extension, and "c.GCODE" drops out
    // because the extension is compared with its case. Names come back without the extension, and
    // the space in "d e" survives.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name, "a");
    EXPECT_EQ(files[1].name, "d e");
    EXPECT_TRUE(rig.peer.Lines().contains("ls /jobs"));

    // Each command follows the one before without waiting for the user;
    // the listing of DeleteFile waits for the answer to the run.
    ASSERT_TRUE(rig.protocol.RunStoredFile(QStringLiteral("a")));
    // Index 1 is the second entry of the listing, "d e", so the command must carry the full path
    // with its space and extension.
    ASSERT_TRUE(rig.protocol.DeleteFile(1));
    // The peer removes the file at its own pace on the other end of the line, so the result is
    // polled. Once the file is gone, the earlier M23 must have arrived as well.
    ASSERT_TRUE(Eventually([&] { return !rig.peer.HasFile("/jobs/d e.gcode"); }));
    EXPECT_TRUE(rig.peer.Lines().contains("M23 /jobs/a.gcode"));
    EXPECT_TRUE(rig.peer.Lines().contains("rm /jobs/d e.gcode"));

    // A name that would add a command or leave the folder sends nothing.
    const int before = rig.peer.Lines().size();
    EXPECT_FALSE(rig.protocol.DeleteFileNamed(QStringLiteral("a.gcode\nrm /system/firmware")));
    EXPECT_FALSE(rig.protocol.RunStoredFile(QStringLiteral("../system/x")));
    // The names are refused before anything goes out, so the peer's record may not have grown by a
    // single line.
    EXPECT_EQ(rig.peer.Lines().size(), before);

    ASSERT_TRUE(rig.protocol.DeleteAllFiles());
    ASSERT_TRUE(Eventually([&] { return !rig.peer.HasFile("/jobs/a.gcode"); }));
    // Clearing the folder goes by the same extension as the listing, so a file that is not a job
    // stays on the card.
    EXPECT_TRUE(rig.peer.HasFile("/jobs/b.txt"));
    files.clear();
    ASSERT_TRUE(rig.protocol.ListFiles(files, false)) << "a folder that is gone lists as empty";
    EXPECT_TRUE(files.isEmpty());

    // A listing the machine never ends with "ok" is not taken as complete.
    rig.peer.PutFile("/jobs/late.gcode", "G0\n");
    // The peer drops this command, so although the folder now holds a job, the listing has to give
    // up by itself. It must report failure rather than an empty folder.
    rig.peer.Ignore("ls /jobs");
    EXPECT_FALSE(rig.protocol.ListFiles(files, false));
    EXPECT_TRUE(files.isEmpty());
}

// Jobs named like the controller's end lines are listed and deleted like
// any other: only "ok", "error:N" and "ALARM:N" end the listing.
TEST(TarnixPro, JobsNamedLikeRepliesAreListedAndDeleted)
{
    WriterApp app;
    StreamRig<Protocol_Tarnix3, TarnixPeer> rig;
    // "okay" and "ok2" begin like "ok", "error1" and "errors and more" like "error:N" but without
    // the colon, and "ALARMING" like "ALARM:N". A match on the beginning alone would end the
    // listing at one of them and lose the names after it.
    const QStringList names{"ALPHA", "error1", "okay", "ok2", "errors and more", "ALARMING", "zeta"};
    for (const QString& name : names)
        rig.peer.PutFile("/jobs/" + name.toLatin1() + ".gcode", "G0 X1\n");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    QVector<StoredFileEntry> files;
    ASSERT_TRUE(rig.protocol.ListFiles(files, false));
    QStringList listed;
    for (const StoredFileEntry& entry : files)
        listed << entry.name;
    // Both lists are sorted, so the order in which the machine lists its folder is of no account,
    // while a missing or doubled name still fails.
    QStringList sorted = names;
    sorted.sort();
    listed.sort();
    EXPECT_EQ(listed, sorted);

    ASSERT_TRUE(rig.protocol.DeleteAllFiles());
    for (const QString& name : names)
        EXPECT_TRUE(Eventually([&] { return !rig.peer.HasFile("/jobs/" + name.toLatin1() + ".gcode"); }))
            << name.toStdString();
    files.clear();
    ASSERT_TRUE(rig.protocol.ListFiles(files, false));
    EXPECT_TRUE(files.isEmpty());
}

// Drives the upload through its name prompt: cancelled, refused twice and then accepted, and last
// with a name that is too long. The scripted answers stand in for the user.
TEST(TarnixPro, UploadTakesOnlyAOnePathElementName)
{
    WriterApp app;
    // The upload takes its proposal from the document's job name and writes the accepted name back
    // there, so the application needs a document.
    app.app.document = MakeOwned<Document>();
    app.app.document->jobFileName = "<Untitled>";
    StreamRig<ScriptedTarnixPro, TarnixPeer> rig;
    rig.protocol.settleMs = 0;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    // Cancelled: nothing is sent.
    EXPECT_EQ(rig.protocol.UploadFile("G0 X1\n", false, false), Protocol::TransferCancelled);
    // The placeholder "<Untitled>" is not offered as a file name; "job1" takes its place. The
    // script is empty here, so this one prompt is also the cancellation.
    EXPECT_EQ(rig.protocol.proposed, QList<QByteArray>({"job1"}));

    // Used up in this order: the first would leave the folder, the second would start a new
    // command line after "a", and the third is accepted although it holds a space.
    rig.protocol.answers = {"../../system/firmware", "a\nrm x", "Job two"};
    ASSERT_EQ(rig.protocol.UploadFile("G0 X1\nG0 X2\n", false, true), Protocol::TransferDone);
    EXPECT_EQ(rig.protocol.problems.size(), 2) << "each refused name is explained";
    // The document keeps the bare name, while the file on the card gets the folder and the
    // extension.
    EXPECT_EQ(app.app.document->jobFileName, QByteArray("Job two"));
    // The uploaded job is also started, by the same M23 line that RunStoredFile sends.
    ASSERT_TRUE(Eventually([&] { return rig.peer.Lines().contains("M23 /jobs/Job two.gcode"); }));
    EXPECT_EQ(rig.peer.File("/jobs/Job two.gcode"), QByteArray("G0 X1\nG0 X2\n"));
    EXPECT_TRUE(rig.peer.Lines().contains("mkdir /jobs"));
    // Looks through the raw bytes, not just complete lines, so even a fragment of the refused path
    // would be found.
    EXPECT_FALSE(rig.peer.Pty().Received().contains("system")) << rig.peer.Pty().Received().data();

    // A long name is proposed cut to 32 characters.
    app.app.document->jobFileName = QByteArray(40, 'n');
    rig.protocol.answers.clear();
    EXPECT_EQ(rig.protocol.UploadFile("G0\n", false, false), Protocol::TransferCancelled);
    // The prompt is recorded before it is cancelled, so the proposal can be read although no file
    // was sent. Earlier proposals stay in the list, hence last().
    EXPECT_EQ(rig.protocol.proposed.last(), QByteArray(32, 'n'));
}

// Checks raw file transfer first, then the focus and lens files built on it. Card and profile keep
// their state from one part to the next, so a part moved elsewhere would start from other values.
TEST(Tarnix2, CardFilesFocusAndLensData)
{
    WriterApp app;
    // Declared before the rig, and so destroyed after it: the protocol is given a pointer to this
    // object.
    DeviceProfile profile;
    StreamRig<Protocol_Tarnix2, TarnixPeer> rig;
    rig.protocol.SetDeviceProfile(&profile);
    rig.protocol.settleMs = 0;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    // Written as lower-case hex ended by 0x1A, read back through "cat".
    const QByteArray bytes("\x00\xff\x1a\nAb", 6);
    ASSERT_TRUE(rig.protocol.WriteDeviceFile(QStringLiteral("blob.bin"), bytes));
    // The sample holds a zero byte, a line feed and 0x1A, the end mark itself. In hex the inner
    // one is the two letters "1a", so the single raw 0x1A at the end cannot be mistaken for data.
    EXPECT_EQ(rig.peer.LastTransfer(), QByteArray("00ff1a0a4162\x1a"));
    EXPECT_EQ(rig.peer.File("/sd/blob.bin"), bytes);
    // An empty file is still a transfer: it consists of the end mark alone.
    ASSERT_TRUE(rig.protocol.WriteDeviceFile(QStringLiteral("empty"), QByteArray()));
    EXPECT_EQ(rig.peer.LastTransfer(), QByteArray("\x1a"));

    // Filled beforehand, so that a failed read can be seen to leave the caller's data alone.
    QByteArray content = "kept";
    EXPECT_FALSE(rig.protocol.ReadDeviceFile(QStringLiteral("missing.txt"), content));
    EXPECT_EQ(content, QByteArray("kept"));

    // The focus: written as indented JSON, read from the machine once.
    ASSERT_TRUE(rig.protocol.WriteFocusCalibration(2.5f));
    const QByteArray written = rig.peer.File("/sd/focusdata.txt");
    // The expected text comes from Qt's own writer, so indentation and line ends count too. 2.5 is
    // exact as a float and as a double, so the conversion adds no digits.
    EXPECT_EQ(written, QJsonDocument(QJsonObject{{"CalibrationZOffset", 2.5}}).toJson(QJsonDocument::Indented));
    // The flag sends the next read to the machine, and the setting is set to 0 first, so the 2.5
    // expected below can come from the card alone. The read must also store it in the profile.
    rig.protocol.focusDataRefresh = true;
    profile.SetFloat(QStringLiteral("CalibrationZOffset"), 0.0f);
    float offset = -1.0f;
    ASSERT_TRUE(rig.protocol.ReadFocusCalibration(offset));
    EXPECT_FLOAT_EQ(offset, 2.5f);
    float stored = 0.0f;
    ASSERT_TRUE(profile.GetFloat(QStringLiteral("CalibrationZOffset"), stored));
    EXPECT_FLOAT_EQ(stored, 2.5f);
    // Later reads use the setting and never ask the machine.
    rig.peer.Pty().ClearReceived();
    // The successful read has used up the refresh request, so this one is answered from the
    // profile and not one byte reaches the machine.
    ASSERT_TRUE(rig.protocol.ReadFocusCalibration(offset));
    EXPECT_TRUE(rig.peer.Pty().Received().isEmpty());

    // Focus files that are not what they should be change nothing.
    // (A reply line "{...}" is taken whole, not as a numbered "{n}ok".)
    for (const char* text : {"not json", "{\"Other\": 1}", "[1, 2]", "{\"CalibrationZOffset\": \"x\"}",
                             "{\"CalibrationZOffset\": 9}\n{"}) {
        SCOPED_TRACE(text);
        rig.peer.PutFile("/sd/focusdata.txt", text);
        // Needed for each text: without it the stored setting would answer and the bad file would
        // not be read at all. The last text holds a good value, but its extra line spoils the
        // whole.
        rig.protocol.focusDataRefresh = true;
        EXPECT_FALSE(rig.protocol.ReadFocusCalibration(offset));
        // A failed focus read sets the caller's offset to 0, unlike ReadDeviceFile, which leaves
        // its output alone. The stored 2.5 must survive, so a damaged file does not lose the
        // calibration.
        EXPECT_FLOAT_EQ(offset, 0.0f);
        ASSERT_TRUE(profile.GetFloat(QStringLiteral("CalibrationZOffset"), stored));
        EXPECT_FLOAT_EQ(stored, 2.5f);
    }

    // Lens data: a round trip, and arrays of the wrong length refused whole.
    QJsonArray nine;
    // The values 0.5 to 8.5 are exact in binary, so they can be compared for equality after the
    // way through JSON text.
    for (int i = 0; i < 9; ++i)
        nine.append(i + 0.5);
    profile.Settings.insert(QStringLiteral("cameraMatrix"), nine);
    profile.Settings.insert(QStringLiteral("distortionMatrix"), QJsonArray{1, 2, 3, 4});
    profile.Settings.insert(QStringLiteral("mapScale"), 0.75);
    ASSERT_TRUE(rig.protocol.WriteLensData());
    // Taken out of the profile, so that the restore has to bring them back from the card.
    profile.Settings.remove(QStringLiteral("cameraMatrix"));
    profile.Settings.remove(QStringLiteral("mapScale"));
    ASSERT_TRUE(rig.protocol.RestoreLensData());
    EXPECT_EQ(profile.Settings.value(QStringLiteral("cameraMatrix")).toArray(), nine);
    EXPECT_EQ(profile.Settings.value(QStringLiteral("mapScale")).toDouble(), 0.75);

    // Only the camera matrix is wrong, with three values where nine are accepted. The flag beside
    // it is good, yet must not reach the profile either: the lengths have to be checked before the
    // first value is stored.
    const QJsonObject shortMatrix{{"isHeadCamera", true},
                                  {"cameraMatrix", QJsonArray{1, 2, 3}},
                                  {"distortionMatrix", QJsonArray{1, 2, 3, 4}}};
    rig.peer.PutFile("/sd/lensdata.txt", QJsonDocument(shortMatrix).toJson(QJsonDocument::Indented));
    EXPECT_FALSE(rig.protocol.RestoreLensData());
    EXPECT_EQ(profile.Settings.value(QStringLiteral("cameraMatrix")).toArray(), nine);
    EXPECT_FALSE(profile.Settings.contains(QStringLiteral("isHeadCamera")));

    // A reply without end is cut and fails the read.
    rig.peer.SetBytesPerSecond(0);
    rig.peer.SetEndlessCat(10 * 1024 * 1024);
    content = "kept";
    // The file is on the card since the focus checks, so this failure comes from the reply and not
    // from a missing file. What was received up to the cut is not handed out.
    EXPECT_FALSE(rig.protocol.ReadDeviceFile(QStringLiteral("focusdata.txt"), content));
    EXPECT_EQ(content, QByteArray("kept"));
}

TEST(Tarnix2, FirmwareUpdateStepsInOrder)
{
    WriterApp app;
    StreamRig<Protocol_Tarnix2, TarnixPeer> rig;
    rig.protocol.settleMs = 0;
    // An older configuration on the card, which the update has to remove before it can rename the
    // new one into its place.
    rig.peer.PutFile("/sd/config", "old");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    ASSERT_TRUE(rig.protocol.UpdateFirmware("IMAGE", QByteArray(), "config text"));
    ASSERT_TRUE(rig.log.WaitFor(QStringLiteral("Firmware update successful"), 2));
    // The reset is the last command, so once it has arrived the peer's record is complete and can
    // be compared.
    ASSERT_TRUE(Eventually([&] { return rig.peer.Lines().contains("reset"); }));
    QList<QByteArray> commands;
    // Empty lines in the peer's record are skipped, so only real commands take part in the
    // comparison of order.
    for (const QByteArray& line : rig.peer.Lines()) {
        if (!line.isEmpty())
            commands << line;
    }
    // Both uploads go to temporary names first, and only then is the old configuration removed and
    // replaced. The image gets its final name last, just before the reset, so the machine does not
    // restart with a half-written file under that name.
    EXPECT_EQ(commands, QList<QByteArray>({"upbin /sd/firmware.drk", "upbin /sd/config.temp", "rm /sd/config",
                                           "mv /sd/config.temp /sd/config", "mv /sd/firmware.drk /sd/firmware.bin",
                                           "reset"}))
        << "the empty boot file is neither sent nor moved";
    EXPECT_EQ(rig.peer.File("/sd/firmware.bin"), QByteArray("IMAGE"));
    EXPECT_EQ(rig.peer.File("/sd/config"), QByteArray("config text"));
    EXPECT_TRUE(rig.log.Has(QStringLiteral("\n\n\n\n-------------------------\nStarting firmware update"), 2));
}

// An update must end at the first step that fails. The configuration has not been put in place
// here, so neither the success message nor the reset may follow.
TEST(Tarnix2, FirmwareUpdateStopsAtARefusedRename)
{
    WriterApp app;
    StreamRig<Protocol_Tarnix2, TarnixPeer> rig;
    rig.protocol.settleMs = 0;
    // The delete is never answered, so the machine is still busy with it
    // when the rename comes: the rename is refused.
    rig.peer.Ignore("rm /sd/config");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    EXPECT_FALSE(rig.protocol.UpdateFirmware("IMAGE", QByteArray(), "config text"));
    EXPECT_TRUE(rig.log.Has(QStringLiteral("Rename/move of config file failed"), 2)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has(QStringLiteral("Firmware update successful")));
    // Resetting now would restart the machine in the middle of the exchange of its files.
    EXPECT_FALSE(rig.peer.Lines().contains("reset"));
}

// The Pro's firmware file is named after the chosen file, so the path becomes part of commands and
// has to be checked before the first of them is sent.
TEST(TarnixPro, FirmwareUsesTheFileBaseName)
{
    WriterApp app;
    StreamRig<Protocol_Tarnix3, TarnixPeer> rig;
    rig.protocol.settleMs = 0;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    // Without folder and extension the name is "fw\nreset", whose second half would reach the
    // machine as a command of its own.
    EXPECT_FALSE(rig.protocol.UpdateFirmware("IMAGE", QStringLiteral("/tmp/fw\nreset.bin")));
    EXPECT_TRUE(rig.log.Has(QStringLiteral("Firmware name refused:"), 2));
    EXPECT_TRUE(rig.peer.Lines().isEmpty());

    ASSERT_TRUE(rig.protocol.UpdateFirmware("IMAGE", QStringLiteral("/home/me/downloads/pro-2.1.bin")));
    ASSERT_TRUE(Eventually([&] { return rig.peer.Lines().contains("reset"); }));
    // The folder is dropped and only the last suffix is replaced: "pro-2.1.bin" becomes
    // "pro-2.1.drk", keeping the dot in "2.1", and is renamed back once it is complete.
    EXPECT_TRUE(rig.peer.Lines().contains("upbin /system/pro-2.1.drk"));
    EXPECT_TRUE(rig.peer.Lines().contains("mv /system/pro-2.1.drk /system/pro-2.1.bin"));
    EXPECT_EQ(rig.peer.File("/system/pro-2.1.bin"), QByteArray("IMAGE"));
}
