/*
 * Checks the three DSP controller families, Ruida, TopWisdom and Trocen, against tables of
 * expected answers, without hardware. Protocol objects are created directly or by name through the
 * registry, which RegisterDspProtocolFactories has to fill first. Some Ruida answers depend on the
 * controller model, which a small subclass sets. Further tests load settings from a device profile
 * and hand connections to ConfigureConnection, then read back what the protocol changed on the
 * link or in itself. The last one replaces the factory for upload dialogs to watch them being
 * created, closed and deleted.
 */
#include "connections/connection_cdm.h"
#include "connections/connection_libusb.h"
#include "connections/connection_serial_sync.h"
#include "connections/ftdiport.h"
#include "connections/usbbulkport.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "dsp/dspprotocolfactories.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsp/uploadprogress.h"
#include "dsptestlink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <functional>

namespace {

// Lets a test set the model the controller would have reported.
class ModelRuida : public Protocol_Ruida
{
public:
    // The number goes straight into the member that the model-dependent answers are drawn from, so
    // no exchange with a controller is needed first.
    explicit ModelRuida(int model) { controllerModel = model; }
};

TEST(DspClasses, FactoriesNamesAndFiles)
{
    RegisterDspProtocolFactories();
    RegisterDspProtocolFactories(); // a second call changes nothing
    struct Row
    {
        const char* name;
        const char* fileType;
        const char* extension;
    };
    for (const Row& row : {Row{"Ruida", "RD file", "rd"}, Row{"TopWisdom", "OUT file", "out"},
                           Row{"Trocen-AWC", "UD5 file", "ud5"}}) {
        std::unique_ptr<Protocol> p = CreateProtocol(QString::fromLatin1(row.name));
        // Ends the test on a null result, because the following lines call through p.
        ASSERT_TRUE(p) << row.name;
        EXPECT_EQ(p->GetName(), QString::fromLatin1(row.name));
        EXPECT_EQ(p->GetFileTypeName(), QString::fromLatin1(row.fileType));
        EXPECT_EQ(p->GetFileExtension(), QStringList{QString::fromLatin1(row.extension)});
    }
    // The unique_ptr is a temporary that lives until the end of the statement. The cast result is
    // tested within it, so the bare pointer is not used after the object is gone.
    EXPECT_TRUE(qobject_cast<Protocol_Ruida*>(CreateProtocol(QStringLiteral("Ruida")).get()));
    EXPECT_TRUE(qobject_cast<Protocol_Topwisdom*>(CreateProtocol(QStringLiteral("TopWisdom")).get()));
    EXPECT_TRUE(qobject_cast<Protocol_Trocen*>(CreateProtocol(QStringLiteral("Trocen-AWC")).get()));
}

TEST(DspClasses, PortsAndUsbIds)
{
    Protocol_Ruida ruida;
    Protocol_Topwisdom top;
    Protocol_Trocen trocen;
    // These are output parameters, and the return value says whether the family uses that kind of
    // port. After a false answer their contents are not looked at, as they may still hold the
    // ports of the family asked before.
    quint16 local = 0, remote = 0, tcp = 0;
    EXPECT_TRUE(ruida.GetUdpPorts(local, remote));
    EXPECT_EQ(local, 40200);
    EXPECT_EQ(remote, 50200);
    EXPECT_TRUE(trocen.GetUdpPorts(local, remote));
    EXPECT_EQ(local, 2031);
    EXPECT_EQ(remote, 2027);
    EXPECT_FALSE(top.GetUdpPorts(local, remote));
    EXPECT_TRUE(top.GetTCPPort(tcp));
    EXPECT_EQ(tcp, 222);
    EXPECT_FALSE(ruida.GetTCPPort(tcp));
    EXPECT_FALSE(trocen.GetTCPPort(tcp));

    QVector<quint32> ids;
    ruida.GetUsbIds(ids);
    // An id packs the USB vendor into the upper 16 bits and the product into the lower 16, so
    // 0x04036001 is vendor 0403, product 6001. The connection tests below write the same numbers
    // in decimal: 1027 is 0x0403 and 24577 is 0x6001.
    EXPECT_EQ(ids, (QVector<quint32>{0x04036001u}));
    // Emptied before the next family is asked, so ids from the one before cannot slip into its
    // comparison.
    ids.clear();
    top.GetUsbIds(ids);
    EXPECT_EQ(ids, (QVector<quint32>{0x04036001u, 0x1FC9201Eu}));
    ids.clear();
    trocen.GetUsbIds(ids);
    EXPECT_EQ(ids, (QVector<quint32>{0x1FC90085u, 0x1FC90083u}));
}

TEST(DspClasses, CapabilityTable)
{
    using Query = std::function<bool(Protocol&)>;
    // One row holds a question and the answer expected from each family. The name is repeated as
    // text because it appears in the failure message, where the lambda itself could not be shown.
    struct Row
    {
        const char* name;
        Query query;
        bool ruida, topwisdom, trocen;
    };
    // A capability added to Protocol needs its own row here to be covered. The two rotary unit
    // rows compare inside the lambda, since a row can hold just true or false: axis 1 must give
    // unit 2, and axis 2 unit 0. The last two rows are commands, not queries. They run with no
    // connection configured, where JogZ and AutoFocus return false for Ruida and true for the
    // other two.
    const Row rows[] = {
        {"HasMachineSettings", [](Protocol& p) { return p.HasMachineSettings(); }, true, true, true},
        {"CanFillSimulatorSettings", [](Protocol& p) { return p.CanFillSimulatorSettings(); }, true, false, true},
        {"HasControllerInfo", [](Protocol& p) { return p.HasControllerInfo(); }, true, false, false},
        {"AllowsJobOriginChoice", [](Protocol& p) { return p.AllowsJobOriginChoice(); }, true, true, false},
        {"SupportsControllerOrigin", [](Protocol& p) { return p.SupportsControllerOrigin(); }, false, false, true},
        {"SupportsUserOrigin", [](Protocol& p) { return p.SupportsUserOrigin(); }, false, true, true},
        {"SupportsGotoOrigin", [](Protocol& p) { return p.SupportsGotoOrigin(); }, true, true, true},
        {"SkipsBoundsCheck", [](Protocol& p) { return p.SkipsBoundsCheck(); }, true, true, true},
        {"SupportsFrameBoundsCheck", [](Protocol& p) { return p.SupportsFrameBoundsCheck(); }, true, false, false},
        {"SupportsZAxis", [](Protocol& p) { return p.SupportsZAxis(); }, true, false, false},
        {"SupportsNegativeZ", [](Protocol& p) { return p.SupportsNegativeZ(); }, false, true, true},
        {"SupportsFocusZ", [](Protocol& p) { return p.SupportsFocusZ(); }, true, false, false},
        {"SupportsAJog", [](Protocol& p) { return p.SupportsAJog(); }, true, false, false},
        {"SupportsUAxis", [](Protocol& p) { return p.SupportsUAxis(); }, true, false, false},
        {"SupportsMaterialHeight", [](Protocol& p) { return p.SupportsMaterialHeight(); }, true, false, false},
        {"SupportsCutThrough", [](Protocol& p) { return p.SupportsCutThrough(); }, true, false, true},
        {"SupportsStartEndPause", [](Protocol& p) { return p.SupportsStartEndPause(); }, true, false, false},
        {"SupportsDotMode", [](Protocol& p) { return p.SupportsDotMode(); }, true, false, false},
        {"SupportsRubberBandFrame", [](Protocol& p) { return p.SupportsRubberBandFrame(); }, true, true, true},
        {"SupportsMinPower", [](Protocol& p) { return p.SupportsMinPower(); }, true, true, true},
        {"SupportsFrequency", [](Protocol& p) { return p.SupportsFrequency(); }, true, false, false},
        {"SupportsPPI", [](Protocol& p) { return p.SupportsPPI(); }, false, false, true},
        {"SupportsAutoBlower", [](Protocol& p) { return p.SupportsAutoBlower(); }, false, true, false},
        {"SupportsDefaultSpeed", [](Protocol& p) { return p.SupportsDefaultSpeed(); }, true, false, false},
        {"SupportsDefaultPower", [](Protocol& p) { return p.SupportsDefaultPower(); }, true, false, false},
        {"SupportsJobStartDelay", [](Protocol& p) { return p.SupportsJobStartDelay(); }, true, false, false},
        {"SupportsJobEndDelay", [](Protocol& p) { return p.SupportsJobEndDelay(); }, true, false, false},
        {"SupportsNetworkTimeout", [](Protocol& p) { return p.SupportsNetworkTimeout(); }, true, false, true},
        {"SupportsRotaryAxis(1)", [](Protocol& p) { return p.SupportsRotaryAxis(1); }, true, false, false},
        {"SupportsRotaryAxis(3)", [](Protocol& p) { return p.SupportsRotaryAxis(3); }, false, false, false},
        {"GetRotaryUnit(1)==2", [](Protocol& p) { return p.GetRotaryUnit(1) == 2; }, true, true, true},
        {"GetRotaryUnit(2)==0", [](Protocol& p) { return p.GetRotaryUnit(2) == 0; }, true, true, true},
        {"SupportsFeeder", [](Protocol& p) { return p.SupportsFeeder(); }, true, false, true},
        {"SupportsFeedFirst", [](Protocol& p) { return p.SupportsFeedFirst(); }, true, false, false},
        {"SupportsFeedPause", [](Protocol& p) { return p.SupportsFeedPause(); }, true, false, false},
        {"SupportsFeedDelay", [](Protocol& p) { return p.SupportsFeedDelay(); }, false, false, true},
        {"SupportsRotarySetup", [](Protocol& p) { return p.SupportsRotarySetup(); }, true, false, false},
        {"HasControllerRotarySettings", [](Protocol& p) { return p.HasControllerRotarySettings(); }, true, false, false},
        {"IsZJogInverted", [](Protocol& p) { return p.IsZJogInverted(); }, true, false, false},
        {"SupportsStepJogZ", [](Protocol& p) { return p.SupportsStepJogZ(); }, true, true, false},
        {"SupportsStepJogA", [](Protocol& p) { return p.SupportsStepJogA(); }, true, true, false},
        {"SupportsContinuousJogXY", [](Protocol& p) { return p.SupportsContinuousJogXY(); }, true, true, true},
        {"SupportsContinuousJogZ", [](Protocol& p) { return p.SupportsContinuousJogZ(); }, true, true, true},
        {"SupportsContinuousJogA", [](Protocol& p) { return p.SupportsContinuousJogA(); }, true, true, false},
        {"SupportsContinuousFrame", [](Protocol& p) { return p.SupportsContinuousFrame(); }, true, true, true},
        {"SupportsOverwriteFileOption", [](Protocol& p) { return p.SupportsOverwriteFileOption(); }, true, true, true},
        {"SupportsFileTimeCalc", [](Protocol& p) { return p.SupportsFileTimeCalc(); }, true, false, false},
        {"DeletesFilesByIndex", [](Protocol& p) { return p.DeletesFilesByIndex(); }, true, true, true},
        {"SupportsAxisCalibration", [](Protocol& p) { return p.SupportsAxisCalibration(); }, true, true, true},
        {"CalibratesStepLength", [](Protocol& p) { return p.CalibratesStepLength(); }, true, true, true},
        {"JogZ answers true", [](Protocol& p) { return p.JogZ(1, 1, 0, false); }, false, true, true},
        {"AutoFocus answers true", [](Protocol& p) { return p.AutoFocus(1); }, false, true, true},
    };
    // Ruida is a plain object with no model set, so its column holds the answers before a
    // controller has been identified. The next test covers how they change with the model.
    Protocol_Ruida ruida;
    Protocol_Topwisdom top;
    Protocol_Trocen trocen;
    for (const Row& row : rows) {
        EXPECT_EQ(row.query(ruida), row.ruida) << "Ruida " << row.name;
        EXPECT_EQ(row.query(top), row.topwisdom) << "TopWisdom " << row.name;
        EXPECT_EQ(row.query(trocen), row.trocen) << "Trocen " << row.name;
    }
}

TEST(DspClasses, RuidaAnswersByModel)
{
    struct Row
    {
        int model;
        int lasers;
        bool aJog;
        bool rotarySetup;
        int rotaryAxis;
    };
    // The rows are chosen where models differ. Model 11 has six lasers, models 1, 6 and 7 two, and
    // 12, 17 and 19 one. Model 1 has neither A jog nor rotary setup, while 17 has the setup
    // without the jog. Models 6 and 7 take the rotary on axis 3 instead of 1.
    for (const Row& row : {Row{11, 6, true, true, 1}, Row{1, 2, false, false, 1}, Row{17, 1, false, true, 1},
                           Row{6, 2, true, true, 3}, Row{7, 2, true, true, 3}, Row{12, 1, true, true, 1},
                           Row{19, 1, true, true, 1}}) {
        ModelRuida p(row.model);
        EXPECT_EQ(p.GetLaserCount(), row.lasers) << row.model;
        EXPECT_EQ(p.SupportsAJog(), row.aJog) << row.model;
        // The U axis has no column of its own because it is expected to follow the A jog answer
        // for these models.
        EXPECT_EQ(p.SupportsUAxis(), row.aJog) << row.model;
        EXPECT_EQ(p.SupportsRotarySetup(), row.rotarySetup) << row.model;
        EXPECT_TRUE(p.SupportsRotaryAxis(row.rotaryAxis)) << row.model;
        // Unit 2 belongs to whichever axis the model uses for its rotary, so for models 6 and 7 it
        // is axis 3 that must answer 2.
        EXPECT_EQ(p.GetRotaryUnit(row.rotaryAxis), 2) << row.model;
    }
    // These two are static and take the model number as an argument, so they need no protocol
    // object. Models 11 and 12 each belong to one group and not to the other.
    EXPECT_TRUE(Protocol_Ruida::IsExtendedModel(11));
    EXPECT_FALSE(Protocol_Ruida::IsExtendedModel(12));
    EXPECT_TRUE(Protocol_Ruida::IsGroupAModel(12));
    EXPECT_FALSE(Protocol_Ruida::IsGroupAModel(11));
}

TEST(DspClasses, ControllerModelsAreTheNineteenSortedNames)
{
    Protocol_Ruida p;
    // The comparison is exact, so order matters as well as content. A name sorts before longer
    // ones that begin with it: RDC6442G, RDC6442G-LY, RDC6442G-LY-1G.
    const QStringList expected = {
        "Auto", "KT332N", "R5-DSP", "RDC5121", "RDC6332G", "RDC6442G", "RDC6442G-LY", "RDC6442G-LY-1G",
        "RDC6442S", "RDC6445G", "RDC6445G-AHHS", "RDC6445H", "RDC6445S", "RDC6640_Y-Cloud", "RDLC220",
        "RDLC320", "RDLC420", "RDV6332G", "RDV6332M"};
    EXPECT_EQ(p.GetControllerModels(), expected);
    EXPECT_EQ(p.GetControllerModels(), expected); // built once, same answer
    // The table is keyed by the name shown to the user and leads from there to the numeric model
    // code.
    EXPECT_EQ(BuildRuidaModelTable().value("RDC6445G").modelCode, 13);
    EXPECT_TRUE(Protocol_Topwisdom().GetControllerModels().isEmpty());
    EXPECT_TRUE(Protocol_Trocen().GetControllerModels().isEmpty());
}

TEST(DspClasses, LoadSettingsWritesAMissingNetworkTimeoutBack)
{
    DeviceProfile ruidaProfile;
    ModelRuida ruida(11);
    // The second laser is switched on in the profile before loading, but no network timeout is
    // stored, so LoadSettings has to supply one. SetDeviceProfile comes first because LoadSettings
    // both reads from the profile and writes to it.
    ruidaProfile.SetBool(QStringLiteral("Laser2Enabled"), true);
    ruida.SetDeviceProfile(&ruidaProfile);
    ruida.LoadSettings();
    int timeout = 0;
    EXPECT_TRUE(ruidaProfile.GetInt(QStringLiteral("NetworkTimeout"), timeout));
    EXPECT_EQ(timeout, 5000);
    EXPECT_TRUE(ruida.Laser2Enabled()); // six lasers: the setting is read
    // The mask has one bit per laser: 1 for the first and 2 for the second, together 3.
    EXPECT_EQ(ruida.GetLaserMask(), 3);

    ModelRuida single(12); // one laser: the mask is 1 whatever the setting says
    single.SetDeviceProfile(&ruidaProfile);
    single.LoadSettings();
    EXPECT_EQ(single.GetLaserMask(), 1);

    DeviceProfile trocenProfile;
    Protocol_Trocen trocen;
    trocen.SetDeviceProfile(&trocenProfile);
    trocen.LoadSettings();
    // The timeout variable still holds Ruida's 5000 at this point, so reading 6000 shows that
    // Trocen stored a default of its own.
    EXPECT_TRUE(trocenProfile.GetInt(QStringLiteral("NetworkTimeout"), timeout));
    EXPECT_EQ(timeout, 6000);

    DeviceProfile set;
    // A value that is already in the profile wins over the default of 5000.
    set.SetInt(QStringLiteral("NetworkTimeout"), 2500);
    Protocol_Ruida kept;
    kept.SetDeviceProfile(&set);
    kept.LoadSettings();
    EXPECT_EQ(kept.NetworkTimeout(), 2500);
}

TEST(DspClasses, ConfigureConnectionBySerialLink)
{
    struct Row
    {
        const char* name;
        // Despite its name this creates nothing: it returns the address of a protocol that lives
        // on the test's stack, so the caller must not delete it.
        std::function<Protocol*()> make;
        int baud;
    };
    Protocol_Ruida ruida;
    Protocol_Topwisdom top;
    Protocol_Trocen trocen;
    const Row rows[] = {{"Ruida", [&] { return static_cast<Protocol*>(&ruida); }, 115200},
                        {"TopWisdom", [&] { return static_cast<Protocol*>(&top); }, 19200},
                        {"Trocen", [&] { return static_cast<Protocol*>(&trocen); }, 9600}};
    for (const Row& row : rows) {
        Connection_Serial_Sync serial;
        // Starting from 9600, Ruida and TopWisdom have to change the rate to reach 115200 and
        // 19200, while Trocen ends at 9600.
        serial.SetBaudRate(9600);
        Protocol* p = row.make();
        p->ConfigureConnection(&serial);
        EXPECT_EQ(serial.BaudRate(), row.baud) << row.name;
        EXPECT_TRUE(serial.HardwareFlow()) << row.name;
        EXPECT_TRUE(serial.DTREnabled()) << row.name;
        // No filter was set on this link, so the protocol fills in the FTDI id, vendor 1027 and
        // product 24577.
        EXPECT_EQ(serial.FilterList(), (std::vector<quint32>{(1027u << 16) | 24577u}))
            << row.name << " gets the FTDI filter";

        Connection_Serial_Sync filtered;
        filtered.SetDeviceFilter(QStringLiteral("1:2"));
        // Taken before the protocol sees the link, so the comparison does not depend on how the
        // text "1:2" is turned into numbers.
        const std::vector<quint32> mine = filtered.FilterList();
        p->ConfigureConnection(&filtered);
        EXPECT_EQ(filtered.FilterList(), mine) << row.name << " keeps the user's filter";
        // The protocol outlives both links of this round, so it lets go of the connection before
        // they are destroyed at the end of the loop body.
        p->ConfigureConnection(nullptr);
    }
}

TEST(DspClasses, ConfigureConnectionOfUsbLinks)
{
    // FTDI packet: Ruida keeps a filter that was set, Trocen always sets its own.
    Connection_CDM ftdi;
    // The same link is configured three times, and each step builds on the filter left by the one
    // before: empty, then the user's "1:2", then Trocen's replacement.
    Protocol_Ruida ruida;
    ruida.ConfigureConnection(&ftdi);
    EXPECT_EQ(ftdi.FilterList(), (std::vector<quint32>{(1027u << 16) | 24577u}));
    ftdi.SetDeviceFilter(QStringLiteral("1:2"));
    const std::vector<quint32> mine = ftdi.FilterList();
    ruida.ConfigureConnection(&ftdi);
    EXPECT_EQ(ftdi.FilterList(), mine);
    Protocol_Trocen trocen;
    trocen.ConfigureConnection(&ftdi);
    EXPECT_EQ(ftdi.FilterList(), (std::vector<quint32>{(1027u << 16) | 24577u}));

    Connection_LibUSB usb;
    usb.SetDeviceFilter(QStringLiteral("1:2"));
    Protocol_Topwisdom top;
    top.ConfigureConnection(&usb);
    // Unlike Ruida on the FTDI link, TopWisdom replaces the user's "1:2" here. 8137 and 8222 are
    // 0x1FC9 and 0x201E, the second id that GetUsbIds reports for it.
    EXPECT_EQ(usb.FilterList(), (std::vector<quint32>{(8137u << 16) | 8222u}));
    EXPECT_EQ(usb.outEndpoint, 0x02);
    // In USB endpoint addresses the top bit marks the direction towards the host, so 0x82 is
    // endpoint 2 inbound and 0x02 the same number outbound.
    EXPECT_EQ(usb.inEndpoint, 0x82);
    trocen.ConfigureConnection(&usb);
    // Both Trocen ids are set, in the order GetUsbIds gives them: 133 is 0x85 and 131 is 0x83.
    // They take the place of the TopWisdom id on the same link.
    EXPECT_EQ(usb.FilterList(), (std::vector<quint32>{(8137u << 16) | 133u, (8137u << 16) | 131u}));
    EXPECT_EQ(trocen.Link().replyOffset, 0);
}

TEST(DspClasses, ConfigureConnectionSetsKeySearchAndTrocenReplyOffset)
{
    DspPeer peer(DspPeer::Family::Trocen, 0x97);
    // The three links share one peer and differ in the number passed here, which tells the
    // protocol what kind of connection it has been given.
    PeerLink udp(peer, 2);
    PeerLink usb(peer, 5);
    PeerLink serial(peer, 0);
    Protocol_Trocen trocen;
    // The UDP link goes first so that its offset of 4 has to be taken back to 0 when the next link
    // is configured. An offset left over would make replies be read from the wrong position.
    trocen.ConfigureConnection(&udp);
    EXPECT_EQ(trocen.Link().replyOffset, 4);
    trocen.ConfigureConnection(&usb);
    EXPECT_EQ(trocen.Link().replyOffset, 0);
    trocen.ConfigureConnection(&serial);
    EXPECT_EQ(trocen.Link().replyOffset, 0);
    EXPECT_TRUE(trocen.KeySearchPending());

    Protocol_Ruida ruida;
    // Null is a valid argument and leaves the protocol without a connection. The probe must then
    // return false and must not leave the protocol marked as busy.
    ruida.ConfigureConnection(nullptr);
    EXPECT_EQ(ruida.GetConnection(), nullptr);
    EXPECT_FALSE(ruida.RuidaProbe()); // no connection: fails at once
    EXPECT_FALSE(ruida.IsBusy());
    EXPECT_FALSE(ruida.CanSend());
}

} // namespace

namespace {

TEST(DspClasses, UploadProgressDialog)
{
    // A QPointer turns null when its object is destroyed, which lets the test see a deletion
    // without touching freed memory. The factory records each dialog here in the order of
    // creation.
    QList<QPointer<QProgressDialog>> made;
    SetUploadProgressFactory([&](QWidget* parent) {
        auto* dialog = new QProgressDialog(parent);
        made.append(dialog);
        return dialog;
    });
    Protocol_Ruida ruida;
    ruida.CreateUploadProgress(40, QStringLiteral("Uploading"), false);
    ASSERT_EQ(made.size(), 1);
    QProgressDialog* dialog = made[0];
    EXPECT_EQ(ruida.Progress().dialog, dialog);
    EXPECT_EQ(dialog->maximum(), 40);
    EXPECT_EQ(dialog->value(), 0);
    EXPECT_EQ(dialog->minimumDuration(), 100);
    EXPECT_GE(dialog->minimumWidth(), 300);
    EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Uploading"));
    // QProgressDialog brings a cancel button by default, so passing false has to remove it.
    EXPECT_FALSE(dialog->findChild<QPushButton*>()) << "no cancel button";
    // Puts the dialog halfway, so that closing it must first move the value on to the maximum of
    // 40.
    dialog->setValue(20);
    ruida.CloseUploadProgress();
    // Reaching the maximum resets and hides the dialog (Qt's auto reset).
    EXPECT_EQ(dialog->value(), -1);
    EXPECT_FALSE(dialog->isVisible());
    // The protocol forgets the dialog at once, although the object itself still exists and could
    // be read just above. Its deletion is deferred.
    EXPECT_FALSE(ruida.Progress().dialog);
    // Deferred deletions normally wait for the event loop, which does not run in this test, so
    // they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(made[0]) << "deleted";
    ruida.CloseUploadProgress(); // nothing open: nothing happens

    ruida.CreateUploadProgress(5, QStringLiteral("Reading"), true);
    EXPECT_TRUE(made.back()->findChild<QPushButton*>()) << "the Ruida dialog may be cancelled";
    ruida.CloseUploadProgress();
    Protocol_Topwisdom top;
    top.CreateUploadProgress(5, QStringLiteral("Sending"));
    EXPECT_EQ(made.back()->minimumDuration(), 200);
    // The test deletes this dialog itself instead of closing it through the protocol. The call
    // after it carries out the deletion still pending for the "Reading" dialog.
    delete made.back().data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The factory captures the local list by reference and is stored outside the test, so it has
    // to be withdrawn before the list is destroyed.
    SetUploadProgressFactory(nullptr);
}

} // namespace
