// The command port over real loopback sockets on a free pair of ports:
// every command in every state of the window, the datagrams it refuses, a
// flood, and datagrams of another user.
#include "app/mainwindow.h"

#include <QSet>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUdpSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "app/commandportinbox.h"
#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_grbl.h"
#include "layers/devicelayers.h"
#include "layers/layertablebuilder.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "support/testtime.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

RecordingProtocol* portRecorder = nullptr;

std::unique_ptr<Protocol> MakePortRecorder()
{
    auto p = std::make_unique<RecordingProtocol>();
    p->name = QStringLiteral("GRBL");
    portRecorder = p.get();
    return p;
}

std::unique_ptr<Protocol> MakePortGrbl() { return std::make_unique<Protocol_GRBL>(); }

// Every wait is bounded only to catch a hang.
constexpr int kPortWaitMs = 20000;
const QByteArray kNoReply = QByteArrayLiteral("<no reply>");

const QString kPortSvg = QStringLiteral(KX_SOURCE_DIR "/tests/translators/data/svg/dot.svg");
const QString kPortProject = QStringLiteral(KX_SOURCE_DIR "/tests/app/data/b.kstx2");

// Captures the debug log.
QStringList& PortLog()
{
    static QStringList lines;
    return lines;
}
void CapturePortLog(QtMsgType, const QMessageLogContext&, const QString& msg) { PortLog() << msg; }

class CommandPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            Preferences prefs;
            auto d = std::make_unique<DeviceProfile>();
            d->Name = "GRBL";
            d->DisplayName = "Recorder";
            d->Width = 400;
            d->Height = 300;
            d->ConnectionType = kConnNone;
            prefs.DeviceList.push_back(std::move(d));
            prefs.DefaultDevice = -1;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            const int discard = call.buttons.indexOf(QStringLiteral("&Discard"));
            return discard >= 0 ? discard : call.defaultButton;
        });
        // The client takes the reply port; the port below it must be free
        // for the window.
        for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
            client = std::make_unique<QUdpSocket>();
            if (!client->bind(QHostAddress(QHostAddress::LocalHost), 0))
                continue;
            QUdpSocket probe;
            if (client->localPort() > 1024 && probe.bind(QHostAddress(QHostAddress::LocalHost), client->localPort() - 1))
                port = quint16(client->localPort() - 1);
        }
        ASSERT_NE(port, 0) << "no free pair of ports";
        AppState::CommandPort = port;
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->CommandSocket());
        ASSERT_TRUE(SetProtocolFactory("GRBL", &MakePortRecorder));
        state.preferences->DefaultDevice = 0;
        w->RefreshDeviceList();
        ASSERT_TRUE(portRecorder);
        // The protocol starts from a timer a moment after its connection.
        ASSERT_TRUE(WaitUntil([this] { return !w->ProtocolStartPending(); }, 10000));
        if (!state.layerTable)
            BuildLayerTable();
        LoadDeviceCutSettings();
        // The job origins a connected device offers.
        for (int mode = 0; mode < 3; ++mode)
            w->Form()->cbCutOrigin->addItem(QString::number(mode), mode);
        w->Form()->cbCutOrigin->setCurrentIndex(2);
        portRecorder->calls.clear();
        previousHandler = qInstallMessageHandler(&CapturePortLog);
        PortLog().clear();
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        w.reset();
        portRecorder = nullptr;
        SetProtocolFactory("GRBL", &MakePortGrbl);
        SetMessageBoxResponder(previousBox);
        AppState::CommandPort = 0;
    }

    // One status tick, which answers the port.
    void Tick() { w->StatusTick(); }
    // Datagrams the window has not answered yet: in the socket, or taken
    // off it on arrival and waiting for a tick.
    bool CommandsWaiting() { return w->CommandSocket()->hasPendingDatagrams() || !w->CommandInbox()->IsEmpty(); }
    void Send(const QByteArray& bytes, QUdpSocket* from = nullptr)
    {
        QUdpSocket* sender = from ? from : client.get();
        ASSERT_EQ(sender->writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), port), bytes.size());
    }
    QByteArray NextReply()
    {
        if (!client->hasPendingDatagrams() && !client->waitForReadyRead(kPortWaitMs))
            return kNoReply;
        QByteArray reply(int(client->pendingDatagramSize()), '\0');
        client->readDatagram(reply.data(), reply.size());
        return reply;
    }
    // The reply to one datagram, or none. Behind it go a PING (always
    // "OK") and an unknown command ("?" or "!", never "OK"), each in a tick
    // of its own, so that a missing reply shows as the PING's coming first.
    QByteArray Ask(const QByteArray& bytes, QUdpSocket* from = nullptr)
    {
        Send(bytes, from);
        Tick();
        Send("PING");
        Send("zz");
        Tick();
        Tick();
        QByteArray reply = NextReply();
        QByteArray next = NextReply();
        if (reply == "OK" && next != "OK") {
            // The PING's reply came first: the datagram got none.
            EXPECT_NE(next, kNoReply);
            return kNoReply;
        }
        EXPECT_EQ(next, QByteArray("OK"));
        const QByteArray last = NextReply();
        EXPECT_TRUE(last == "?" || last == "!") << last.toStdString();
        return reply;
    }
    void AddBox()
    {
        auto r = std::make_unique<RectShape>(10, 10);
        r->SetTransform(Matrix2x3::FromTranslation(Point2(50, 50)));
        r->layer = GetCutSetting(0, false);
        state.document->AddShape(std::move(r), true);
    }
    bool Started() const { return portRecorder && portRecorder->calls.filter("StartJob").size() > 0; }

    AppState state;
    quint16 port = 0;
    std::unique_ptr<QUdpSocket> client;
    std::unique_ptr<MainWindow> w;
    MessageBoxResponder previousBox;
    QtMessageHandler previousHandler = nullptr;
    QStringList boxes;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CommandPort, EachCommandInEachStateGivesItsReplyAndEffect)
{
    enum State { NoDevice, Idle, JobRunning, ModalBox, ToolDialog };
    const char* const stateNames[] = {"no device", "idle", "job running", "modal box open", "tool dialog open"};
    struct Case {
        QByteArray command;
        QByteArray replies[5];  // by state
    };
    const QByteArray svg = "IMPORT:" + kPortSvg.toUtf8();
    const Case cases[] = {
        {"PING", {"OK", "OK", "OK", "OK", "OK"}},
        {"STATUS", {"!", "OK", "!", "!", "!"}},
        {"START", {"!", "OK", "!", "!", "!"}},
        {svg, {"OK", "OK", "OK", "!", "!"}},
        {"status", {"?", "?", "?", "!", "!"}},
        {"HELLO", {"?", "?", "?", "!", "!"}},
    };
    for (int s = NoDevice; s <= ToolDialog; ++s) {
        for (const Case& c : cases) {
            const std::string what = std::string(stateNames[s]) + ": " + c.command.left(12).toStdString();
            // The state, made afresh for each command.
            Owned<Protocol> held = NoOwned<Protocol>();
            if (s == NoDevice)
                held = std::move(state.protocol);
            portRecorder->answers["IsJobRunning"] = s == JobRunning;
            portRecorder->calls.clear();
            std::unique_ptr<QDialog> modal;
            if (s == ModalBox) {
                modal = std::make_unique<QDialog>(w.get());
                modal->setModal(true);
                modal->show();
                ASSERT_TRUE(QApplication::activeModalWidget()) << what;
            }
            if (s == ToolDialog)
                w->ShowModelessDialog(new QDialog(w.get()), {}, nullptr);
            AddBox();
            const int shapesBefore = state.document->CountShapes();
            const int undoBefore = state.undoList->GetUndoCount();
            QSet<Shape*> before;
            for (Shape* t = state.document->GetFirstShape(); t; t = t->Next())
                before.insert(t);

            EXPECT_EQ(Ask(c.command), c.replies[s]) << what;

            const bool ok = c.replies[s] == "OK";
            if (c.command == "START")
                EXPECT_EQ(Started(), ok) << what;
            else
                EXPECT_FALSE(Started()) << what;
            if (c.command.startsWith("IMPORT:")) {
                EXPECT_EQ(state.document->CountShapes() > shapesBefore, ok) << what;
                if (ok) {
                    // The drawing sits at the centre of the work area, one undo step.
                    EXPECT_EQ(state.undoList->GetUndoCount(), undoBefore + 1) << what;
                    bool any = false;
                    Rect2 bounds;
                    for (Shape* t = state.document->GetFirstShape(); t; t = t->Next())
                        if (!before.contains(t)) {
                            if (any)
                                bounds.IncludeRect(t->GetBounds());
                            else
                                bounds = t->GetBounds();
                            any = true;
                        }
                    ASSERT_TRUE(any) << what;
                    EXPECT_NEAR(bounds.Center().x, state.workArea.width * 0.5f, 0.01f) << what;
                    EXPECT_NEAR(bounds.Center().y, state.workArea.height * 0.5f, 0.01f) << what;
                }
            } else if (c.command != "START") {
                EXPECT_EQ(state.document->CountShapes(), shapesBefore) << what;
            }

            if (s == ToolDialog && w->ModelessDialog())
                w->ModelessDialog()->reject();
            modal.reset();
            QCoreApplication::processEvents();
            if (s == NoDevice)
                state.protocol = std::move(held);
        }
    }
    EXPECT_FALSE(PortLog().filter(QRegularExpression("^DGRec:\\s?PING$")).isEmpty()) << PortLog().join('\n').toStdString();
}

TEST_F(CommandPort, ProjectsAndDrawingsOpenAndLoadsReplaceUnsavedWork)
{
    // A drawing opens as a new document and stays out of the recent list.
    EXPECT_EQ(Ask("LOADFILE:" + kPortSvg.toUtf8()), "OK");
    EXPECT_GT(state.document->CountShapes(), 0);
    EXPECT_TRUE(state.preferences->RecentFiles.isEmpty());
    // A project opens and joins it.
    EXPECT_EQ(Ask("LOADFILE:" + kPortProject.toUtf8()), "OK");
    EXPECT_EQ(state.document->projectPath, kPortProject);
    EXPECT_EQ(state.preferences->RecentFiles.value(0), kPortProject);
    // A forced load never asks about the unsaved work it replaces.
    AddBox();
    state.document->modified = true;
    boxes.clear();
    EXPECT_EQ(Ask("FORCELOAD:" + kPortSvg.toUtf8()), "OK");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(state.document->projectPath.isEmpty());
    // A file nothing reads: "OK", and the document as it was.
    QFile notes(dir.filePath("notes.qqq"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("hello");
    notes.close();
    const int shapes = state.document->CountShapes();
    EXPECT_EQ(Ask("IMPORT:" + notes.fileName().toUtf8()), "OK");
    EXPECT_EQ(state.document->CountShapes(), shapes);
}

TEST_F(CommandPort, BadDatagramsAreRefusedAndLoseNothing)
{
    QByteArray noise(65000, '\0');
    QRandomGenerator random(102);
    for (char& c : noise)
        c = char(random.bounded(256));
    struct Case {
        const char* name;
        QByteArray datagram;
        QByteArray reply;
    };
    const Case cases[] = {
        {"empty", QByteArray(), kNoReply},
        {"65,000 random bytes", noise, "?"},
        {"just over 4 KiB", QByteArray(4097, 'P'), "?"},
        {"binary", QByteArray("PI\0NG", 5), "?"},
        {"prefix only", "LOADFILE:", "!"},
        {"relative path", "IMPORT:tests/app/data/b.kstx2", "!"},
        {"missing path", "LOADFILE:/nonexistent/kx/b.kstx2", "!"},
        {"path with a NUL", QByteArray("IMPORT:/tmp\0/x.svg", 18), "?"},
        {"path not UTF-8", "FORCELOAD:/tmp/\xff\xfe.kstx2", "!"},
    };
    AddBox();
    state.document->modified = true;
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(Ask(c.datagram), c.reply) << c.name;
        EXPECT_EQ(state.document->CountShapes(), 1) << c.name;
        EXPECT_TRUE(state.document->modified) << c.name;
        EXPECT_TRUE(boxes.isEmpty()) << c.name;
    }
}

TEST_F(CommandPort, AFloodIsAnsweredAFewDozenATick)
{
    for (int i = 0; i < 10000; ++i)
        client->writeDatagram("PING", 4, QHostAddress(QHostAddress::LocalHost), port);
    Tick();
    // The rest wait for later ticks.
    EXPECT_TRUE(CommandsWaiting());
    int replies = 0;
    while (replies < 64 && NextReply() == "OK")
        ++replies;
    EXPECT_EQ(replies, 64);
    int ticks = 0;
    while (CommandsWaiting() && ticks < 10000) {
        Tick();
        ++ticks;
    }
    EXPECT_FALSE(CommandsWaiting());
    while (client->hasPendingDatagrams())
        NextReply();
    EXPECT_EQ(Ask("STATUS"), "OK");
}

TEST_F(CommandPort, RepliesFollowTheTheBusyAndStopRules)
{
    // While a job runs: "!" for the status ends the tick; the PING behind
    // it waits for the next one.
    portRecorder->answers["IsJobRunning"] = true;
    Send("STATUS");
    Send("PING");
    Tick();
    EXPECT_EQ(NextReply(), "!");
    EXPECT_TRUE(CommandsWaiting());
    Tick();
    EXPECT_EQ(NextReply(), "OK");
    // Two PINGs in one tick are both answered.
    Send("PING");
    Send("PING");
    Tick();
    EXPECT_EQ(NextReply(), "OK");
    EXPECT_EQ(NextReply(), "OK");
    EXPECT_FALSE(CommandsWaiting());
}

TEST_F(CommandPort, DatagramsOfAnotherUserAreDroppedUnanswered)
{
    quint16 askedFor = 0;
    w->SetCommandOwnerLookup([&](quint16 senderPort) -> std::optional<uint> {
        askedFor = senderPort;
        return uint(getuid()) + 1;
    });
    portRecorder->calls.clear();
    AddBox();
    Send("START");
    Tick();
    EXPECT_EQ(askedFor, client->localPort());
    EXPECT_FALSE(Started());
    // An owner the kernel cannot name is no owner of this user either.
    w->SetCommandOwnerLookup([](quint16) { return std::optional<uint>(); });
    Send("START");
    Tick();
    EXPECT_FALSE(Started());
    // Nothing was answered: the first reply is the one to this user's PING.
    w->SetCommandOwnerLookup(nullptr);
    EXPECT_EQ(Ask("PING"), "OK");
    EXPECT_FALSE(client->hasPendingDatagrams());
}

// A script that sends and ends at once: its datagram is taken when it
// arrives, while its socket still names its owner, and carried out at the
// next tick although the socket is gone by then.
TEST_F(CommandPort, ADatagramIsOwnedWhenItArrivesNotWhenTheTickComes)
{
    AddBox();
    const int before = state.document->CountShapes();
    {
        QUdpSocket sender;
        ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
        Send("IMPORT:" + kPortSvg.toUtf8(), &sender);
        // The window's event loop takes it off the socket. Its own status
        // timer may come in the same pass and answer it at once (more often
        // on a busy machine): then the reply waits on the client's socket.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->CommandInbox()->IsEmpty() || client->hasPendingDatagrams(); },
                                    kPortWaitMs));
    }
    Tick();
    EXPECT_GT(state.document->CountShapes(), before);
    EXPECT_EQ(NextReply(), "OK");
}

// The kernel cannot name a sender that has ended: the user's key line
// stands for it. A wrong or missing key is dropped unanswered, with a word
// in the status line, and the key is never logged.
TEST_F(CommandPort, TheKeyLineStandsForASenderThatIsGone)
{
    const QString keyPath = GetSettingsFolder() + "/commandkey";
    QFile keyFile(keyPath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll().trimmed();
    ASSERT_EQ(key.size(), 64);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "only its owner reads the key";

    QUdpSocket gone;
    ASSERT_TRUE(gone.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 clientPort = client->localPort();
    w->SetCommandOwnerLookup([clientPort](quint16 senderPort) -> std::optional<uint> {
        if (senderPort == clientPort)
            return uint(getuid());
        return std::nullopt;
    });
    QByteArray wrong = key;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* name;
        QByteArray datagram;
        QByteArray reply;
        bool starts;
    };
    const Case cases[] = {
        {"no key", "START", kNoReply, false},
        {"wrong key", "KEY:" + wrong + "\nSTART", kNoReply, false},
        {"empty key", "KEY:\nSTART", kNoReply, false},
        {"key without its line end", "KEY:" + key + "START", kNoReply, false},
        {"key", "KEY:" + key + "\nSTART", "OK", true},
        {"key, CR LF", "KEY:" + key + "\r\nPING", "OK", false},
        {"key, a space", "KEY:" + key + " START", "OK", true},
    };
    for (const Case& c : cases) {
        portRecorder->calls.clear();
        w->MessageLabel()->clear();
        AddBox();
        EXPECT_EQ(Ask(c.datagram, &gone), c.reply) << c.name;
        EXPECT_EQ(Started(), c.starts) << c.name;
        EXPECT_EQ(w->MessageLabel()->text().startsWith("A command on the command port was ignored"),
                  c.reply == kNoReply)
            << c.name << ": " << w->MessageLabel()->text().toStdString();
    }
    EXPECT_TRUE(PortLog().filter(QString::fromLatin1(key)).isEmpty()) << "the key is never logged";
    EXPECT_TRUE(PortLog().filter(QString::fromLatin1(wrong)).isEmpty());
    EXPECT_FALSE(PortLog().filter("wrong command key").isEmpty()) << PortLog().join('\n').toStdString();
}

TEST_F(CommandPort, CloseRepliesFirstThenCloses)
{
    w->show();
    Send("CLOSE");
    Tick();
    EXPECT_EQ(NextReply(), "OK");
    EXPECT_TRUE(w->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(CommandPort, ForceCloseRepliesAndEndsTheEventLoop)
{
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        Send("FORCECLOSE");
        Tick();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { loop.exit(7); });
    guard.start(kPortWaitMs);
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(NextReply(), "OK");
}
