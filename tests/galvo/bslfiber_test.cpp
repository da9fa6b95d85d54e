/*
 * Runs the BSL fiber protocol against a simulated marking card and checks the calls the card
 * receives. The tests cover linking to the library and card, losing and regaining the card, port
 * outputs and inputs, axis moves, settings and the choice of library file. Most build a Rig with
 * the wanted settings, start its protocol, note the call count and compare the calls made after it
 * as text, so both their order and their number format matter. Settings go into the Rig
 * constructor because the protocol loads them there. The library loader belongs to the whole
 * process: each Rig installs its own and puts the former one back when it ends.
 */
#include "bslcard.h"

#include "devicecore/protocolregistry.h"
#include "galvo/galvoprotocolfactories.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

namespace bslfibertest {

using namespace bsltest;

TEST(BslFiberTest, StartLoadsTheLibraryAndAcquiresCardZero)
{
    // Captured from before Start, because the init lines counted below are written while it runs.
    GalvoLogCapture log;
    Rig rig(QJsonObject{{"RedDotRestX", 1.5}, {"RedDotRestY", -2}});
    const int from = rig.Mark();
    ASSERT_TRUE(rig.p->Start());
    // Calls() is used rather than Since(), which would drop the closing get_status. The beam is
    // sent to the rest position from the settings only after the card is acquired and selected.
    EXPECT_EQ(rig.card->Calls().mid(from), (QStringList{"init_dll", "count_cards", "search_cards", "assign_card 0 0",
                                                        "count_cards", "acquire_card 0", "select_card 0",
                                                        "goto_xy 1.500 -2.000", "get_status"}));
    EXPECT_EQ(log.Count(QStringLiteral("BSL Fiber Init")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("BSL Fiber library loaded!")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("lcs_init_dll: 0")), 1);
    EXPECT_EQ(rig.p->GetName(), QStringLiteral("BSLFiber"));
    ASSERT_NE(rig.p->Worker(), nullptr);
    EXPECT_TRUE(rig.W().isRunning());
    // Connected and idle: nothing to send to.
    EXPECT_TRUE(rig.p->IsConnected());
    EXPECT_FALSE(rig.p->CanSend());
    EXPECT_EQ(log.Count(QStringLiteral("canSend check")), 1);
    EXPECT_FALSE(rig.p->IsJobRunning());
    // -1 stands for no job in all three values. It differs from 0, which a job that has just
    // started reports as its elapsed time.
    EXPECT_FLOAT_EQ(rig.p->GetJobProgress(), -1.0f);
    EXPECT_FLOAT_EQ(rig.p->GetElapsedSeconds(), -1.0f);
    EXPECT_FLOAT_EQ(rig.p->GetRemainingSeconds(), -1.0f);
    EXPECT_FALSE(rig.p->SupportsJobFile());
    EXPECT_TRUE(rig.p->GetFileExtension().isEmpty());
}

// No loader, profile or LoadSettings call is used in this test, so the values checked are those a
// newly created protocol has before any device settings reach it.
TEST(BslFiberTest, TheDeviceTypeMakesAMarkingCardProtocolWithItsDefaults)
{
    // The name can be looked up only once the factories are registered, so this has to precede
    // CreateProtocol.
    RegisterGalvoProtocolFactories();
    std::unique_ptr<Protocol> created = CreateProtocol(QStringLiteral("BSLFiber"));
    auto* p = dynamic_cast<Protocol_BSLFiber*>(created.get());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsGalvo());
    EXPECT_TRUE(p->UsesRedLightFrame());
    const JczSettings& s = p->GetSettings().base;
    EXPECT_FLOAT_EQ(s.frameSpeed, 4000.0f);
    EXPECT_FLOAT_EQ(s.maxSpeed, 7000.0f);
    EXPECT_TRUE(s.redLightBlanking);
    EXPECT_EQ(s.redLightJumpDelay, 100);
    // -1 means that no port bit is wired, the same value for which SetOutput writes nothing.
    EXPECT_EQ(p->GetSettings().chooseLaser2PortBit, -1);
    EXPECT_FALSE(p->GetSettings().useCorrectionFile);
    EXPECT_FLOAT_EQ(p->GetFieldSize(), 100.0f);
    // Without the library nothing answers.
    EXPECT_FALSE(p->IsConnected());
    float x = 0, y = 0, z = 0, a = 0;
    EXPECT_FALSE(p->QueryPosition(x, y, z, a));
    EXPECT_FALSE(p->Home());
    EXPECT_EQ(p->StartJob(QByteArray(), false, false), 0);
}

// The rig's loader is still in place and could hand out the card, so the refusal comes from the
// first protocol holding the library and not from a card that cannot be found.
TEST(BslFiberTest, ASecondProtocolInTheProcessGetsFalse)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    Protocol_BSLFiber second;
    // Both protocols report to the same Messages object, so the empty list checked at the end also
    // shows that the second one was refused without a word to the user.
    second.SetMsgCallback(&rig.messages);
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(second.Worker(), nullptr);
    // The first keeps its card.
    EXPECT_TRUE(rig.p->IsConnected());
    EXPECT_TRUE(rig.messages.Lines().isEmpty());
}

// The vendor's library exists for Windows only: without a card put in its
// place, nothing is loaded and the user is told once why.
TEST(BslFiberTest, WithoutTheVendorLibraryStartSaysWhyOnceAndLoadsNothing)
{
    GalvoLogCapture log;
    // There is no Rig here to turn debug logging on, and the log lines counted below depend on it.
    DebugLogOn debug;
    // An empty loader takes the simulated card away. The former loader is kept and put back at the
    // end, since later tests in the process share it.
    const BslLibrary::Loader before = BslLibrary::SetLoader({});
    Messages messages;
    DeviceProfile profile = GalvoDevice(QJsonObject());
    {
        Protocol_BSLFiber p;
        p.SetDeviceProfile(&profile);
        p.SetMsgCallback(&messages);
        p.LoadSettings();
        // Started twice on purpose: each attempt writes its init line to the log, which makes two,
        // while the message to the user appears once.
        EXPECT_FALSE(p.Start());
        EXPECT_FALSE(p.Start());
        EXPECT_EQ(messages.Lines(), QStringList{QStringLiteral(
                                        "This marking card needs its vendor's Windows library, which is not "
                                        "available on Linux.")});
        EXPECT_EQ(messages.Codes(), QList<int>{0});
        EXPECT_EQ(p.GetRefusal(), BslLibrary::UnavailableReason());
        EXPECT_EQ(log.Count(QStringLiteral("BSL Fiber Init")), 2);
        EXPECT_EQ(log.Count(QStringLiteral("BSL Fiber library loaded!")), 0);
        EXPECT_FALSE(BslLibrary::IsLoaded());
        EXPECT_EQ(p.Worker(), nullptr);

        // Every card operation answers false or does nothing.
        Plan plan;
        // A real line on a real layer, so that GenerateCuts is refused for want of a card and not
        // because the plan is empty.
        plan.Path({{1, 1}, {2, 2}}, false, plan.Layer());
        JobOutputOptions options;
        QByteArray out;
        EXPECT_FALSE(p.GenerateCuts(plan.builder, options, out, 0));
        EXPECT_FALSE(p.ShowFrame(Rect2(0, 0, 10, 10), options, 0, 0, false, false));
        EXPECT_FALSE(p.IsConnected());
        EXPECT_FALSE(p.IsJobRunning());
        EXPECT_FALSE(p.MoveAxis(0, 1, 2, 3, 10, true));
        EXPECT_EQ(p.GetInputPortBits(), 0);
        // The path has two usable points, so RunFrame has something to draw and the frame stays
        // off only because no card is there.
        p.SetFramePath({{1, 1}, {2, 2}}, 0, 0);
        p.RunFrame();
        EXPECT_FALSE(p.IsFrameRunning());
    }
    // No file of the vendor's is mapped into the process.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // This process map exists on Linux, which ties the test to that platform. The text is lowered
    // before the search, so the name is found in whatever case the file has it.
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().toLower().contains("lcs2dll"));
    BslLibrary::SetLoader(before);
}

TEST(BslFiberTest, InitResultsAndMissingCards)
{
    struct Case
    {
        int initResult;
        bool noCard;
        bool linked;
    };
    // 0 and 0x240000 both count as a successful init, while 5 fails it. In the last case the init
    // succeeds but no card is found, so the library stays initialised without a card.
    for (const Case& c : {Case{0, false, true}, Case{0x240000, false, true}, Case{5, false, false},
                          Case{0, true, false}}) {
        SCOPED_TRACE(c.initResult);
        Rig rig;
        rig.card->SetInitResult(c.initResult);
        rig.card->SetNoCard(c.noCard);
        EXPECT_EQ(rig.p->Start(), c.linked);
        EXPECT_EQ(rig.p->LibraryInitialised(), c.initResult != 5);
        EXPECT_EQ(rig.p->CardAcquired(), c.linked);
        if (c.linked)
            continue;
        // The next link operation tries again from where it failed.
        const int from = rig.Mark();
        EXPECT_FALSE(rig.p->IsConnected());
        const QStringList again = rig.card->Calls().mid(from);
        // The retry skips what already worked: after a failed init it calls init_dll again, and
        // after a missing card it starts at the search without a second init_dll.
        EXPECT_EQ(again.contains(QStringLiteral("init_dll")), c.initResult == 5);
        EXPECT_EQ(again.contains(QStringLiteral("search_cards")), c.noCard);
        // Both obstacles are cleared, whichever one the case had set, and the same protocol object
        // must then link without another Start.
        rig.card->SetInitResult(0);
        rig.card->SetNoCard(false);
        EXPECT_TRUE(rig.p->IsConnected());
    }
}

TEST(BslFiberTest, CardLossCodesGiveTheCardUpAndTheNextLinkAcquiresItAgain)
{
    for (int code : {1, 0x200001, 0x220003, 0x220004, 0x220008, 0x230004})
        EXPECT_TRUE(MarkingCardApi::IsCardLoss(code)) << std::hex << code;
    // 0x240000 is accepted as an init result above, so it must not count as a loss. 0x220005 lies
    // between two loss codes, which shows that single values are matched and not a range.
    for (int code : {0, 2, 0x240000, 0x220005, -1})
        EXPECT_FALSE(MarkingCardApi::IsCardLoss(code)) << std::hex << code;

    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    rig.card->SetStatusResult(0x220003);
    int from = rig.Mark();
    EXPECT_FALSE(rig.p->IsConnected());
    // The failed read itself is part of the expected order, so the full call list is compared. The
    // card is released before it is removed.
    EXPECT_EQ(rig.card->Calls().mid(from),
              (QStringList{"get_status", "release_card 0", "count_cards", "remove_card 0"}));
    // Only the card is given up. The library stays initialised, so the next link can go straight
    // to finding a card.
    EXPECT_FALSE(rig.p->CardAcquired());
    EXPECT_TRUE(rig.p->LibraryInitialised());

    // Another non-zero answer is a failed read, not a lost card.
    from = rig.Mark();
    rig.card->SetStatusResult(7);
    EXPECT_FALSE(rig.p->IsConnected());
    rig.card->SetStatusResult(0);
    EXPECT_TRUE(rig.p->IsConnected());
    // The range covers both IsConnected calls above, so this holds whichever of them acquired the
    // card.
    EXPECT_TRUE(rig.card->Calls().mid(from).contains(QStringLiteral("acquire_card 0")));
}

TEST(BslFiberTest, AStatusWithoutTheCardBitReleasesTheCard)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    rig.card->SetCardPresentBit(false);
    // Both flags start as true, so that a failed read which left ready untouched would show up in
    // the check below.
    bool ready = true;
    bool paused = true;
    EXPECT_FALSE(rig.p->ReadCardStatus(ready, paused));
    EXPECT_FALSE(ready);
    EXPECT_FALSE(rig.p->CardAcquired());
    EXPECT_FALSE(rig.p->IsJobRunning());
    rig.card->SetCardPresentBit(true);
    // No Start or IsConnected comes in between: reading the status links to the card again by
    // itself.
    EXPECT_TRUE(rig.p->ReadCardStatus(ready, paused));
    EXPECT_TRUE(ready);
    EXPECT_FALSE(paused);
}

TEST(BslFiberTest, OutputsFollowTheirBitsAndActiveLevels)
{
    struct Case
    {
        int bit;
        bool high;
        bool value;
        QString line; // empty: nothing written
    };
    // The second number is the mask, 1 shifted by the bit, and the first is the level: the mask
    // itself if value equals high, otherwise 0. Bit 3 has mask 8, so switching an active-low
    // output on writes 0 8 and switching it off writes 8 8. Bit -1 is not wired and writes
    // nothing.
    const Case cases[] = {
        {3, true, true, "write_io_port_mask 8 8"},     {3, true, false, "write_io_port_mask 0 8"},
        {3, false, true, "write_io_port_mask 0 8"},    {3, false, false, "write_io_port_mask 8 8"},
        {0, true, true, "write_io_port_mask 1 1"},     {15, true, true, "write_io_port_mask 32768 32768"},
        {-1, true, true, QString()},
    };
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        const int from = rig.Mark();
        rig.p->SetOutput(c.value, c.bit, c.high);
        EXPECT_EQ(rig.Since(from), c.line.isEmpty() ? QStringList() : QStringList{c.line});
        const int list = rig.Mark();
        rig.p->SetOutputInList(c.value, c.bit, c.high);
        // The list form has the same numbers under a longer name: write_io_port_mask 8 8 becomes
        // write_io_port_mask_list 8 8.
        QString inList = c.line;
        inList.replace(QLatin1String("mask "), QLatin1String("mask_list "));
        EXPECT_EQ(rig.Since(list), c.line.isEmpty() ? QStringList() : QStringList{inList});
    }
}

TEST(BslFiberTest, ReadyActiveLowIsDrivenLowWhenReady)
{
    // Ready is on bit 2 (0x4) and active low, busy on bit 5 (0x20) with its default active-high
    // level. Both pins are therefore 0 when idle and 1 when busy, although the two signals mean
    // opposite things.
    Rig rig(QJsonObject{{"ReadyPortBit", 2}, {"ReadyBitHigh", false}, {"BusyPortBit", 5}});
    ASSERT_TRUE(rig.p->Start());
    rig.p->SetIdleOutputs(true);
    EXPECT_EQ(rig.card->Outputs() & 0x4, 0);
    EXPECT_EQ(rig.card->Outputs() & 0x20, 0);
    rig.p->SetIdleOutputs(false);
    EXPECT_EQ(rig.card->Outputs() & 0x4, 0x4);
    EXPECT_EQ(rig.card->Outputs() & 0x20, 0x20);
}

TEST(BslFiberTest, InputsFollowTheirBitsAndActiveLevelsWithoutALatch)
{
    struct Case
    {
        const char* bitKey;
        const char* highKey;
        bool (Protocol_BSLFiber::*read)();
    };
    // The member pointers let one loop put all four inputs through the same levels, each with its
    // own pair of settings.
    const Case inputs[] = {
        {"StartFramePortBit", "StartFrameBitHigh", &Protocol_BSLFiber::IsExternalFrameTriggered},
        {"StartMarkPortBit", "StartMarkBitHigh", &Protocol_BSLFiber::IsExternalStartTriggered},
        {"StopMarkPortBit", "StopMarkBitHigh", &Protocol_BSLFiber::IsExternalStopTriggered},
        {"DoorProtectPortBit", "DoorProtectBitHigh", &Protocol_BSLFiber::IsDoorOpen},
    };
    struct Level
    {
        int bit;
        bool high;
        uint16_t word;
        bool expected;
    };
    // An input is active when its bit in the word equals the active level; bit 4 is 0x0010. The
    // two rows with -1 pick words that would look active at their level, so an unwired input must
    // be ruled out before the level is compared.
    const Level levels[] = {
        {4, true, 0x0010, true},  {4, true, 0x0000, false}, {4, false, 0x0000, true},
        {4, false, 0x0010, false}, {-1, true, 0xFFFF, false}, {-1, false, 0x0000, false},
    };
    for (const Case& in : inputs) {
        for (const Level& l : levels) {
            SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(in.bitKey).arg(l.bit).arg(l.word).toStdString());
            // A new rig for each pair, since the settings are read in its constructor. The
            // previous one is gone by then, which frees the library for this Start.
            Rig rig(QJsonObject{{in.bitKey, l.bit}, {in.highKey, l.high}});
            ASSERT_TRUE(rig.p->Start());
            rig.card->SetInputs(l.word);
            // The same answer on every call while the input stays.
            EXPECT_EQ(((*rig.p).*in.read)(), l.expected);
            EXPECT_EQ(((*rig.p).*in.read)(), l.expected);
            // The raw word comes back whole, whatever bit and level are configured.
            EXPECT_EQ(rig.p->GetInputPortBits(), l.word);
        }
    }
}

TEST(BslFiberTest, AxisMovesRelativeAndAbsolute)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    struct Step
    {
        int axis;
        int distance;
        bool relative;
        QString move;
        int kept;
    };
    // The steps build on each other through the position the protocol keeps per axis. Axis 0 goes
    // from 0 to 100, then by -40 to 60; the absolute target 10 is then a move of -50, sent as
    // distance 50 with direction 1. Axis 1 still starts from 0, so its target 25 is a move of 25.
    const Step steps[] = {
        {0, 100, true, "set_axis_move 0 100.000 0 500.000 20.000 30", 100},
        {0, -40, true, "set_axis_move 0 40.000 1 500.000 20.000 30", 60},
        {0, 10, false, "set_axis_move 0 50.000 1 500.000 20.000 30", 10},
        // A target equal to the kept position: a move of 0, positive.
        {0, 10, false, "set_axis_move 0 0.000 0 500.000 20.000 30", 10},
        {1, 25, false, "set_axis_move 1 25.000 0 500.000 20.000 30", 25},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.move.toStdString());
        const int from = rig.Mark();
        // The arguments 20 and 500 reach the card in the opposite order, as 500.000 20.000.
        ASSERT_TRUE(rig.p->MoveAxis(s.axis, 20, 500, 30, s.distance, s.relative));
        EXPECT_EQ(rig.Since(from), (QStringList{"set_start_list 1", s.move, "set_end_of_list", "execute_list 1"}));
        int position = 0;
        EXPECT_TRUE(rig.p->ReadAxisPosition(s.axis, 0, position));
        EXPECT_EQ(position, s.kept);
    }
    // The move list runs until the card is done with it.
    EXPECT_TRUE(rig.p->IsAxisMoving());
    rig.clock.Advance(100);
    EXPECT_FALSE(rig.p->IsAxisMoving());
    // Axes 0 and 1 are accepted above; axis 2 is refused.
    EXPECT_FALSE(rig.p->MoveAxis(2, 20, 500, 30, 10, true));
}

TEST(BslFiberTest, ResetFieldCalibrationGivesTheNeutralFieldAndSendsNothing)
{
    // Each value differs from its neutral one, so a field the reset forgot would keep its old
    // value and fail below.
    Rig rig(QJsonObject{{"CorrectionFile", "/tmp/x.cor"}, {"FieldAngle", 3}, {"Galvo_1_is_X", false},
                        {"Galvo_2_Scale", 1.2}, {"FieldOffsetX", 2}},
            150, 150);
    ASSERT_TRUE(rig.p->Start());
    EXPECT_FLOAT_EQ(rig.p->GetFieldSize(), 150.0f);
    const int from = rig.Mark();
    rig.p->ResetFieldCalibration();
    // CallCount includes the status reads that Since() hides, so not even one of those may happen.
    EXPECT_EQ(rig.card->CallCount(), from);
    const JczSettings& s = rig.p->GetSettings().base;
    EXPECT_TRUE(s.correctionFile.isEmpty());
    EXPECT_FLOAT_EQ(s.fieldSize, 100.0f);
    EXPECT_FLOAT_EQ(s.fieldAngle, 0.0f);
    EXPECT_FLOAT_EQ(s.fieldOffsetX, 0.0f);
    EXPECT_TRUE(s.galvo1IsX);
    EXPECT_FLOAT_EQ(s.galvo2Scale, 1.0f);
}

TEST(BslFiberTest, CapabilitiesFollowTheLaserAndTheSecondSourceBit)
{
    struct Case
    {
        int laserType;
        int fiberType;
        bool qPulseEnabled;
        bool qPulse;
    };
    // Laser type 2 has the Q pulse width even with the setting off. Type 1 has it here for fiber
    // type 1 with the setting on, and type 0 lacks it with those same two values.
    for (const Case& c : {Case{2, 0, false, true}, Case{1, 1, true, true}, Case{1, 3, false, false},
                          Case{1, 0, true, false}, Case{0, 1, true, false}}) {
        Rig rig(QJsonObject{{"Laser_Type", c.laserType}, {"Laser_FiberType", c.fiberType},
                            {"Laser_QPulseWidthEnabled", c.qPulseEnabled}});
        EXPECT_EQ(rig.p->SupportsQPulseWidth(), c.qPulse) << c.laserType << " " << c.fiberType;
    }
    // Supporting a second source is a property of the protocol, while having one depends on the
    // wired bit. The two rigs can exist side by side because neither is started.
    Rig none;
    EXPECT_TRUE(none.p->SupportsSecondSource());
    EXPECT_FALSE(none.p->HasSecondSource());
    Rig wired(QJsonObject{{"ChooseLaser2PortBit", 6}});
    EXPECT_TRUE(wired.p->HasSecondSource());
}

TEST(BslFiberTest, TheLibraryIsTrustedOnlyByAbsolutePathFromTheProgramsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("lib"));
    const QString elsewhere = dir.filePath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The same file name in both folders, so that only the location tells the two apart.
    const QString good = program + QStringLiteral("/lcs2dllx64.DLL");
    const QString planted = elsewhere + QStringLiteral("/lcs2dllx64.DLL");
    const QString shared = program + QStringLiteral("/shared.DLL");
    const QString link = program + QStringLiteral("/linked.DLL");
    for (const QString& f : {good, planted, shared})
        ASSERT_TRUE(WriteFile(f, "MZ"));
    // Permissions are set outright, so the result does not depend on the umask of the user running
    // the tests. Here only the owner may write.
    ASSERT_TRUE(QFile::setPermissions(good, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    // This file is in the right folder and differs from the accepted one by its write bits for
    // group and others, which must be enough to refuse it.
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // The link lies in the program's folder but leads out of it, so the check has to judge where
    // the path ends up and not where it is written.
    ASSERT_TRUE(QFile::link(planted, link));
    struct Case
    {
        QString path;
        bool trusted;
        const char* why;
    };
    const Case cases[] = {
        {good, true, ""},
        {QStringLiteral("lcs2dllx64.DLL"), false, "not an absolute path"},
        {planted, false, "not in the program's library folder"},
        {link, false, "not in the program's library folder"},
        {shared, false, "may be written by other users"},
        {program + QStringLiteral("/missing.DLL"), false, "not in the program's library folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString reason;
        EXPECT_EQ(BslLibrary::IsTrustedLibraryFile(c.path, program, &reason), c.trusted);
        EXPECT_TRUE(reason.contains(QLatin1String(c.why))) << reason.toStdString();
    }
}

} // namespace bslfibertest
