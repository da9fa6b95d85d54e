#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMouseEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "editing/tracedshapes.h"
#include "undo/undolist.h"
#include "document/bitmaptracer.h"
#include "document/pathshape.h"
#include "editing/previewwidget.h"
#include "editing/traceimagedialog.h"
#include "foundation/appstate.h"
#include "platform/composetable.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"
#include "ui_traceimagedialog.h"

namespace {

// Two black squares on white: two outlines.
QImage TwoSquares()
{
    QImage image(120, 80, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 40; ++x)
            image.scanLine(y)[x] = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 60; x < 110; ++x)
            image.scanLine(y)[x] = 0;
    return image;
}

struct TraceDialogTest : ::testing::Test
{
    AppState state;
    BitmapShape bitmap;
    TraceDialogTest()
    {
        state.preferences = MakeOwned<Preferences>();
        bitmap.SetImage(TwoSquares(), false, false, false);
    }

    // Runs the scheduled trace of the current event-loop turn.
    static void Settle(TraceImageDialog& dialog, int expectedCount)
    {
        QTRY_COMPARE_WITH_TIMEOUT(dialog.TraceCount(), expectedCount, 60000);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(TraceDialogTest, CutoffAndThresholdPushEachOther)
{
    TraceImageDialog dialog;
    Ui::TraceImageDialog* ui = dialog.Form();
    struct Step {
        QAbstractSlider* slider;
        QSpinBox* box;
        int value;
        int cutoff, threshold;
    };
    const Step steps[] = {
        {ui->hsCutoff, nullptr, 150, 150, 150},   // cutoff above threshold raises it
        {nullptr, ui->sbThreshold, 200, 150, 200},
        {ui->hsThreshold, nullptr, 90, 90, 90},   // threshold below cutoff lowers it
        {nullptr, ui->sbCutoff, 40, 40, 90},
        {nullptr, ui->sbCutoff, 120, 120, 120},
    };
    for (const Step& s : steps) {
        if (s.slider)
            s.slider->setValue(s.value);
        else
            s.box->setValue(s.value);
        EXPECT_EQ(ui->sbCutoff->value(), s.cutoff);
        EXPECT_EQ(ui->hsCutoff->value(), s.cutoff);
        EXPECT_EQ(ui->sbThreshold->value(), s.threshold);
        EXPECT_EQ(ui->hsThreshold->value(), s.threshold);
    }
    ui->cbSketchTrace->setChecked(true);
    EXPECT_FALSE(ui->lblCutoff->isEnabled());
    EXPECT_FALSE(ui->sbCutoff->isEnabled());
    EXPECT_FALSE(ui->hsCutoff->isEnabled());
    ui->cbSketchTrace->setChecked(false);
    EXPECT_TRUE(ui->hsCutoff->isEnabled());
}

TEST_F(TraceDialogTest, ChangesInOneTurnTraceOnce)
{
    TraceImageDialog dialog;
    dialog.sourceBitmap = &bitmap;
    Settle(dialog, 1);
    EXPECT_EQ(dialog.Tracer().results.size(), 2u);
    Ui::TraceImageDialog* ui = dialog.Form();
    // A slider dragged through many values, and other controls, in one turn.
    for (int v = 100; v < 140; ++v)
        ui->hsThreshold->setValue(v);
    ui->sbTurdSize->setValue(5);
    ui->sbCurveOpt->setValue(0.4);
    ui->cbTraceTransparency->setChecked(true);
    Settle(dialog, 2);
    // A further trace would be a zero-time timer: a few turns of the event
    // loop run it, however slow the machine.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(dialog.TraceCount(), 2);
    EXPECT_EQ(dialog.Tracer().threshold, 139);
    EXPECT_EQ(dialog.Tracer().turdSize, 5);
}

TEST_F(TraceDialogTest, DragLimitsTheTraceAndAClickClearsIt)
{
    TraceImageDialog dialog;
    dialog.sourceBitmap = &bitmap;
    dialog.resize(800, 600);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Settle(dialog, 1);
    PreviewWidget* preview = dialog.Form()->pwPreview;
    // Widget positions of image pixels (the preview shows pixel space).
    auto at = [&](double x, double y) { return preview->ViewTransform().map(QPointF(x, y)).toPoint(); };
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, at(5, 5));
    for (const QPoint& p : {at(30, 30), at(50, 50)}) {
        QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &move);
    }
    EXPECT_TRUE(preview->dragRectShown);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, at(50, 50));
    Settle(dialog, 2);
    EXPECT_TRUE(dialog.CropActive());
    EXPECT_TRUE(dialog.Tracer().useCrop);
    ASSERT_EQ(dialog.Tracer().results.size(), 1u) << "only the first square lies in the rectangle";

    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, at(80, 60));
    Settle(dialog, 3);
    EXPECT_FALSE(dialog.CropActive());
    EXPECT_FALSE(dialog.Tracer().useCrop);
    EXPECT_EQ(dialog.Tracer().results.size(), 2u);
}

TEST_F(TraceDialogTest, PreviewDrawsEverythingAndThenStops)
{
    TraceImageDialog dialog;
    dialog.sourceBitmap = &bitmap;
    dialog.resize(800, 600);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Settle(dialog, 1);
    PreviewWidget* preview = dialog.Form()->pwPreview;
    EXPECT_GT(preview->TotalItems(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->IsDrawing(), 60000);
    EXPECT_EQ(preview->DrawnItems(), preview->TotalItems());

    // Nothing to draw: the timer does not run either.
    QList<Shape*> none;
    preview->SetShapes(&none, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview->IsDrawing());
    preview->SetShapes(&dialog.PreviewShapes(), false);
}

// While the dialog's trace runs it asks the desktop's compose table to wait
// (read at an idle moment, it would take the cores the trace needs); the
// wait lasts until the preview has painted the outlines, since the idle
// moment before that paint would hold them back. A dialog not shown paints
// nothing and lets the table be read when its trace is done.
TEST_F(TraceDialogTest, ComposeTableWaitsUntilThePreviewHasPaintedTheOutlines)
{
    // Every end of the wait, with what the preview had painted by then.
    struct Watch : QObject {
        TraceImageDialog* dialog = nullptr;
        int tracesAtLastPaint = -1;
        struct End {
            int traces;
            bool tracing;
            bool paintedSinceTrace;
        };
        std::vector<End> ends;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == dialog->Form()->pwPreview && event->type() == QEvent::Paint)
                tracesAtLastPaint = dialog->TraceCount();
            if (watched == dialog && event->type() == QEvent::DynamicPropertyChange
                && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == ComposeTable::WaitProperty
                && !dialog->property(ComposeTable::WaitProperty).toBool())
                ends.push_back({dialog->TraceCount(), dialog->Tracing(), tracesAtLastPaint == dialog->TraceCount()});
            return false;
        }
    };
    struct Case {
        const char* what;
        bool show;
        int turdSize; // 0: left as the form has it; else changed during the first trace
        int traces;
    };
    const Case cases[] = {
        {"shown", true, 0, 1},
        {"shown, a change during the first trace", true, 1000, 2},
        {"never shown", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceImageDialog dialog(nullptr, &bitmap);
        Watch watch;
        watch.dialog = &dialog;
        dialog.installEventFilter(&watch);
        dialog.Form()->pwPreview->installEventFilter(&watch);
        EXPECT_TRUE(dialog.property(ComposeTable::WaitProperty).toBool());
        if (c.turdSize > 0)
            dialog.Form()->sbTurdSize->setValue(c.turdSize);
        if (c.show) {
            dialog.resize(800, 600);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        }
        Settle(dialog, c.traces);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.property(ComposeTable::WaitProperty).toBool(), 60000);
        ASSERT_EQ(watch.ends.size(), 1u);
        EXPECT_EQ(watch.ends[0].traces, c.traces);
        EXPECT_FALSE(watch.ends[0].tracing);
        if (c.show) {
            EXPECT_TRUE(watch.ends[0].paintedSinceTrace) << "the wait ended before the preview painted the outlines";
            EXPECT_EQ(dialog.Form()->pwPreview->DrawnItems(), dialog.Form()->pwPreview->TotalItems());
        }
        dialog.removeEventFilter(&watch);
        dialog.Form()->pwPreview->removeEventFilter(&watch);
    }
}

TEST_F(TraceDialogTest, CancelAndAcceptHandOverTheShapes)
{
    {
        TraceImageDialog dialog;
        dialog.sourceBitmap = &bitmap;
        Settle(dialog, 1);
        dialog.reject();
        EXPECT_TRUE(dialog.outputShapes.isEmpty());
        // The dialog deletes the traced shapes with itself (the sanitizer
        // tree reports a leak otherwise).
    }
    TraceImageDialog dialog;
    dialog.sourceBitmap = &bitmap;
    Settle(dialog, 1);
    dialog.Form()->cbDeleteImageAfterTrace->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.outputShapes.size(), 2);
    EXPECT_TRUE(dialog.deleteImage);
    EXPECT_TRUE(state.preferences->DeleteAfterTrace);
    for (PathShape* p : dialog.Tracer().results)
        EXPECT_EQ(p, nullptr);
    qDeleteAll(dialog.outputShapes);

    TraceImageDialog again;
    EXPECT_TRUE(again.Form()->cbDeleteImageAfterTrace->isChecked());
}

// With its source given at construction the dialog traces on a thread of
// its own while it is built. Whenever the changes come, before the trace is
// done or after, the outlines shown and handed over are those of the
// settings shown, and a dialog closed during a trace waits for it.
TEST_F(TraceDialogTest, TraceStartedAtConstructionFollowsTheSettingsShown)
{
    struct Case {
        const char* what;
        int turdSize;    // 0: left as the form has it
        bool settle;     // the first trace shown before the change
        bool accept;     // accepted straight after the change, or settled
        size_t outlines; // shown or handed over at the end
    };
    // The squares enclose 900 and 2,000 pixels.
    const Case cases[] = {
        {"no change", 0, false, false, 2},
        {"no change, accepted at once", 0, false, true, 2},
        {"change during the first trace", 1000, false, false, 1},
        {"change during the first trace, accepted at once", 1000, false, true, 1},
        {"change after the first trace, accepted at once", 1000, true, true, 1},
        {"change after the first trace", 3000, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceImageDialog dialog(nullptr, &bitmap);
        EXPECT_EQ(dialog.sourceBitmap, &bitmap);
        if (c.settle) {
            Settle(dialog, 1);
            EXPECT_EQ(dialog.Tracer().results.size(), 2u);
        }
        if (c.turdSize > 0)
            dialog.Form()->sbTurdSize->setValue(c.turdSize);
        if (c.accept) {
            // Return on the shown dialog is its OK button.
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Return);
            EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
            EXPECT_EQ(size_t(dialog.outputShapes.size()), c.outlines);
            qDeleteAll(dialog.outputShapes);
        } else {
            const int traces = c.turdSize > 0 ? 2 : 1;
            Settle(dialog, traces);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Tracing(), 60000);
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            EXPECT_EQ(dialog.TraceCount(), traces);
            EXPECT_EQ(dialog.Tracer().results.size(), c.outlines);
            // The preview lists the picture and the outlines of the last trace.
            EXPECT_EQ(size_t(dialog.PreviewShapes().size()), c.outlines + 1);
        }
    }
    // Return in a spin box reports its unchanged value as a change and
    // presses OK: the outlines shown are handed over without a new trace.
    {
        TraceImageDialog dialog(nullptr, &bitmap);
        dialog.show();
        Settle(dialog, 1);
        QTest::keyClick(dialog.Form()->sbTurdSize, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        EXPECT_EQ(dialog.TraceCount(), 1);
        EXPECT_EQ(dialog.outputShapes.size(), 2);
        qDeleteAll(dialog.outputShapes);
    }
    // Closed before its first trace is done: the trace is waited for, and
    // what it would have shown goes with the dialog.
    for (int i = 0; i < 3; ++i) {
        TraceImageDialog dialog(nullptr, &bitmap);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        EXPECT_TRUE(dialog.outputShapes.isEmpty());
    }
    QCoreApplication::processEvents();
}

TEST_F(TraceDialogTest, AnEmptyPictureSaysSoAndF1OpensHelp)
{
    BitmapShape empty;
    TraceImageDialog dialog;
    dialog.sourceBitmap = &empty;
    Settle(dialog, 1);
    EXPECT_TRUE(dialog.Tracer().results.empty());
    EXPECT_FALSE(dialog.Form()->lblStatus->isHidden());
    EXPECT_FALSE(dialog.Form()->lblStatus->text().isEmpty());

    QUrl opened;
    const UrlOpener before = SetUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::keyClick(&dialog, Qt::Key_F1);
    SetUrlOpener(before);
    EXPECT_TRUE(opened.toString().contains(QStringLiteral("TraceImage")));
}

TEST_F(TraceDialogTest, TracedShapesLieOverTheBitmapInOneUndoStep)
{
    state.document = MakeOwned<Document>();
    state.undoList = MakeOwned<UndoList>();
    auto owned = std::make_unique<BitmapShape>();
    ASSERT_TRUE(owned->SetImage(TwoSquares(), false, false, false));
    owned->Translate(Point2(30, 40));
    BitmapShape* source = owned.get();
    state.document->AddShape(std::move(owned), true);
    const Rect2 placed = source->GetBounds();

    BitmapTracer tracer;
    tracer.turdSize = 2;
    tracer.SetSourceImage(source->sourceImage);
    ASSERT_TRUE(tracer.DoTrace());
    QList<Shape*> traced;
    for (PathShape*& p : tracer.results) {
        traced.append(p);
        p = nullptr;
    }
    GroupShape* group = AddTracedShapes(*source, traced, nullptr, true, *state.undoList);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(state.undoList->GetUndoName(), QStringLiteral("Trace Bitmap"));
    // The bitmap is gone; the group with the two outlines took its place.
    EXPECT_EQ(state.document->GetFirstShape(), group);
    EXPECT_EQ(group->Next(), nullptr);
    EXPECT_EQ(state.document->CountShapes(), 3);
    // The squares cover pixels 10 .. 110 of 120 across and 10 .. 70 of 80 down.
    const Rect2 b = group->GetBounds();
    EXPECT_NEAR(b.x, placed.x + placed.w * 10 / 120, 0.05);
    EXPECT_NEAR(b.w, placed.w * 100 / 120, 0.05);
    EXPECT_NEAR(b.h, placed.h * 60 / 80, 0.05);

    state.undoList->Undo();
    EXPECT_EQ(state.document->CountShapes(), 1);
    EXPECT_EQ(state.document->GetFirstShape(), source);
}

// For a person's look at the dialog under a virtual X server (not run by
// ctest): shows the dialog on the picture named by KX_LOOK_PICTURE until the
// file KX_LOOK_DONE appears (at most two minutes). Drive it with xdotool.
TEST_F(TraceDialogTest, DISABLED_ShowForALook)
{
    BitmapShape photo;
    ASSERT_TRUE(photo.SetImage(QImage(qEnvironmentVariable("KX_LOOK_PICTURE")), false, false, false));
    TraceImageDialog dialog;
    dialog.sourceBitmap = &photo;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString done = qEnvironmentVariable("KX_LOOK_DONE");
    for (int i = 0; i < 1200 && !QFile::exists(done); ++i)
        QTest::qWait(100);
}
