// The main window's reactions to application events and to its first show.
#include "app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QToolBar>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "app/windowplacement.h"
#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/feederoptions.h"
#include "machine/laserstatus.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "ui_mainwindow.h"

namespace {

// Each test gets a fresh window over an emptied settings folder. A message box raised while the
// responder is installed is answered with its escape button and its title is kept in asked, so
// TearDown fails the test that caused it. The received list holds the event ids that the library
// panel passed on, in the order of arrival.
class MainWindowEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // Emptied before the window is built, so that preferences written by an earlier test, such
        // as the layouts stored further down, are not found by this one.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // No event of these may ask anything.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            asked << call.title;
            return call.escapeButton;
        });
        w = std::make_unique<MainWindow>();
        library = w->findChild<CutLibraryWidget*>();
        // Only the window built here is wired up. A test that replaces w has to look up the new
        // panel and connect again before it can use library or received.
        QObject::connect(library, &CutLibraryWidget::LaserEventReceived, [this](int id) { received << id; });
    }
    void TearDown() override
    {
        // The window goes first, while the responder is still installed, so a question asked
        // during its destruction is recorded too. The responder captures this fixture and has to
        // be replaced before the fixture is gone.
        w.reset();
        InputModifiers::SetQuery({});
        SetMessageBoxResponder(previous);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    CutLibraryWidget* library = nullptr;
    QList<int> received;
    QStringList asked;
    MessageBoxResponder previous;
};

TEST_F(MainWindowEvents, EveryIdOfTheTableReachesTheLibraryPanelAndNoOther)
{
    ASSERT_TRUE(library);
    // The ids the window leaves to its base class: the camera's frames, the
    // work-area size events and an unused id.
    const QList<int> notInTable = {1023, 1029, 1030, 1031};
    for (int id = 1001; id <= 1034; ++id) {
        if (id == 1004)
            continue; // start-up options: stored, not shown to the panels
        received.clear();
        // Sent straight to the window with sendEvent, so the result is what the window's event
        // handling returned and the panel has already been told when the checks run.
        LaserEvent event{unsigned(id)};
        const bool handled = QCoreApplication::sendEvent(w.get(), &event);
        if (notInTable.contains(id)) {
            EXPECT_TRUE(received.isEmpty()) << id;
        } else {
            EXPECT_TRUE(handled) << id;
            // Refilling the device list also announces the device (1003).
            EXPECT_EQ(received.count(id), 1) << id;
            // The event's own id has to come last. A received list of 1003 followed by id passes;
            // the reverse order would mean that the nested announcement overtook the event.
            EXPECT_EQ(received.value(received.size() - 1), id) << id;
        }
    }
}

TEST_F(MainWindowEvents, ModifiedEventsMarkTheDocumentAndTheTitle)
{
    struct Case {
        unsigned id;
        bool marks;
    };
    const Case cases[] = {
        {LaserEventId::DocumentModified, true},   {LaserEventId::MaterialHeightChanged, true},
        {LaserEventId::ShapesModified, true},     {LaserEventId::SelectionModified, true},
        {LaserEventId::DocumentTouched, true},    {LaserEventId::CutLibraryChanged, false},
        {LaserEventId::SelectionChanged, false},  {LaserEventId::Redraw, false},
    };
    for (const Case& c : cases) {
        // Flag and title are put back before each row. Otherwise a row that must not mark the
        // document would still see the mark left by the row before it.
        state.document->modified = false;
        w->UpdateWindowTitle(true);
        SendLaserEvent(c.id);
        EXPECT_EQ(state.document->modified, c.marks) << c.id;
        EXPECT_EQ(w->windowTitle().endsWith(" *"), c.marks) << c.id;
    }
    // The document replaced: the title follows the new document at once.
    state.document->projectPath = "/p/named.kstx2";
    state.document->modified = false;
    SendLaserEvent(LaserEventId::DocumentReplaced);
    // The title is the file name without folder and extension, and has no " *" because modified
    // was cleared before the event.
    EXPECT_EQ(w->windowTitle(), "named");
}

TEST_F(MainWindowEvents, TheViewEventChecksExactlyOneViewStyle)
{
    Ui::MainWindow* ui = w->Form();
    // The order matters: the index is filled * 2 + smooth. Filled 1 with smooth 0 gives 2, the
    // coarse filled style, and the other three must then be unchecked.
    QAction* const styles[4] = {ui->actionView_Wireframe_Coarse, ui->actionView_Wireframe_Smooth,
                                ui->actionView_Filled_Coarse, ui->actionView_Filled_Smooth};
    for (int filled = 0; filled < 2; ++filled) {
        for (int smooth = 0; smooth < 2; ++smooth) {
            state.preferences->FilledView = filled;
            state.preferences->Antialiasing = smooth;
            SendLaserEvent(LaserEventId::WorkAreaView);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(styles[i]->isChecked(), i == filled * 2 + smooth) << filled << smooth << i;
        }
    }
}

// A machine with a feed table.
class FeederMachine : public RecordingProtocol
{
public:
    // The feeder test installs this machine as the protocol and then requires the Feeder Setup
    // action to be enabled.
    bool SupportsFeeder() override { return true; }
};

TEST_F(MainWindowEvents, TheViewEventBringsTheWorkAreaBackAtTheSameZoom)
{
    Ui::MainWindow* ui = w->Form();
    EditWindow* canvas = ui->ewEdit;
    canvas->resize(800, 600);
    // Zoomed in on the lower left corner of the bed.
    canvas->ZoomAt(QPointF(20, 580), 4.0f);
    const float zoom = canvas->Zoom();
    const QSizeF bed(state.workArea.width, state.workArea.height);
    ASSERT_GT(bed.width(), 0.0);
    // Proves that the zoom really moved the view away from the middle of the bed. Without this the
    // checks after the trigger would also pass if the event did nothing.
    ASSERT_GT((canvas->ViewCentre() - QPointF(bed.width() / 2, bed.height() / 2)).manhattanLength(), 10.0);
    // The view styles send the event.
    ui->actionView_Filled_Smooth->trigger();
    EXPECT_NEAR(canvas->ViewCentre().x(), bed.width() / 2, 1e-6);
    EXPECT_NEAR(canvas->ViewCentre().y(), bed.height() / 2, 1e-6);
    EXPECT_FLOAT_EQ(canvas->Zoom(), zoom);
}

TEST_F(MainWindowEvents, FeederSetupShowsItsTagAtOnce)
{
    Ui::MainWindow* ui = w->Form();
    DeviceProfile device;
    device.Name = "Ruida";
    state.deviceProfile = &device;
    // The state takes ownership of the machine together with the function that deletes it, while
    // the device profile stays a local of this test.
    state.protocol = Owned<Protocol>(new FeederMachine, [](Protocol* p) { delete p; });
    ASSERT_TRUE(ui->actionFeeder_Setup->isEnabled());
    for (bool enable : {true, false}) {
        // The runner takes the place of the modal loop: it gets the dialog, operates it like a
        // user and returns its result, so trigger() comes back without waiting for input.
        w->SetModalDialogRunner([enable](QDialog* d) {
            auto* feeder = qobject_cast<FeederOptions*>(d);
            EXPECT_TRUE(feeder);
            if (!feeder)
                return int(QDialog::Rejected);
            auto* box = feeder->findChild<QCheckBox*>("cbEnableFeeding");
            // A click toggles the box, so it is clicked only when it differs from the wanted
            // state. An unconditional click would reverse a box that is already right.
            if (box->isChecked() != enable)
                box->click();
            feeder->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            return feeder->result();
        });
        ui->actionFeeder_Setup->trigger();
        EXPECT_EQ(ui->lsLaserStatus->Text().contains("(Auto Feed)"), enable) << ui->lsLaserStatus->Text().toStdString();
    }
    w->SetModalDialogRunner(nullptr);
    // Both are cleared before the test returns, because the state outlives the local device and
    // must not keep a pointer to it.
    state.protocol.reset();
    state.deviceProfile = nullptr;
}

TEST_F(MainWindowEvents, ToolAndSettingsEventsDoTheirWork)
{
    // Starts from a mode other than 1, so that the return to mode 1 is a visible effect of the
    // event.
    w->SetToolMode(2);
    SendLaserEvent(LaserEventId::ModelessToolClosed);
    EXPECT_EQ(w->ToolMode(), 1);

    const QString prefs = GetSettingsFolder() + "/prefs.ini";
    QFile::remove(prefs);
    SendLaserEvent(LaserEventId::StoreSettings);
    EXPECT_TRUE(QFile::exists(prefs));
    // Removed again, so that the file found after the next event can only have been written
    // because of that event.
    QFile::remove(prefs);
    SendLaserEvent(LaserEventId::DeviceChanged);
    EXPECT_TRUE(QFile::exists(prefs));

    EXPECT_FALSE(w->MonitorAsleep());
    w->SetMonitorAsleep(true);
    EXPECT_TRUE(w->MonitorAsleep());
}

TEST_F(MainWindowEvents, TheFirstShowRestoresTheStoredLayoutUnlessShiftIsHeld)
{
    // A layout with the main tool bar hidden, stored as the preferences
    // keep it.
    {
        Ui::MainWindow* ui = w->Form();
        ui->tbMain->hide();
        state.preferences->WindowState = w->saveState();
        state.preferences->WindowPosX = 10;
        state.preferences->WindowPosY = 20;
        state.preferences->WindowSizeX = 1200;
        state.preferences->WindowSizeY = 950;
        // Saved to the file as well as set in the state, so the windows built below find the same
        // layout in both places.
        ASSERT_TRUE(state.preferences->Save(GetSettingsFolder() + "/prefs.ini"));
    }
    for (bool shift : {false, true}) {
        w.reset();
        w = std::make_unique<MainWindow>();
        // A screen with room for the stored size.
        w->SetScreenProbe([] { return MainWindow::ScreenMetrics{1080, 96.0, QRect(0, 0, 1920, 1080)}; });
        // Probe and key query are set before show(), because the first show is where the layout is
        // restored and the window is placed.
        InputModifiers::SetQuery([shift] { return shift ? Qt::ShiftModifier : Qt::NoModifier; });
        w->show();
        EXPECT_EQ(w->Form()->tbMain->isVisible(), shift) << shift;
        EXPECT_EQ(w->size() == QSize(1200, 950), !shift) << shift;
        // Later shows change nothing.
        w->Form()->tbMain->setVisible(!shift);
        w->hide();
        w->show();
        // The tool bar was switched to the opposite of what the first show gave. A second restore
        // would hide it again in the run without Shift, where it must now stay visible.
        EXPECT_EQ(w->Form()->tbMain->isVisible(), !shift);
    }
}

TEST(WindowPlacement, AWindowIsNeverLargerThanTheScreenNorAboveIt)
{
    // Size is limited to the screen, then the position is moved only as far as needed. For the
    // window off to the right, x becomes 1600 - 800 = 800; for the one on a lost screen, x becomes
    // 0 and y becomes 1000 - 600 = 400.
    const QRect screen(0, 0, 1600, 1000);
    const struct
    {
        const char* name;
        QRect wanted;
        QRect placed;
    } cases[] = {
        {"fits: kept", QRect(10, 20, 1200, 900), QRect(10, 20, 1200, 900)},
        {"too wide: narrowed and moved in", QRect(0, 0, 1722, 883), QRect(0, 0, 1600, 883)},
        {"title bar above the screen: moved down", QRect(100, -35, 1200, 900), QRect(100, 0, 1200, 900)},
        {"taller than the screen", QRect(100, 300, 1200, 1400), QRect(100, 0, 1200, 1000)},
        {"off to the right", QRect(1500, 100, 800, 600), QRect(800, 100, 800, 600)},
        {"on a screen that is gone", QRect(-3000, 2000, 800, 600), QRect(0, 400, 800, 600)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::Fit(c.wanted, screen), c.placed) << c.name;
    // A second screen to the right with a panel on top.
    EXPECT_EQ(WindowPlacement::Fit(QRect(1700, 0, 900, 700), QRect(1600, 30, 1280, 770)), QRect(1700, 30, 900, 700));
    // A first start: the form's size centred where there is room, else the free area.
    EXPECT_EQ(WindowPlacement::FirstPlace(QSize(1722, 883), QRect(0, 0, 1920, 1080)), QRect(99, 98, 1722, 883));
    // Only the width is cut here, to 1600, and the height is still centred: (1000 - 883) / 2 gives
    // 58. On 1280 x 800 both sides are cut and the window fills the area.
    EXPECT_EQ(WindowPlacement::FirstPlace(QSize(1722, 883), QRect(0, 0, 1600, 1000)), QRect(0, 58, 1600, 883));
    EXPECT_EQ(WindowPlacement::FirstPlace(QSize(1722, 883), QRect(0, 0, 1280, 800)), QRect(0, 0, 1280, 800));
}

TEST_F(MainWindowEvents, TheFirstShowFitsTheWindowToTheScreen)
{
    const struct
    {
        QRect available;
        bool stored;
    } cases[] = {
        {QRect(0, 0, 1280, 800), false},  {QRect(0, 0, 1600, 1000), false}, {QRect(0, 0, 1920, 1080), false},
        {QRect(0, 32, 1280, 768), true}, {QRect(0, 0, 1600, 1000), true},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            // Stored by a run on a larger screen, its title bar above the top.
            state.preferences->WindowState = w->saveState();
            state.preferences->WindowPosX = 300;
            state.preferences->WindowPosY = -40;
            state.preferences->WindowSizeX = 1900;
            state.preferences->WindowSizeY = 1100;
        } else {
            // An empty WindowState is all that stands for a first start; the position and size
            // fields are left as they are.
            state.preferences->WindowState.clear();
        }
        ASSERT_TRUE(state.preferences->Save(GetSettingsFolder() + "/prefs.ini"));
        w.reset();
        w = std::make_unique<MainWindow>();
        const QRect available = c.available;
        // QRect::bottom() is one less than the lower edge, hence the + 1. The area starting at y
        // 32 with height 768 has bottom 799 and gives a screen height of 800, including the strip
        // above it.
        w->SetScreenProbe([available] { return MainWindow::ScreenMetrics{available.bottom() + 1, 96.0, available}; });
        w->show();
        // The size check after the show tabs the panels of a short screen,
        // which lets the window shrink to it.
        QMetaObject::invokeMethod(w.get(), "on_doWindowSizeCheck", Qt::DirectConnection);
        // The frame counts, not only the client area: a window whose title bar or border sticks
        // out of the available area fails.
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << available.width() << "x" << available.height() << " stored "
                                               << c.stored << ": " << frame.x() << "," << frame.y() << " "
                                               << frame.width() << "x" << frame.height();
        w->hide();
    }
}

TEST_F(MainWindowEvents, ClosingStoresTheClientGeometry)
{
    w->show();
    w->move(30, 40);
    w->resize(1200, 950);
    ASSERT_TRUE(w->close());
    // These are the numbers passed to resize(), without the window frame. The preferences hold
    // them as floats.
    EXPECT_EQ(state.preferences->WindowSizeX, 1200.0f);
    EXPECT_EQ(state.preferences->WindowSizeY, 950.0f);
    EXPECT_FALSE(state.preferences->WindowIsMaximized);
    EXPECT_FALSE(state.preferences->WindowState.isEmpty());
}

} // namespace
