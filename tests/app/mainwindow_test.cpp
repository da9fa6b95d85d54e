/*
 * Builds the real main window over an emptied settings folder and checks what it holds after
 * construction, how its UDP command port treats senders, how messages from other threads reach it,
 * and how preferences are loaded and saved. The fixture leaves the making of the window to each
 * test, so that a preferences file, a start-up option or a port number can be put in place first
 * for the constructor to find. Qt's warnings are collected from before SetUp until the fixture is
 * destroyed, and many tests end by requiring that the list is empty.
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHostAddress>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkInterface>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/qnumentry.h"
#include "machine/consolewidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "services/startupoptions.h"
#include "ui_mainwindow.h"

namespace {

// Fails the test on any warning, except connectSlotsByName's for slots that
// the constructor connects itself (and the offscreen platform's own note).
class WarningGuard
{
public:
    // The list is shared by all tests in the process, so it is emptied before the handler goes in;
    // otherwise one test's warnings would fail the next.
    WarningGuard()
    {
        Messages().clear();
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~WarningGuard() { qInstallMessageHandler(previous_); }
    static QStringList& Messages()
    {
        // Kept in a static because Qt takes a plain function pointer as handler, which has no
        // object to store messages in.
        static QStringList list;
        return list;
    }

private:
    // Keeps what is above debug and info level. Nothing is passed on to the previous handler, so a
    // warning shows up in the output only where a test prints the list.
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        if (msg.startsWith("QMetaObject::connectSlotsByName: No matching signal for"))
            return;
        // The offscreen platform says this of every shown window.
        if (msg == "This plugin does not support propagateSizeHints()")
            return;
        Messages() << msg;
    }
    QtMessageHandler previous_ = nullptr;
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // Empties the folder for every test, so that each starts as a first run unless it writes
        // files itself.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
    }

    // Not called from SetUp, because the constructor reads the settings folder and
    // AppState::CommandPort, which some tests fill in first. The tests hold the window in a local,
    // so it is gone before the fixture's state and guard are.
    std::unique_ptr<MainWindow> Make()
    {
        auto w = std::make_unique<MainWindow>();
        return w;
    }

    AppState state;
    // Declared after state, so it is built after it and destroyed before it. The handler is
    // therefore already in place when SetUp and the window's constructor run.
    WarningGuard guard;
};

TEST_F(MainWindowTest, FormHasItsActionsMenusToolBarsAndPanels)
{
    auto w = Make();
    Ui::MainWindow* ui = w->Form();
    EXPECT_EQ(w->size(), QSize(1722, 883));
    EXPECT_EQ(w->windowTitle(), "<untitled>");

    // Actions made by the form: the window's direct children, the two
    // rotate actions moved onto the canvas and the camera dock's two.
    int actions = 0;
    // findChildren searches the whole tree, so actions moved to the canvas or a dock are counted
    // too. Entries that open a submenu are skipped, as they stand for a menu and not for a
    // command.
    for (QAction* a : w->findChildren<QAction*>()) {
        if (!a->objectName().startsWith("action") || a->menu())
            continue;
        ++actions;
    }
    EXPECT_EQ(actions, 294);
    EXPECT_EQ(w->findChildren<QMenu*>(QRegularExpression("^menu")).size(), 24);
    EXPECT_EQ(w->menuBar()->actions().size(), 11);

    struct Bar {
        QToolBar* bar;
        Qt::ToolBarArea area;
    };
    const Bar bars[] = {{ui->tbMain, Qt::TopToolBarArea},         {ui->tbArrangement, Qt::TopToolBarArea},
                        {ui->tbArrangeLong, Qt::TopToolBarArea},  {ui->tbCutPalette, Qt::BottomToolBarArea},
                        {ui->tbNumericEdits, Qt::TopToolBarArea}, {ui->tbText, Qt::TopToolBarArea},
                        {ui->tbBoolTools, Qt::LeftToolBarArea},   {ui->tbTools, Qt::LeftToolBarArea},
                        {ui->tbModes, Qt::TopToolBarArea},        {ui->tbDocking, Qt::TopToolBarArea}};
    // The count equals the rows of the table above, so a tool bar added to the window without a
    // row here fails the test.
    EXPECT_EQ(w->findChildren<QToolBar*>().size(), 10);
    for (const Bar& b : bars)
        EXPECT_EQ(w->toolBarArea(b.bar), b.area) << b.bar->objectName().toStdString();
    // A break before the bar means that it starts a new row in the top area.
    EXPECT_TRUE(w->toolBarBreak(ui->tbNumericEdits));
    EXPECT_EQ(ui->tbDocking->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    EXPECT_EQ(w->dockWidgetArea(ui->dwCuts), Qt::RightDockWidgetArea);
    EXPECT_EQ(w->dockWidgetArea(ui->dwLaser), Qt::RightDockWidgetArea);

    // The panels of the form, by kind and cell.
    EXPECT_EQ(ui->stackCutInfo->currentIndex(), 0);
    // An index of -1 is a combo box with no current entry.
    EXPECT_EQ(ui->cbCutOrigin->currentIndex(), -1);
    EXPECT_EQ(ui->tvCutSettings->columnCount(), 7);
    EXPECT_EQ(ui->sbNumberOfPasses->minimum(), 1);
    EXPECT_EQ(ui->sbNumberOfPasses->maximum(), 1000);
    // The units refresh of the constructor widens the form's speed range.
    EXPECT_EQ(ui->sbSpeed->maximum(), 15000);
    EXPECT_EQ(ui->sbMaxPower->maximum(), 100);
    EXPECT_TRUE(ui->cbOptimize->isChecked());
    EXPECT_FALSE(ui->cbSelectionOrigin->isEnabled());
    // On a first start without a device the optimisation is on, and its
    // settings can be opened.
    EXPECT_TRUE(ui->pbOptimizationSettings->isEnabled());
    // The click lands 8 pixels from the left edge at half height, on the indicator. The middle of
    // the widget could lie beyond the text, where a check box ignores clicks. A real click also
    // sends the signals that the settings button follows.
    QTest::mouseClick(ui->cbOptimize, Qt::LeftButton, {}, QPoint(8, ui->cbOptimize->height() / 2));
    EXPECT_FALSE(ui->cbOptimize->isChecked());
    EXPECT_FALSE(ui->pbOptimizationSettings->isEnabled());
    QTest::mouseClick(ui->cbOptimize, Qt::LeftButton, {}, QPoint(8, ui->cbOptimize->height() / 2));
    EXPECT_TRUE(ui->pbOptimizationSettings->isEnabled());
    // Answers row, column, row span and column span. For example {2, 3, 3, 1} is column 3 over
    // rows 2 to 4, which leaves row 5 free for the laser position button across columns 2 and 3.
    auto cell = [](QGridLayout* g, QWidget* wid) {
        int r, c, rs, cs;
        g->getItemPosition(g->indexOf(wid), &r, &c, &rs, &cs);
        return std::vector<int>{r, c, rs, cs};
    };
    EXPECT_EQ(cell(ui->gridLayout_4, ui->sbMaxPower), (std::vector<int>{4, 3, 1, 1}));
    EXPECT_EQ(cell(ui->gridLayout_4, ui->sbInterval), (std::vector<int>{5, 1, 1, 1}));
    EXPECT_EQ(cell(ui->gridLayout, ui->owJobOrigin), (std::vector<int>{2, 3, 3, 1}));
    EXPECT_EQ(cell(ui->gridLayout, ui->lblJobOrigin), (std::vector<int>{2, 2, 3, 1}));
    EXPECT_EQ(cell(ui->gridLayout, ui->pbShowLaserPos), (std::vector<int>{5, 2, 1, 2}));
    // The red light switch takes the empty row, clear of the job origin.
    auto* red = w->findChild<QCheckBox*>("redLightBox");
    ASSERT_TRUE(red);
    EXPECT_EQ(cell(ui->gridLayout, red), (std::vector<int>{1, 0, 1, 2}));
    EXPECT_EQ(red->text(), "Enable Red Light");

    EXPECT_TRUE(WarningGuard::Messages().isEmpty()) << WarningGuard::Messages().join('\n').toStdString();
}

TEST_F(MainWindowTest, EveryToolBarPictureLoads)
{
    auto w = Make();
    const QStringList bars = {"tbMain", "tbArrangement", "tbArrangeLong", "tbNumericEdits",
                              "tbBoolTools", "tbTools", "tbModes", "tbDocking"};
    int checked = 0;
    for (const QString& name : bars) {
        for (QAction* a : w->findChild<QToolBar*>(name)->actions()) {
            // Separators have no picture, and nameless actions, such as those QToolBar::addWidget
            // makes for a widget, need not have one.
            if (a->isSeparator() || a->objectName().isEmpty())
                continue;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            // An icon made from a file name can be non-null although the file cannot be read;
            // asking for a pixmap forces the picture to load.
            EXPECT_FALSE(a->icon().pixmap(24, 24).isNull()) << a->objectName().toStdString();
            ++checked;
        }
    }
    // A lower bound, so that the loops cannot pass by skipping everything.
    EXPECT_GT(checked, 80);
    // Every picture compiled in reads as an image.
    QDir icons(":/res/icons");
    const QStringList files = icons.entryList(QDir::Files);
    EXPECT_GT(files.size(), 90);
    for (const QString& f : files) {
        // The reader picks the format itself. SVG files need Qt's SVG image plugin, so a build
        // without it fails here with the file's name.
        QImageReader r(icons.filePath(f));
        EXPECT_FALSE(r.read().isNull()) << f.toStdString() << " " << r.errorString().toStdString();
    }
    QImageReader splash(":/res/graphics/KESTRELUX_Splash.png");
    EXPECT_EQ(splash.size(), QSize(1440, 812));
    EXPECT_TRUE(WarningGuard::Messages().isEmpty()) << WarningGuard::Messages().join('\n').toStdString();
}

TEST_F(MainWindowTest, FormPicturesAreReadWhenDrawnAndLookAsDecoded)
{
    auto w = Make();
    Ui::MainWindow* ui = w->Form();
    struct Case {
        QAction* action;
        const char* off;
        const char* on; // checked-state picture, or none
    };
    // A picture of the form, the form's picture that most actions share, and
    // a checkable tool's pair.
    const Case cases[] = {{ui->actionWeld_Shapes, "weld-128.png", nullptr},
                          {ui->actionConvert_to_Path, "blank.png", nullptr},
                          {ui->actionAddTabs, "tabs-128.png", "tabs-C-128.png"}};
    // The size at which the tools bar draws its icons, compared below next to a fixed 16.
    const int shown = ui->tbTools->iconSize().width();
    for (const Case& c : cases) {
        const std::string name = c.action->objectName().toStdString();
        QIcon decoded;
        // Builds the reference icon from fully decoded pictures. Tabs gets an Off and an On
        // picture, Weld only an Off one because its second file is null. Within this loop the name
        // state means the icon state and hides the fixture's AppState.
        for (const auto& [file, state] : {std::pair(c.off, QIcon::Off), std::pair(c.on, QIcon::On)}) {
            if (!file)
                continue;
            QImageReader reader(QStringLiteral(":/res/icons/") + file);
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << file << " " << reader.errorString().toStdString();
            decoded.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);
        }
        const QIcon icon = c.action->icon();
        // Two sizes, three modes and two states make twelve comparisons for each action. Where
        // there is no On picture, QIcon falls back to the Off one, and the window's icon has to do
        // the same.
        for (int size : {16, shown}) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                for (QIcon::State state : {QIcon::Off, QIcon::On}) {
                    const QImage expected = decoded.pixmap(size, size, mode, state).toImage();
                    ASSERT_FALSE(expected.isNull()) << name;
                    EXPECT_EQ(icon.pixmap(size, size, mode, state).toImage(), expected)
                        << name << " size " << size << " mode " << mode << " state " << state;
                }
            }
        }
        // The form's icon is one that reads its pictures when first drawn.
        QByteArray bytes;
        // QIcon writes its engine's key first when streamed, so reading one string back tells
        // which engine is in use without access to QIcon's internals.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << icon;
        QDataStream in(bytes);
        QString engine;
        in >> engine;
        EXPECT_EQ(engine, "KxLazyIconEngine") << name;
    }
    // The move panel's buttons share one icon a picture file.
    const struct {
        const char* button;
        const char* file;
    } panel[] = {{"pbJogYPos", "arrow-141-up-128.svg"},  {"pbSpeedAdd10", "arrow-141-up-128.svg"},
                 {"pbPowerSub1", "arrow-203-down-128.svg"}, {"pbJogANeg", "ccw-2-128.svg"},
                 {"pbSpeedReset", "ccw-2-128.svg"},       {"pbHomeXY", "home-3-128.png"}};
    for (const auto& p : panel) {
        auto* button = w->findChild<QPushButton*>(p.button);
        ASSERT_TRUE(button) << p.button;
        const QIcon own(QStringLiteral(":/res/icons/") + p.file);
        // Checked first, because two null pixmaps would compare as equal and hide a missing file.
        ASSERT_FALSE(own.pixmap(24, 24).isNull()) << p.file;
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(button->icon().pixmap(24, 24, mode).toImage(), own.pixmap(24, 24, mode).toImage())
                << p.button << " mode " << mode;
    }
    EXPECT_TRUE(WarningGuard::Messages().isEmpty()) << WarningGuard::Messages().join('\n').toStdString();
}

TEST_F(MainWindowTest, AfterConstructionOnlySelectIsCheckedAndTheBarsAreSet)
{
    auto w = Make();
    Ui::MainWindow* ui = w->Form();
    int checkedTools = 0;
    // Adds up both tool bars, so a total of 1 means that one tool is checked across the two
    // together; the check after it says which.
    for (QAction* a : ui->tbTools->actions())
        checkedTools += a->isChecked() ? 1 : 0;
    for (QAction* a : ui->tbBoolTools->actions())
        checkedTools += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checkedTools, 1);
    EXPECT_TRUE(ui->actionSelect->isChecked());
    EXPECT_EQ(w->ToolMode(), 1);
    EXPECT_FALSE(w->RadiusLabel()->isEnabled());
    EXPECT_FALSE(w->RadiusBox()->isEnabled());
    EXPECT_EQ(w->UnitsButton()->text(), "mm");
    EXPECT_TRUE(ui->actionLock_Aspect->isChecked());
    // isVisibleTo asks whether the bar would show once the window does. The window is not shown
    // yet, so isVisible would be false for every bar.
    EXPECT_FALSE(ui->tbArrangeLong->isVisibleTo(w.get()));

    // The dock keys in their order of creation.
    const QStringList keys = {"DockState_Move",           "DockState_Console", "DockState_LaserFiles",
                              "DockState_VariableText",   "DockState_ShapeProperties",
                              "DockState_Camera",         "DockState_ArtBrowser",
                              "DockState_CutLibrary"};
    const auto& docks = state.dockRegistry;
    // Eight entries and eight distinct keys that are all found: the registry holds these docks and
    // no others. A missing key gives a null value and fails the loop.
    EXPECT_EQ(docks.size(), 8);
    for (const QString& k : keys)
        EXPECT_TRUE(docks.value(k)) << k.toStdString();

    // Status bar, left to right.
    QList<QWidget*> sorted = w->statusBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The layout places the children only when the window is shown, so their x positions mean
    // nothing before this; the sort has to come after it.
    w->show();
    std::sort(sorted.begin(), sorted.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList shown;
    for (QWidget* child : sorted) {
        if (!child->isVisible())
            continue;
        // Check boxes are listed by their text and other widgets by object name. A visible child
        // with neither role is left out of the comparison.
        if (auto* box = qobject_cast<QCheckBox*>(child))
            shown << box->text().trimmed();
        else if (!child->objectName().isEmpty())
            shown << child->objectName();
    }
    EXPECT_EQ(shown, (QStringList{"Move", "Size", "Rotate", "Shear", "cursorLabel", "messageLabel", "modesLabel"}));
    EXPECT_EQ(w->findChild<QLabel*>("cursorLabel")->minimumWidth(), 300);
    EXPECT_TRUE(WarningGuard::Messages().isEmpty()) << WarningGuard::Messages().join('\n').toStdString();
}

TEST_F(MainWindowTest, ControlsWithoutTheirWorkAreDisabledWithATip)
{
    auto w = Make();
    Ui::MainWindow* ui = w->Form();
    // Built: leaving the program and the debug log switch.
    EXPECT_TRUE(ui->actionExit->isEnabled());
    EXPECT_TRUE(ui->actionEnable_Debug_Log->isEnabled());
    EXPECT_EQ(ui->actionExit->shortcut(), QKeySequence("Ctrl+Q"));
    // The canvas's zoom actions.
    for (QAction* a : {ui->actionZoom_In, ui->actionZoom_Out, ui->actionZoom_to_Page})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // The drawing and node editing tools.
    for (QAction* a : {ui->actionDraw_Lines, ui->actionRectangle, ui->actionEllipse, ui->actionPolygon,
                       ui->actionEditNodes, ui->actionScissors, ui->actionEditText, ui->actionCreate_BarCode,
                       ui->actionAddTabs, ui->actionRound_Corners, ui->actionStart_Points, ui->actionMeasure})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // Warp and deform are built but act on a selection: off without one,
    // and not marked as missing.
    for (QAction* a : {ui->actionWarp_Selection, ui->actionDeform_Selection}) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(a->toolTip().contains("Not available")) << a->objectName().toStdString();
    }
    // Built last: nesting and the slot resizer.
    for (QAction* a : {ui->actionNest_Selected, ui->actionResize_Slots})
        EXPECT_FALSE(a->toolTip().contains("Not available")) << a->objectName().toStdString();
    // Nesting must be enabled even with nothing selected, unlike warp and deform above. For the
    // slot resizer only the tip is checked.
    EXPECT_TRUE(ui->actionNest_Selected->isEnabled());
    // Built: the profile manager, the Tarnix calibration and lens cleaning,
    // and the two Settings actions.
    for (QAction* a : {ui->actionProfile_Manager, ui->actionCalibrate_Your_Tarnix2, ui->actionClean_Your_Tarnix2_Lens,
                       ui->actionClean_Your_Tarnix2_Lens_2, ui->actionSettingsMenu, ui->actionSettingsTool})
        EXPECT_FALSE(a->toolTip().contains("Not available")) << a->objectName().toStdString();
    // Built: the job options, the units button, the device list and the
    // bridge re-scan.
    for (QWidget* c : {static_cast<QWidget*>(ui->cbCutSelected), static_cast<QWidget*>(w->UnitsButton()),
                       static_cast<QWidget*>(ui->pbDevices), static_cast<QWidget*>(ui->pbRescan)}) {
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
        EXPECT_FALSE(c->toolTip().contains("Not available")) << c->objectName().toStdString();
    }
    EXPECT_EQ(ui->pbRescan->toolTip(), "Re-scan your network for the Kestrelux Bridge");
    // The palette buttons carry the layer colours.
    EXPECT_FALSE(ui->actionCut_0->icon().isNull());
    EXPECT_FALSE(ui->actionToolCut_2->icon().isNull());
}

// The port tests use a port of their own, so that they can run beside other
// tests and programs holding the product's port.
class CommandPortTest : public MainWindowTest
{
protected:
    // CommandPort is static and outlives the fixture's AppState. Without this reset, windows made
    // by later tests would try to take the last port used here.
    void TearDown() override { AppState::CommandPort = 0; }
};

TEST_F(CommandPortTest, NoPortNumberTakesNoPort)
{
    AppState::CommandPort = 0;
    auto w = Make();
    // Zero means no socket at all. Passed on to bind, it would instead let the system pick a port.
    EXPECT_EQ(w->CommandSocket(), nullptr);
}

TEST_F(CommandPortTest, APortAlreadyTakenLeavesNoCommandPort)
{
    QUdpSocket other;
    // Port 0 lets the system choose a free port. The socket stays bound to the end of the test, so
    // the window finds the port occupied.
    ASSERT_TRUE(other.bind(QHostAddress(QHostAddress::LocalHost), 0)) << other.errorString().toStdString();
    AppState::CommandPort = other.localPort();
    auto w = Make();
    EXPECT_EQ(w->CommandSocket(), nullptr);
    // Losing the port must also be quiet: the window is made as usual and Qt reports no warning.
    EXPECT_TRUE(WarningGuard::Messages().isEmpty()) << WarningGuard::Messages().join('\n').toStdString();
}

TEST_F(CommandPortTest, CommandPortListensOnLoopbackOnly)
{
    // A port the system has just handed out and taken back is free.
    quint16 port = 0;
    {
        // Destroyed at the end of the block, which gives the port back before the window binds it.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) << probe.errorString().toStdString();
        port = probe.localPort();
    }
    AppState::CommandPort = port;
    auto w = Make();
    ASSERT_NE(w->CommandSocket(), nullptr);
    EXPECT_EQ(w->CommandSocket()->localAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(w->CommandSocket()->localPort(), port);
}

TEST_F(CommandPortTest, OptedInPortListensEverywhereAndStillChecksThisHostsSenders)
{
    // Written before the window is made, since the constructor is what opens the port.
    ASSERT_TRUE(StartupOptions::WriteCommandPortAllAddresses(GetSettingsFolder(), true));
    // The client takes the reply port, the one above the command port.
    QUdpSocket client;
    quint16 port = 0;
    // Looks for two neighbouring free ports. If the system hands out 40001, the probe tests 40000;
    // both are then released, the client takes 40001 for replies and 40000 becomes the command
    // port. A failed try goes round again, at most 50 times, with port still 0.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        QUdpSocket candidate;
        // Skipping ports up to 1024 keeps the lower port of the pair at 1024 or above, out of the
        // range that needs privileges.
        if (!candidate.bind(QHostAddress(QHostAddress::AnyIPv4), 0) || candidate.localPort() <= 1024)
            continue;
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(QHostAddress::AnyIPv4), candidate.localPort() - 1))
            continue;
        const quint16 replyPort = candidate.localPort();
        candidate.close();
        probe.close();
        if (client.bind(QHostAddress(QHostAddress::AnyIPv4), replyPort))
            port = quint16(replyPort - 1);
    }
    ASSERT_NE(port, 0) << "no free pair of ports";
    AppState::CommandPort = port;
    auto w = Make();
    ASSERT_NE(w->CommandSocket(), nullptr);
    EXPECT_EQ(w->CommandSocket()->localAddress(), QHostAddress(QHostAddress::AnyIPv4));

    // Programs of another user on this host are still refused, over
    // loopback and over the host's other addresses alike.
    QList<quint16> askedFor;
    w->SetCommandOwnerLookup([&](quint16 senderPort) -> std::optional<uint> {
        // Notes which sender was looked up, then names a user id one above this process's own, so
        // each sender appears to belong to somebody else.
        askedFor << senderPort;
        return uint(getuid()) + 1;
    });
    // Loopback comes first, then every other IPv4 address of this machine, so the number of rounds
    // below depends on the host.
    QList<QHostAddress> own{QHostAddress(QHostAddress::LocalHost)};
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            own << a;
    QList<quint16> senders;
    for (const QHostAddress& a : own) {
        QUdpSocket sender;
        // Bound to the address it sends to, so the datagram also arrives from that address and not
        // from one the system picks.
        ASSERT_TRUE(sender.bind(a, 0)) << a.toString().toStdString();
        senders << sender.localPort();
        ASSERT_EQ(sender.writeDatagram("PING", a, port), 4);
        // The datagram has to have arrived before StatusTick runs, as the tick is where the window
        // deals with it.
        ASSERT_TRUE(w->CommandSocket()->waitForReadyRead(30000));
        w->StatusTick();
    }
    // One lookup for each datagram, in sending order and with the sender's own port. The silent
    // client then shows that the commands were refused: a reply would go to the reply port, not
    // back to the sender.
    EXPECT_EQ(askedFor, senders);
    EXPECT_FALSE(client.hasPendingDatagrams());

    // This user's program is answered.
    w->SetCommandOwnerLookup(nullptr);
    ASSERT_EQ(client.writeDatagram("PING", QHostAddress(QHostAddress::LocalHost), port), 4);
    ASSERT_TRUE(w->CommandSocket()->waitForReadyRead(30000));
    w->StatusTick();
    ASSERT_TRUE(client.waitForReadyRead(30000));
    QByteArray reply(16, 0);
    // Cut to the number of bytes received, so the comparison also catches anything sent after OK.
    reply.resize(int(client.readDatagram(reply.data(), reply.size())));
    EXPECT_EQ(reply, "OK");
    // One command brings one reply, with nothing left over from the refused senders.
    EXPECT_FALSE(client.hasPendingDatagrams());
}

TEST_F(MainWindowTest, ProtocolMessagesFromOtherThreadsWaitForTheStatusTick)
{
    auto w = Make();
    // Calls in from a second thread, as a protocol may. The join makes sure both messages are
    // queued before the checks, so the empty console shows that they wait and are not merely late.
    std::thread t([&] {
        w->OnProtocolMessage("ok", 0);
        w->OnProtocolMessage("Homing", -1);
    });
    t.join();
    EXPECT_TRUE(w->Console()->Text().isEmpty());
    // Drained directly instead of waiting for a tick. The message with code 0 goes to the console,
    // and the one with -1 to the status bar label without appearing in the console.
    w->DrainMessageQueue();
    EXPECT_EQ(w->Console()->Text(), "ok");
    EXPECT_EQ(w->MessageLabel()->text(), "Homing");
}

TEST_F(MainWindowTest, TheDefaultDeviceBecomesCurrentWithItsSizeAndMirrors)
{
    {
        // Saved and destroyed within this block, so what the window knows of the device comes from
        // the file alone.
        Preferences prefs;
        auto d = std::make_unique<DeviceProfile>();
        d->Name = "GRBL";
        d->DisplayName = "Shop laser";
        d->Width = 600;
        d->Height = 400;
        d->MirrorY = true;
        prefs.DeviceList.push_back(std::move(d));
        prefs.DefaultDevice = 0;
        ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
    }
    auto w = Make();
    ASSERT_TRUE(state.deviceProfile);
    EXPECT_EQ(state.deviceProfile->DisplayName, "Shop laser");
    EXPECT_FLOAT_EQ(state.workArea.width, 600.0f);
    EXPECT_FLOAT_EQ(state.workArea.height, 400.0f);
    // The mirror was set on the device and not on the preferences, so finding it here shows that
    // selecting the device carried it over.
    EXPECT_TRUE(state.preferences->MirrorY);
    EXPECT_FALSE(state.preferences->MirrorX);
    // The list and the window title show DisplayName, not the Name "GRBL". Without a device the
    // title is just "<untitled>".
    EXPECT_EQ(w->Form()->cbDeviceList->currentText(), "Shop laser");
    EXPECT_EQ(w->windowTitle(), "<untitled> - Shop laser");
    EXPECT_FALSE(w->PrefsLoadFailed());
}

TEST_F(MainWindowTest, TheReuseOptionIsStoredWhereStartUpReadsIt)
{
    auto w = Make();
    // The option has to start as true, or the false read back at the end would prove nothing.
    ASSERT_TRUE(StartupOptions::ReadReuseSingleInstance(GetSettingsFolder()));
    state.preferences->ReuseSingleInstance = false;
    // The event makes the window write the option out. It is then read back from the settings
    // folder, not from the preferences object in memory.
    SendLaserEvent(LaserEventId::StartupOptionsChanged);
    EXPECT_FALSE(StartupOptions::ReadReuseSingleInstance(GetSettingsFolder()));
}

TEST_F(MainWindowTest, ClosingSavesThePreferences)
{
    const QString path = GetSettingsFolder() + "/prefs.ini";
    auto w = Make();
    EXPECT_TRUE(w->PrefsLoadFailed()); // a first run
    w->show();
    w->Form()->actionExit->trigger();
    EXPECT_FALSE(w->isVisible());
    // Destroyed by hand, so that the checks below see what remains after the window has gone.
    w.reset();
    EXPECT_TRUE(QFile::exists(path));
    // state outlives the window, so both pointers must be null by now; otherwise later users of
    // state would follow them to a destroyed window.
    EXPECT_EQ(state.MainWidget.load(), nullptr);
    EXPECT_EQ(state.canvas, nullptr);
}

TEST_F(MainWindowTest, AnUnreadablePreferencesFileIsKeptAside)
{
    const QString path = GetSettingsFolder() + "/prefs.ini";
    {
        // The inner block closes the file, so its bytes are on disk when the window reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ this is not json");
    }
    auto w = Make();
    EXPECT_TRUE(w->PrefsLoadFailed());
    // The window was neither shown nor closed here; even so, both the set-aside copy and a fresh
    // file must exist once it is destroyed.
    w.reset();
    QFile bad(path + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray("{ this is not json"));
    // The defaults were saved in its place.
    Preferences reread;
    EXPECT_TRUE(reread.Load(path));
    // A warning about the unreadable file is no failure in this test, so the list is emptied and
    // not checked.
    WarningGuard::Messages().clear();
}

} // namespace
