// The window's look: the two form panels, units, font and icon sizes, the
// default dock layout and the preferences it saves.
#include "app/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "devices/bridgediscoverywizard.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/qnumentry.h"
#include "foundation/widgets/qxycontrol.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "text/shxfontregistry.h"
#include "ui_mainwindow.h"

namespace {

void ClearSettings()
{
    RegisterAppResources();
    QDir(GetSettingsFolder()).removeRecursively();
    QDir().mkpath(GetSettingsFolder());
}

// ---- the form alone ------------------------------------------------------------

TEST(PanelForm, RangesDefaultsTextsAndTabOrderOfTheTwoPanels)
{
    RegisterAppResources();
    AppState state;
    QMainWindow host;
    Ui::MainWindow ui;
    ui.setupUi(&host);

    EXPECT_EQ(ui.sbNumberOfPasses->minimum(), 1);
    EXPECT_EQ(ui.sbNumberOfPasses->maximum(), 1000);
    ui.sbNumberOfPasses->setValue(0);
    EXPECT_EQ(ui.sbNumberOfPasses->value(), 1);
    ui.sbNumberOfPasses->setValue(1001);
    EXPECT_EQ(ui.sbNumberOfPasses->value(), 1000);
    ui.sbSpeed->setValue(5000);
    EXPECT_DOUBLE_EQ(ui.sbSpeed->value(), 2000.0);
    for (QDoubleSpinBox* power : {ui.sbMaxPower, ui.sbMinPower}) {
        power->setValue(150);
        EXPECT_DOUBLE_EQ(power->value(), 100.0);
    }
    EXPECT_DOUBLE_EQ(ui.sbSupportHeight->value(), 10.0);
    EXPECT_DOUBLE_EQ(ui.sbQPulseWidth->value(), 10.0);
    EXPECT_DOUBLE_EQ(ui.sbQPulseWidth->minimum(), 1.0);
    EXPECT_EQ(ui.lblSpeed->text(), "Speed  (mm/s)");
    EXPECT_FALSE(ui.cbSelectionOrigin->isEnabled());
    EXPECT_FALSE(ui.pbOptimizationSettings->isEnabled());
    EXPECT_TRUE(ui.cbOptimize->isChecked());
    EXPECT_EQ(ui.stackCutInfo->currentIndex(), 0);
    EXPECT_EQ(ui.cbCutOrigin->currentIndex(), -1);
    QStringList header;
    for (int i = 0; i < ui.tvCutSettings->columnCount(); ++i)
        header << ui.tvCutSettings->headerItem()->text(i);
    EXPECT_EQ(header, QStringList({"1", "2", "3", "4", "5"}));

    // The six switches draw their indicator from the switch pictures.
    for (QCheckBox* box : {ui.cbLaserEnabled, ui.cbRotaryEnabled, ui.cbCylCorEnabled, ui.cbCutSelected,
                           ui.cbSelectionOrigin, ui.cbOptimize}) {
        EXPECT_TRUE(box->styleSheet().contains("switch-on-128-g.png")) << box->objectName().toStdString();
        EXPECT_TRUE(box->styleSheet().contains("switch-off-128-disabled.png")) << box->objectName().toStdString();
    }

    const QStringList order = {"pbPause",         "pbStop",           "pbFrame",          "pbOFrame",
                               "pbRunFile",       "pbHome",           "pbGotoUserOrigin", "cbCutOrigin",
                               "cbCutSelected",   "cbSelectionOrigin", "cbOptimize",      "pbShowLaserPos",
                               "pbOptimizationSettings", "pbDevices", "cbSerialPort",     "cbDeviceList",
                               "tvCutSettings",   "pbDecPriority",    "pbIncPriority",    "pbCopyCut",
                               "pbPasteCut",      "sbNumberOfPasses", "sbInterval",       "sbSupportHeight",
                               "sbSpeed",         "sbMaxPower",       "sbMinPower",       "sbMaterialHeight"};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* from = host.findChild<QWidget*>(order[i]);
        ASSERT_TRUE(from) << order[i].toStdString();
        // The next widget in the chain that can take the focus by Tab.
        // The parts of a compound widget (the line edit of a box) belong to
        // their owner.
        QWidget* next = from->nextInFocusChain();
        while (next && next != from &&
               (!(next->focusPolicy() & Qt::TabFocus) || from->isAncestorOf(next) || next->focusProxy() ||
                qobject_cast<QAbstractSpinBox*>(next->parentWidget())))
            next = next->nextInFocusChain();
        EXPECT_EQ(next ? next->objectName() : QString(), order[i + 1]) << "after " << order[i].toStdString();
    }
}

// ---- the constructed window ----------------------------------------------------

class AppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearSettings();
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // A first run: the quick help the first show opens is answered at
        // once instead of in a modal loop.
        w->SetModalDialogRunner([](QDialog*) { return int(QDialog::Rejected); });
    }
    void TearDown() override { w.reset(); }

    template <class T>
    T* Child(const char* name) const
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
};

TEST_F(AppearanceTest, AfterConstructionTheSpeedBoxFollowsTheDisplayUnits)
{
    EXPECT_DOUBLE_EQ(ui->sbSpeed->minimum(), 0.02);
    EXPECT_DOUBLE_EQ(ui->sbSpeed->maximum(), 15000.0);
    EXPECT_EQ(ui->sbSpeed->decimals(), 2);
    EXPECT_EQ(ui->lblSpeed->text(), "Speed (mm/s)");
    EXPECT_EQ(ui->lblInterval->text(), "Interval (mm)");
    EXPECT_TRUE(ui->cbOptimize->isChecked());
    EXPECT_EQ(w->styleSheet(), StartupConstants::BaseStyleSheet());
    EXPECT_EQ(w->UnitsButton()->text(), "mm");
}

TEST_F(AppearanceTest, TheUnitsButtonSwapsLengthUnitsAndKeepsTheSpeedBase)
{
    struct Case {
        int from, to;
        const char* speedLabel;
        const char* intervalLabel;
        double speedMax;
        int sizeUnits;
    };
    const Case cases[] = {
        {0, 4, "Speed (mm/s)", "Interval (mm)", 15000.0, 1},
        {4, 0, "Speed (mm/s)", "Interval (mm)", 15000.0, 0},
        {1, 5, "Speed (mm/m)", "Interval (mm)", 900000.0, 1},
        {5, 1, "Speed (mm/m)", "Interval (mm)", 900000.0, 0},
        {2, 0, "Speed (mm/s)", "Interval (mm)", 15000.0, 0},
        {3, 1, "Speed (mm/m)", "Interval (mm)", 900000.0, 0},
    };
    auto* support = ui->sbSupportHeight;
    auto* interval = ui->sbInterval;
    QXYControl* size = w->findChild<QXYControl*>("sizeControl");
    ASSERT_TRUE(size);
    for (const Case& c : cases) {
        state.preferences->SetUnits(c.from);
        SetDisplayUnits(c.from);
        w->UpdateUnitLabels();
        support->setValue(12.7 * CurrentDisplayUnits().distanceFactor);
        EXPECT_EQ(MainWindow::NextUnitsMode(c.from), c.to);
        QMetaObject::invokeMethod(w.get(), "SwitchUnits");
        EXPECT_EQ(state.preferences->GetUnits(), c.to) << c.from;
        EXPECT_EQ(CurrentDisplayUnits().mode, c.to) << c.from;
        EXPECT_EQ(ui->lblSpeed->text(), c.speedLabel) << c.from;
        EXPECT_EQ(ui->lblInterval->text(), c.intervalLabel) << c.from;
        EXPECT_NEAR(ui->sbSpeed->maximum(), c.speedMax, 0.5) << c.from;
        EXPECT_EQ(size->XEntry()->Units(), c.sizeUnits) << c.from;
        EXPECT_EQ(w->UnitsButton()->text(), c.sizeUnits ? "in" : "mm") << c.from;
        // The support height is kept in millimetres across the switch.
        EXPECT_NEAR(state.preferences->SupportHeight, 12.7f, 1e-3) << c.from;
        EXPECT_NEAR(support->value(), 12.7 * CurrentDisplayUnits().distanceFactor, 0.05) << c.from;
    }
    // Only modes 4 and 5 keep the interval metric while lengths are inches.
    state.preferences->SetUnits(2);
    SetDisplayUnits(2);
    w->UpdateUnitLabels();
    EXPECT_EQ(ui->lblInterval->text(), "Interval (in)");
    EXPECT_EQ(interval->Units(), 1);
    SetDisplayUnits(4);
    w->UpdateUnitLabels();
    EXPECT_EQ(ui->lblInterval->text(), "Interval (mm)");
    EXPECT_EQ(interval->Units(), 0);
    EXPECT_EQ(size->XEntry()->Units(), 1);
    EXPECT_EQ(ui->lblSupportHeight->text(), "Support (in)");
}

TEST_F(AppearanceTest, TheTextBarShowsTheHeightInTheDisplayUnitsAndKeepsIt)
{
    QWidget* bar = Child<QWidget>("textOptionsBar");
    QDoubleSpinBox* height = bar ? bar->findChild<QDoubleSpinBox*>() : nullptr;
    ASSERT_TRUE(height);
    SetDisplayUnits(0);
    w->UpdateUnitLabels();
    height->setValue(25.4);
    // The bar takes a typed height when the editing finishes.
    emit height->editingFinished();
    struct Case {
        int mode;
        double shown;
        const char* suffix;
    };
    for (const Case& c : {Case{4, 1.0, " in"}, Case{0, 25.4, " mm"}, Case{3, 1.0, " in"}, Case{1, 25.4, " mm"}}) {
        SetDisplayUnits(c.mode);
        w->UpdateUnitLabels();
        EXPECT_NEAR(height->value(), c.shown, 1e-3) << c.mode;
        EXPECT_EQ(height->suffix(), c.suffix) << c.mode;
    }
}

TEST_F(AppearanceTest, TheArtLibraryListGoesBackIntoThePreferencesWhenSaved)
{
    w.reset();
    // Two empty libraries (an index offset of 8 and no graphics) and a path
    // that names nothing.
    QTemporaryDir libs;
    const QString one = libs.filePath("one.kxart"), two = libs.filePath("two.kxart");
    for (const QString& lib : {one, two}) {
        QFile f(lib);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("0000000800000000"));
    }
    const QString path = GetSettingsFolder() + "/prefs.ini";
    QFile::remove(path + ".old");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral(R"({"ArtLibraries": ["%1", "%2/gone.kxart", "%3"]})").arg(two, libs.path(), one).toUtf8());
    file.close();
    w = std::make_unique<MainWindow>();
    ASSERT_FALSE(w->PrefsLoadFailed());
    // The panel lists the libraries it could read, by name; the save writes
    // that list back.
    state.preferences->ArtLibraries.clear();
    w.reset();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains(one.toUtf8())) << saved.constData();
    EXPECT_TRUE(saved.contains(two.toUtf8()));
    EXPECT_LT(saved.indexOf(one.toUtf8()), saved.indexOf(two.toUtf8())) << "in name order";
    EXPECT_FALSE(saved.contains("gone.kxart")) << "a library that cannot be read is dropped";
}

TEST_F(AppearanceTest, FontHeightsAddASizeStyleAboveSeven)
{
    struct Case {
        float size;
        const char* style;
    };
    const Case cases[] = {
        {7.0f, ""},
        {6.0f, ""},
        {9.0f, "QWidget, QStatusBar {font-size: 9px}\nQMenu {font-size: 10px}"},
        {9.5f, "QWidget, QStatusBar {font-size: 9.5px}\nQMenu {font-size: 10.5px}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainWindow::FontSizeStyle(c.size), QString::fromLatin1(c.style)) << c.size;
        state.preferences->DisplayFontHeight = c.size;
        w->ApplyFontSize(c.size);
        EXPECT_EQ(w->styleSheet(), StartupConstants::BaseStyleSheet() + QString::fromLatin1(c.style)) << c.size;
    }
    EXPECT_EQ(w->UnitsButton()->font().pointSize(), 9);
}

TEST_F(AppearanceTest, IconStepsAreClampedAndDenseScreensFitTheButtons)
{
    struct Step {
        int step, toolbar, panel;
    };
    for (const Step& s : {Step{-3, 12, 12}, Step{0, 12, 12}, Step{2, 24, 18}, Step{4, 40, 28}, Step{9, 64, 40}}) {
        w->ApplyIconSize(s.step);
        for (QToolBar* bar : {ui->tbArrangement, ui->tbMain, ui->tbNumericEdits, ui->tbText, ui->tbTools,
                              ui->tbBoolTools, ui->tbArrangeLong, ui->tbCutPalette, ui->tbModes, ui->tbDocking})
            EXPECT_EQ(bar->iconSize(), QSize(s.toolbar, s.toolbar)) << s.step;
        EXPECT_EQ(Child<QPushButton>("pbHomeXY")->iconSize(), QSize(s.panel, s.panel)) << s.step;
    }

    struct Screen {
        double dpi;
        QSize vertical, horizontal; // empty: the button keeps its natural size
    };
    const Screen screens[] = {{96.0, {}, {}}, {100.0, {}, {}}, {144.0, {26, 24}, {26, 29}}};
    for (const Screen& s : screens) {
        ClearSettings();
        w.reset();
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        w->SetScreenProbe([&s] { return MainWindow::ScreenMetrics{1080, s.dpi}; });
        w->ApplyIconSize(2);
        for (auto [bar, size] : {std::pair{ui->tbTools, s.vertical}, std::pair{ui->tbMain, s.horizontal}}) {
            for (QToolButton* b : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (b->objectName() == "qt_toolbar_ext_button")
                    continue;
                if (size.isEmpty()) {
                    EXPECT_NE(b->minimumSize(), b->maximumSize()) << s.dpi;
                } else {
                    EXPECT_EQ(b->minimumSize(), size) << s.dpi << " " << bar->objectName().toStdString();
                    EXPECT_EQ(b->maximumSize(), size) << s.dpi << " " << bar->objectName().toStdString();
                }
            }
        }
    }
}

TEST_F(AppearanceTest, DefaultLayoutTabsTheLaserPanelOnShortScreensOnly)
{
    w->show();
    // The least height of the window with the panels one above the other.
    w->SetScreenProbe([] { return MainWindow::ScreenMetrics{1080, 96.0}; });
    ui->actionReset_to_Default_Layout->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(w->tabifiedDockWidgets(ui->dwCuts).contains(ui->dwLaser));
    const int untabbedMinimum = w->minimumHeight();
    ASSERT_GT(untabbedMinimum, 0);
    // Heights above that least height, or absolute heights. The choice
    // never depends on the layout the reset replaces (each case starts from
    // the one before): a tabbed window, shorter, would fit a screen that the
    // panels one above the other do not.
    struct Case {
        int height;
        bool aboveMinimum;
        bool tabbed;
    };
    const Case cases[] = {{600, false, true}, {49, true, true}, {50, true, false}, {49, true, true},
                          {1080, false, false}, {50, true, false}};
    for (const Case& c : cases) {
        const int screenHeight = c.aboveMinimum ? untabbedMinimum + c.height : c.height;
        w->SetScreenProbe([screenHeight] { return MainWindow::ScreenMetrics{screenHeight, 96.0}; });
        ui->actionReset_to_Default_Layout->trigger();
        QApplication::processEvents();
        const QList<QDockWidget*> withCuts = w->tabifiedDockWidgets(ui->dwCuts);
        QDockWidget* library = w->findChild<QDockWidget*>("CutLibraryWidget");
        EXPECT_EQ(withCuts.contains(ui->dwLaser), c.tabbed) << screenHeight;
        EXPECT_EQ(withCuts.contains(library), c.tabbed) << screenHeight;
        if (!c.tabbed) {
            EXPECT_TRUE(w->tabifiedDockWidgets(ui->dwLaser).contains(library));
            // Below the layer panel, not beside it.
            EXPECT_GE(ui->dwLaser->geometry().top(), ui->dwCuts->geometry().bottom());
        }
        EXPECT_FALSE(ui->tbArrangeLong->isVisible());
        EXPECT_TRUE(ui->tbDocking->isVisible());
        EXPECT_EQ(w->toolBarArea(ui->tbCutPalette), Qt::BottomToolBarArea);
        EXPECT_EQ(w->toolBarArea(ui->tbBoolTools), Qt::LeftToolBarArea);
        // Without a protocol the console and the move panel stay hidden.
        EXPECT_FALSE(w->findChild<QDockWidget*>("MoveLaserWidget")->isVisible());
    }
    // The size check regroups a short screen's panels.
    w->SetScreenProbe([] { return MainWindow::ScreenMetrics{1080, 96.0}; });
    ui->actionReset_to_Default_Layout->trigger();
    w->SetScreenProbe([] { return MainWindow::ScreenMetrics{600, 96.0}; });
    QMetaObject::invokeMethod(w.get(), "on_doWindowSizeCheck");
    EXPECT_TRUE(w->tabifiedDockWidgets(ui->dwCuts).contains(ui->dwLaser));
    // An unknown screen is never short.
    w->SetScreenProbe([] { return MainWindow::ScreenMetrics{-1, 96.0}; });
    EXPECT_FALSE(w->IsScreenShort());
}

TEST_F(AppearanceTest, FirstShowOnAShortScreenTabsThePanelsWithTheLayersInFront)
{
    w->SetScreenProbe([] { return MainWindow::ScreenMetrics{600, 96.0}; });
    ASSERT_FALSE(w->tabifiedDockWidgets(ui->dwCuts).contains(ui->dwLaser));
    w->show();
    // The check runs from the event loop once the window is up.
    for (int i = 0; i < 20 && !w->tabifiedDockWidgets(ui->dwCuts).contains(ui->dwLaser); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(w->tabifiedDockWidgets(ui->dwCuts).contains(ui->dwLaser));
    EXPECT_FALSE(ui->dwCuts->visibleRegion().isEmpty());
    EXPECT_TRUE(ui->dwLaser->visibleRegion().isEmpty());
}

TEST_F(AppearanceTest, DockingControlsKeepTheirOptionsInMillimetres)
{
    auto* group = Child<QCheckBox>("dockGroupBox");
    auto* inner = Child<QCheckBox>("dockInnerBox");
    auto* padding = Child<QNumEntry>("dockPaddingBox");
    EXPECT_EQ(group->text(), "Move as group");
    EXPECT_EQ(inner->text(), "Lock inner objects");
    EXPECT_EQ(Child<QLabel>("dockPaddingLabel")->text(), "Padding:");
    EXPECT_TRUE(padding->isEnabled());
    group->click();
    EXPECT_FALSE(state.preferences->DockMoveAsGroup);
    inner->click();
    EXPECT_FALSE(state.preferences->DockLockInner);

    state.preferences->SetUnits(2);
    SetDisplayUnits(2);
    w->UpdateUnitLabels();
    padding->lineEdit()->setText("0.5");
    EXPECT_NEAR(state.preferences->DockPadding, 12.7f, 1e-3);
    // A direction code swaps on a mirrored axis only.
    struct Dock {
        int code;
        bool mirrorX, mirrorY;
        int passed;
    };
    const Dock docks[] = {{1, false, false, 1}, {1, true, false, 0}, {0, true, false, 1}, {2, true, false, 2},
                          {2, false, true, 3},  {3, false, true, 2}, {0, false, true, 0}, {3, true, true, 2}};
    for (const Dock& d : docks)
        EXPECT_EQ(MainWindow::DockDirection(d.code, d.mirrorX, d.mirrorY), d.passed)
            << d.code << d.mirrorX << d.mirrorY;
}

TEST_F(AppearanceTest, AnUnreadablePreferencesFileIsNeverSavedOverUnlessKeptAside)
{
    w.reset(); // its save goes first
    const QString path = GetSettingsFolder() + "/prefs.ini";
    QFile::remove(path + ".old");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    // A folder where the kept copy would go makes keeping it fail.
    QDir().mkpath(path + ".bad/x");
    w.reset();
    w = std::make_unique<MainWindow>();
    EXPECT_TRUE(w->PrefsLoadFailed());
    w.reset();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{ not json");
    file.close();

    // Kept aside, the defaults may replace it.
    QDir(path + ".bad").removeRecursively();
    w = std::make_unique<MainWindow>();
    w.reset();
    QFile bad(path + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "{ not json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll(), "{ not json");
}

TEST(SHXFonts, FoldersAreSearchedDeeplyAndClearedOnReload)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("sub/deeper");
    // The SHX test fonts (tests/text/data/shx): a shape file, a big font
    // and a Unicode font; a text file beside them is not looked at.
    const QString data = QStringLiteral(KX_SOURCE_DIR "/tests/text/data/shx/");
    const std::pair<const char*, const char*> files[] = {
        {"shapes.shx", "a.shx"}, {"bigfont.shx", "sub/B.SHX"}, {"unifont.shx", "sub/deeper/c.shx"},
        {"unifont.shx", "sub/notes.txt"}};
    for (const auto& [from, to] : files)
        ASSERT_TRUE(QFile::copy(data + QLatin1String(from), dir.filePath(QLatin1String(to))));
    SHXFontRegistry fonts;
    fonts.ScanFolders({dir.path()});
    QStringList names;
    for (const auto& f : fonts.Entries())
        names << f->baseName;
    EXPECT_EQ(names, QStringList({"a", "B", "c"})) << "sorted by path";
    fonts.Clear();
    EXPECT_TRUE(fonts.Entries().empty());

    ClearSettings();
    AppState state;
    state.fontRegistry = MakeOwned<FontRegistry>();
    auto w = std::make_unique<MainWindow>();
    state.preferences->SHXPath = dir.path();
    w->ReloadSHXFonts();
    EXPECT_EQ(state.fontRegistry->SHXFonts().size(), 3);
    EXPECT_TRUE(FontRegistry::GetSHXFont("c").IsSHX());
    // The picker shows the description text, or the base name without one.
    EXPECT_EQ(FontRegistry::GetSHXFont("A").FaceName, QStringLiteral("Test shapes"));
    EXPECT_EQ(FontRegistry::GetSHXFont("c").FaceName, QStringLiteral("Test unifont"));
    EXPECT_EQ(FontRegistry::GetSHXFont("b").FaceName, QStringLiteral("B"));
    EXPECT_FALSE(FontRegistry::GetSHXFont("c").SHX.IsEmpty()) << "the font carries its glyphs";
    // A missing folder keeps what was loaded and is reported later.
    state.preferences->SHXPath = dir.filePath("gone");
    w->ReloadSHXFonts();
    EXPECT_EQ(state.fontRegistry->SHXFonts().size(), 3);
    // No folder at all empties both.
    state.preferences->SHXPath.clear();
    w->ReloadSHXFonts();
    EXPECT_TRUE(state.fontRegistry->SHXFonts().isEmpty());
    EXPECT_TRUE(w->SHXFonts()->Entries().empty());
}

TEST(BridgeWizard, RescanStartsOnTheResultPage)
{
    AppState state;
    BridgeDiscoveryWizard wizard;
    EXPECT_EQ(wizard.startId(), 0);
    wizard.SetRescanMode(true);
    EXPECT_TRUE(wizard.RescanMode());
    EXPECT_EQ(wizard.startId(), 2);
    wizard.SetRescanMode(false);
    EXPECT_EQ(wizard.startId(), 0);
    EXPECT_TRUE(wizard.FoundAddress().isEmpty());
}

} // namespace
