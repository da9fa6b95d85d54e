// The side panels at the window sizes of common screens (1366 x 768 and
// 1600 x 1000), read from the widgets' own geometry: the canvas keeps the
// larger part beside a panel that opens, a panel shows its list and its
// buttons together, and the layer list shows every column after Reset to
// Default Layout, on a window that still fits the screen.
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFont>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/folders.h"
#include "ui_mainwindow.h"

namespace {

struct FitScreen
{
    int width, height;
};

class PanelFitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // The font a desktop without settings gives the program under X
        // (the off-screen platform's own default is 12 pt).
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    void TearDown() override { w.reset(); }

    // A window as a maximised one stands on the screen (less a title bar),
    // with shapes on fourteen layers.
    void Open(const FitScreen& screen)
    {
        w.reset();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        w->SetModalDialogRunner([](QDialog*) { return int(QDialog::Rejected); });
        const QRect available(0, 0, screen.width, screen.height);
        w->SetScreenProbe([available] { return MainWindow::ScreenMetrics{available.height(), 96.0, available}; });
        for (int slot = 0; slot < 14; ++slot) {
            auto rect = std::make_unique<RectShape>(5.0f, 5.0f);
            rect->layer = GetCutSetting(slot, false);
            state.document->AddShape(std::move(rect), true);
        }
        SendLaserEvent(LaserEventId::LayerListChanged);
        w->resize(screen.width, screen.height - kTitleBar);
        w->show();
        // The size check of the first show runs from the event loop.
        Settle();
    }
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    QDockWidget* Dock(const char* name) const { return w->findChild<QDockWidget*>(QLatin1String(name)); }
    // Whether the whole widget can be seen (nothing clipped by a scroll area,
    // a splitter or the window's edge).
    static bool Whole(const QWidget* widget)
    {
        if (!widget || !widget->isVisible())
            return false;
        // The widget's rectangle clipped by each enclosing widget in turn.
        QRect shown(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
        for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
            shown &= QRect(p->mapTo(widget->window(), QPoint(0, 0)), p->size());
        return shown.size() == widget->size();
    }
    static void ExpectWhole(const QWidget* panel, const std::string& where)
    {
        for (const QWidget* c : panel->findChildren<QWidget*>()) {
            const bool control = qobject_cast<const QAbstractButton*>(c) || qobject_cast<const QAbstractItemView*>(c);
            if (control && c->isVisibleTo(panel) && c->objectName().startsWith(QLatin1String("pb"))) {
                EXPECT_TRUE(Whole(c)) << where << ": " << c->objectName().toStdString() << " clipped";
            }
        }
    }
    void ClickTab(const QString& title)
    {
        for (QTabBar* bar : w->findChildren<QTabBar*>()) {
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i) == title && bar->isVisible()) {
                    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                    Settle();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }

    static constexpr int kTitleBar = 30;
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
};

const FitScreen kFitScreens[] = {{1366, 768}, {1600, 1000}};

TEST_F(PanelFitTest, TheArtLibraryOpensBesideALargerCanvasWithItsControlsWhole)
{
    for (const FitScreen& screen : kFitScreens) {
        const std::string where = std::to_string(screen.width) + " x " + std::to_string(screen.height);
        Open(screen);
        QDockWidget* art = Dock("ArtBrowser");
        ASSERT_TRUE(art);
        art->toggleViewAction()->trigger();  // Window > Art Library
        Settle();
        ASSERT_TRUE(art->isVisible()) << where;
        const int canvas = ui->ewEdit->width();
        EXPECT_GT(canvas, art->width()) << where;
        EXPECT_GT(canvas, ui->dwCuts->width()) << where;
        // It took two thirds of the window once.
        EXPECT_LT(art->width() * 4, w->width()) << where << ": library " << art->width() << " of " << w->width();
        for (const char* name : {"twLibs", "lwContent", "leSearch", "hsIconSize"})
            EXPECT_TRUE(Whole(art->findChild<QWidget*>(QLatin1String(name)))) << where << ": " << name;
        ExpectWhole(art, where);
        EXPECT_GE(art->findChild<QWidget*>("lwContent")->height(), 100) << where;
    }
}

TEST_F(PanelFitTest, TheMaterialLibraryShowsItsListAndButtonsTogether)
{
    for (const FitScreen& screen : kFitScreens) {
        const std::string where = std::to_string(screen.width) + " x " + std::to_string(screen.height);
        Open(screen);
        ClickTab(QStringLiteral("Material Library"));
        QDockWidget* library = Dock("CutLibraryWidget");
        ASSERT_TRUE(library->isVisible()) << where;
        auto* list = library->findChild<QTreeWidget*>("twCuts");
        EXPECT_TRUE(Whole(list)) << where;
        EXPECT_GE(list->height(), 60) << where;
        ExpectWhole(library, where);
    }
}

TEST_F(PanelFitTest, ResetToDefaultLayoutShowsEveryLayerColumnOnAWindowThatFits)
{
    for (const FitScreen& screen : kFitScreens) {
        const std::string where = std::to_string(screen.width) + " x " + std::to_string(screen.height);
        Open(screen);
        ui->actionReset_to_Default_Layout->trigger();
        Settle();
        QTreeWidget* layers = ui->tvCutSettings;
        ASSERT_EQ(layers->topLevelItemCount(), 14) << where;
        ASSERT_TRUE(Whole(layers)) << where;
        const QHeaderView* header = layers->header();
        const int air = header->count() - 1;
        EXPECT_EQ(header->sectionPosition(air), header->sectionViewportPosition(air)) << where << ": scrolled";
        EXPECT_LE(header->sectionViewportPosition(air) + header->sectionSizeHint(air), layers->viewport()->width())
            << where;
        EXPECT_FALSE(layers->horizontalScrollBar()->isVisible()) << where;
        // The window fits the screen it stands on, with room for a title bar.
        EXPECT_LE(w->minimumHeight(), screen.height - kTitleBar) << where;
        EXPECT_LE(w->frameGeometry().bottom(), screen.height - 1) << where;
    }
}

} // namespace
