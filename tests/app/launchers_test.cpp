// The window's commands that open another area's dialog: what each hands
// over, when it refuses, and what it does with the answer. Dialogs are
// answered through the window's modal runner; the cursor for context help
// and the browser are stand-ins.
#include "app/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/firmwarepackage.h"
#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "controller/protocolmsgcallback.h"
#include "devicecore/deviceprofile.h"
#include "devices/devicesettingsdialog.h"
#include "devices/devicesettingsdialog_galvo.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/shapepropertyvalue.h"
#include "editing/adjustimagedialog.h"
#include "editing/traceimagedialog.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/editgenericnumberdialog.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/materialtestgalvo.h"
#include "gcode/protocol_tarnix2.h"
#include "gcode/protocol_tarnix3.h"
#include "platform/cursorposition.h"
#include "support/testtime.h"
#include "platform/desktopservices.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/helpdialog.h"
#include "services/preferences.h"
#include "services/projectlinks.h"
#include "support/recordingprotocol.h"
#include "ui_mainwindow.h"
#include "undo/undochangeshapeproperties.h"
#include "undo/undolist.h"

namespace {

// A machine that answers its ability queries from the table and records
// when it reloads its settings.
class LnchProtocol : public RecordingProtocol
{
public:
    // Records the name and loads nothing. The device settings tests look for this entry to see
    // that an accepted dialog was followed by a reload.
    void LoadSettings() override { calls << QStringLiteral("LoadSettings"); }
};

// Collects the texts a protocol reports. The firmware test reads an empty list as a sign that
// nothing was started.
class LnchMessages : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int) override { texts << text; }
    QStringList texts;
};

// Gives the tests a hidden window whose surroundings are under their control: message boxes are
// recorded and answered with boxAnswer, web addresses are recorded in opened, and modal dialogs go
// to the answer function. A test sets these up, starts a command by slot name or action, and
// compares what was recorded. SetUp installs the replacements and TearDown puts the former ones
// back.
class Launchers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Installed before the window is made, so a box shown during construction is recorded too.
        // An entry reads "title: text", the form the tests compare with.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return boxAnswer;
        });
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        w->SetModalDialogRunner([this](QDialog* dialog) {
            // Counts the dialog before it is answered, so one that meets no answer function is
            // counted too; it then ends as cancelled.
            ++dialogsRun;
            return answer ? answer(dialog) : int(QDialog::Rejected);
        });
        // The tests compare absolute undo counts, so the list has to start empty whatever making
        // the window left in it.
        state.undoList->Clear();
    }
    void TearDown() override
    {
        // The window goes first, while the responders that record into this fixture are still
        // installed.
        w.reset();
        CursorPosition::SetQuery({});
        SetUrlOpener(previousOpener);
        SetMessageBoxResponder(previousBox);
        // The tests that install a file responder keep the former one in previousFiles. In the
        // others it is still the default-made value.
        SetFileDialogResponder(previousFiles);
    }

    // Puts the machine into the state, which owns it from then on, and returns a borrowed pointer
    // of the concrete type so that the test can set its answers. The pointer must not be used once
    // another protocol has taken its place.
    template <class P>
    P* UseProtocol(std::unique_ptr<P> made)
    {
        P* p = made.release();
        state.protocol = Owned<Protocol>(p, [](Protocol* q) { delete q; });
        return p;
    }

    // A bitmap of `wPx` x `hPx` pixels shown `wMm` x `hMm` millimetres.
    BitmapShape* AddBitmap(int wPx, int hPx, float wMm, float hMm, const Matrix2x3& placement = Matrix2x3())
    {
        auto bitmap = std::make_unique<BitmapShape>();
        QImage image(wPx, hPx, QImage::Format_Grayscale8);
        image.fill(128);
        EXPECT_TRUE(bitmap->SetImage(image, false, false, true));
        bitmap->InitSizeFromImage(false);
        // Set after InitSizeFromImage so that the test's size wins. The fields hold halves: 100 mm
        // gives 50, and the bitmap's own corners lie at -50 and 50.
        bitmap->halfWidth = wMm / 2.0f;
        bitmap->halfHeight = hMm / 2.0f;
        bitmap->layer = GetCutSetting(0, true);
        bitmap->SetTransform(placement);
        // Taken before the move below, which leaves the unique_ptr empty. The document owns the
        // shape afterwards.
        BitmapShape* b = bitmap.get();
        state.document->AddShape(std::move(bitmap), true);
        return b;
    }

    // Writes the project into memory so that two states can be compared byte by byte. It covers
    // what the project XML holds; the undo list and the selection have to be checked separately.
    QByteArray DocumentBytes() const
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteProjectXml(&buffer));
        return bytes;
    }

    // Runs a trace whose dialog hands back one empty path.
    void RunTrace(BitmapShape* bitmap, bool deleteSource, bool accept = true)
    {
        // Captures by value because the function stays in the member after RunTrace has returned,
        // when its parameters are gone.
        answer = [=](QDialog* d) {
            auto* trace = qobject_cast<TraceImageDialog*>(d);
            EXPECT_TRUE(trace);
            // A failed EXPECT does not stop the function, so this check keeps the lines below from
            // using a null pointer.
            if (!trace)
                return int(QDialog::Rejected);
            EXPECT_EQ(trace->sourceBitmap, bitmap);
            EXPECT_TRUE(trace->windowFlags() & Qt::Window);
            // The auto save must be held while the dialog is open; the first trace test checks
            // that it runs again afterwards.
            EXPECT_FALSE(w->AutoSaveTimerRunning());
            // The outline is handed over even when the answer is a cancel, so the cancel test
            // shows that a finished trace is dropped too.
            trace->outputShapes << new PathShape;
            trace->deleteImage = deleteSource;
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        };
        w->SetSelection({bitmap});
        // The command works on the selection, so that is set first. Called by name in the window's
        // own thread, the slot has finished when invokeMethod returns.
        QMetaObject::invokeMethod(w.get(), "on_actionTrace_Image_triggered");
    }

    // Declared before the window and so destroyed after it.
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    std::function<int(QDialog*)> answer;
    int dialogsRun = 0;
    QStringList boxes;
    // The button number given back for a box. The firmware test sets 1, the No.
    int boxAnswer = 0;
    QStringList opened;
    MessageBoxResponder previousBox;
    UrlOpener previousOpener;
    FileDialogResponder previousFiles;
};

// The positions are products of float matrices, so they are compared within a thousandth of a
// millimetre. The text names the failing case.
void LnchExpectNear(const Point2& a, const Point2& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
}

} // namespace

// ---- Trace Image -------------------------------------------------------------

TEST_F(Launchers, TraceLaysPixelsOnTheBitmapAndUndoesInOneStep)
{
    BitmapShape* bitmap = AddBitmap(1000, 500, 100.0f, 50.0f);
    // The outlines go on the current layer, which is made on first use and
    // stays in the layer list.
    ASSERT_TRUE(GetCurrentCutSetting(false));
    // The window orders the layers in use when the layer list changes.
    SendLaserEvent(LaserEventId::LayerListChanged);
    // Taken after the layer exists and the layers are in order, because the undo below takes back
    // the trace and neither of those.
    const QByteArray before = DocumentBytes();
    RunTrace(bitmap, true);
    EXPECT_EQ(dialogsRun, 1);
    // The timer runs again after the dialog, unless the interval is zero or less, in which case no
    // timer is expected.
    EXPECT_TRUE(w->AutoSaveTimerRunning() || state.preferences->AutoSaveSeconds <= 0);

    auto* group = dynamic_cast<GroupShape*>(state.document->GetLastShape());
    ASSERT_TRUE(group);
    EXPECT_FALSE(state.document->ContainsShape(bitmap));
    EXPECT_EQ(group->ChildCount(), 1);
    EXPECT_EQ(group->FirstChild()->layer, GetCurrentCutSetting(false));
    // The bitmap is centred on the origin and 1000 pixels cover 100 mm, so a pixel is 0.1 mm:
    // pixel 0 lies at -50, pixel 1 at -50 + 0.1 = -49.9 and pixel 1000 at 50. In height, 500
    // pixels cover 50 mm, from -25 to 25.
    LnchExpectNear(group->transform.Map(Point2(0, 0)), Point2(-50, -25), "pixel (0, 0)");
    LnchExpectNear(group->transform.Map(Point2(1, 0)), Point2(-49.9f, -25), "one pixel right");
    LnchExpectNear(group->transform.Map(Point2(1000, 500)), Point2(50, 25), "far corner");
    EXPECT_EQ(w->GetSelectionList().Shapes(), QVector<Shape*>{group});
    // One step: the removal of the source, the group and the selection.
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);

    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);
    // Compared by pointer: undo brings back the same shape object, not a copy of it.
    EXPECT_TRUE(state.document->ContainsShape(bitmap));
}

TEST_F(Launchers, TraceFollowsRotatedMirroredAndStretchedBitmaps)
{
    Matrix2x3 rotated;
    // A quarter turn in radians, so the width of the bitmap runs along the other axis.
    rotated.Rotate(1.5707963f);
    rotated.Translate(Point2(30, 40));
    // With 1000 x 500 pixels on 100 x 50 mm both scales are 0.1 mm per pixel. With 400 x 500 they
    // are 0.25 and 0.1, so a transform that scaled after turning instead of before would miss the
    // corners. The mirrored rows have a negative determinant, which a plain rotation cannot
    // reproduce.
    const struct {
        const char* what;
        Matrix2x3 placement;
        int wPx, hPx;
    } cases[] = {
        {"rotated", rotated, 1000, 500},
        {"mirrored", Matrix2x3(1, 0, 0, -1, 5, 7), 1000, 500},
        {"rotated, pixels not square", rotated, 400, 500},
        {"mirrored and rotated", Matrix2x3(0, 1, 1, 0, -3, 2), 250, 1000},
    };
    for (const auto& c : cases) {
        BitmapShape* bitmap = AddBitmap(c.wPx, c.hPx, 100.0f, 50.0f, c.placement);
        // The source is kept, so the document grows by a bitmap and a group per case, and the last
        // shape is the group just made.
        RunTrace(bitmap, false);
        auto* group = dynamic_cast<GroupShape*>(state.document->GetLastShape());
        ASSERT_TRUE(group) << c.what;
        EXPECT_TRUE(state.document->ContainsShape(bitmap)) << c.what;
        // Every pixel corner lands on the matching corner of the bitmap.
        for (int cx : {0, 1})
            for (int cy : {0, 1})
                LnchExpectNear(group->transform.Map(Point2(float(cx * c.wPx), float(cy * c.hPx))),
                               c.placement.Map(Point2(cx ? 50.0f : -50.0f, cy ? 25.0f : -25.0f)), c.what);
    }
}

TEST_F(Launchers, TraceCancelledChangesNothing)
{
    BitmapShape* bitmap = AddBitmap(100, 50, 10.0f, 5.0f);
    const QByteArray before = DocumentBytes();
    // Deleting the source is asked for as well, so the unchanged bytes show that neither the
    // removal nor the group took place.
    RunTrace(bitmap, true, false);
    EXPECT_EQ(DocumentBytes(), before);
    // A cancel leaves no empty step behind either.
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

// The closed dialog (its windows and pictures) goes once the canvas has
// drawn what OK added, not before; cancelled, at once; and with no frame of
// the canvas to wait for (a hidden window), after its bound.
TEST_F(Launchers, TraceDialogGoesAfterTheCanvasHasDrawnTheOutlines)
{
    BitmapShape* bitmap = AddBitmap(100, 50, 10.0f, 5.0f);
    int frames = 0;
    QObject::connect(ui->ewEdit, &EditWindow::FramePainted, [&] { ++frames; });
    // Lists the trace dialogs that still exist as children of the window, closed ones included.
    auto dialogs = [this] { return w->findChildren<TraceImageDialog*>(); };

    RunTrace(bitmap, false, false);
    EXPECT_TRUE(dialogs().isEmpty()) << "cancelled";

    RunTrace(bitmap, false);
    // The command has returned and the dialog is closed, yet the object is still there.
    ASSERT_EQ(dialogs().size(), 1) << "hidden window";
    // A QPointer turns null when its object is destroyed, so the wait can watch the dialog without
    // keeping it alive.
    QPointer<TraceImageDialog> unseen = dialogs().first();
    EXPECT_TRUE(WaitUntil([&] { return unseen.isNull(); }, 5000)) << "hidden window";
    // The window was never shown up to here, so the dialog went without a frame being painted.
    EXPECT_EQ(frames, 0);

    // Whatever the window's first showing asks is not the trace's.
    answer = nullptr;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Waits for the window's own first frame, so that the count taken next starts from a canvas
    // that has already painted.
    ASSERT_TRUE(WaitUntil([&] { return frames > 0; }, 5000));
    const int framesBefore = frames;
    RunTrace(bitmap, false);
    ASSERT_EQ(dialogs().size(), 1) << "shown window";
    QPointer<TraceImageDialog> seen = dialogs().first();
    // Starts at -1, below any frame count, so a dialog that is not destroyed fails the last check.
    int framesWhenGone = -1;
    QObject::connect(seen.data(), &QObject::destroyed, [&] { framesWhenGone = frames; });
    EXPECT_EQ(frames, framesBefore) << "OK draws from the event loop";
    EXPECT_TRUE(WaitUntil([&] { return seen.isNull(); }, 5000)) << "shown window";
    // At least one frame was painted between OK and the end of the dialog.
    EXPECT_GT(framesWhenGone, framesBefore);
}

// ---- Adjust Image ------------------------------------------------------------

TEST_F(Launchers, AdjustRecordsEachChangedValueAndUndoesToTheSameBytes)
{
    BitmapShape* bitmap = AddBitmap(40, 30, 40.0f, 30.0f);
    w->SetSelection({bitmap});
    const QByteArray before = DocumentBytes();

    // Only Brightness: one record, shown under its own name.
    answer = [](QDialog* d) {
        auto* adjust = qobject_cast<AdjustImageDialog*>(d);
        EXPECT_TRUE(adjust);
        adjust->brightness = 0.25f;
        return int(QDialog::Accepted);
    };
    ui->actionAdjust_Image->trigger();
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    // A second bitmap, outside the document, used to ask an undo record of property 5 for its
    // name. The test thus follows the record's wording instead of repeating it.
    BitmapShape other;
    const QString ownName =
        UndoChangeShapeProperties(&other, 5, ShapePropertyValue::FromFloat(0.5f), false).GetName();
    EXPECT_EQ(state.undoList->GetUndoName(), ownName);
    EXPECT_NE(ownName, QStringLiteral("Adjust Image"));
    float shown = 0;
    // Property 5 reads back the brightness the dialog set, which ties the number to the name
    // compared above.
    EXPECT_TRUE(bitmap->GetFloatProperty(5, shown));
    EXPECT_FLOAT_EQ(shown, 0.25f);
    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);

    // A layer value and two tones: one "Adjust Image" step.
    const int modeBefore = bitmap->layer->ditherMode;
    answer = [modeBefore](QDialog* d) {
        auto* adjust = qobject_cast<AdjustImageDialog*>(d);
        // Picks a mode that differs from the present one: 0 becomes 1, and anything else becomes
        // 0. An equal value would leave nothing to record for the layer.
        adjust->mode = modeBefore == 0 ? 1 : 0;
        adjust->linkPath = QStringLiteral("Lib/Entry");
        adjust->gamma = 2.0f;
        adjust->enhanceRadius = 3;
        return int(QDialog::Accepted);
    };
    ui->actionAdjust_Image->trigger();
    // The undo above emptied the list, so one step here means that the mode and link of the layer
    // and the gamma and radius of the bitmap were grouped together.
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), QStringLiteral("Adjust Image"));
    EXPECT_NE(bitmap->layer->ditherMode, modeBefore);
    EXPECT_EQ(bitmap->layer->LinkPath, QStringLiteral("Lib/Entry"));
    EXPECT_EQ(bitmap->enhanceRadius, 3);
    state.undoList->Undo();
    EXPECT_EQ(bitmap->layer->ditherMode, modeBefore);
    EXPECT_EQ(DocumentBytes(), before);

    // Cancelled: nothing.
    answer = [](QDialog* d) {
        // The value is changed before the cancel, so the empty undo list shows that an edited
        // dialog is dropped as well.
        qobject_cast<AdjustImageDialog*>(d)->gamma = 3.0f;
        return int(QDialog::Rejected);
    };
    ui->actionAdjust_Image->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Launchers, AdjustOnAPassThroughLayerExplainsAndOpensNoDialog)
{
    BitmapShape* bitmap = AddBitmap(40, 30, 40.0f, 30.0f);
    bitmap->layer->passThrough = true;
    w->SetSelection({bitmap});
    ui->actionAdjust_Image->trigger();
    // The refusal comes before the dialog is opened; the box is the whole reaction.
    EXPECT_EQ(dialogsRun, 0);
    EXPECT_EQ(boxes, QStringList{"Pass-through enabled: The settings layer for this image has Pass-Through mode "
                                 "enabled\nPlease disable Pass-Through on the layer before adjusting the image."});
    bitmap->layer->passThrough = false;
}

// ---- context help -------------------------------------------------------------

TEST_F(Launchers, ContextHelpOpensThePageOfWhatTheCursorIsOver)
{
    // Wide and high enough for the toolbars and docks in the table to be on screen, which the loop
    // insists on.
    w->resize(1600, 1000);
    w->show();
    // There are two arrangement bars; the table needs a button from the one in view.
    QToolBar* arrange = ui->tbArrangement->isVisible() ? ui->tbArrangement : ui->tbArrangeLong;
    // The button a toolbar made for an action, or null when the bar does not hold the action. The
    // check at the head of the loop catches that.
    const auto button = [this](QToolBar* bar, QAction* action) { return bar->widgetForAction(action); };
    const struct {
        const char* what;
        QWidget* widget;
        int toolMode;
        const char* page;  // null: the quick help opens
    } cases[] = {
        {"canvas, line tool", ui->ewEdit, 2, "UI/CreationTools.html#draw-lines-tool"},
        {"canvas, node edit", ui->ewEdit, 11, "Tools/EditNodes.html"},
        {"canvas, select tool", ui->ewEdit, 1, nullptr},
        {"rectangle button", button(ui->tbTools, ui->actionRectangle), 1, "UI/CreationTools.html#rectangle-tool"},
        {"offset button", button(ui->tbBoolTools, ui->actionOffset), 1, "ModifierTools.html#offset"},
        {"cuts dock", ui->dwCuts, 1, "UI/CutsAndLayers.html"},
        {"laser dock", ui->dwLaser, 1, "UI/LaserWindow.html"},
        {"group button", button(arrange, ui->actionGroup), 1, "UI/ArrangementToolbar.html#group-and-ungroup"},
        {"preview button", button(ui->tbMain, ui->actionPreview), 1, "UI/Preview.html"},
    };
    QList<int> helpPages;
    answer = [&](QDialog* dialog) {
        if (auto* help = qobject_cast<HelpDialog*>(dialog))
            helpPages << help->CurrentPage();
        return int(QDialog::Rejected);
    };
    for (const auto& c : cases) {
        // A hidden widget has no place on the screen for the cursor to be over, so the test stops
        // here instead of reporting a wrong page.
        ASSERT_TRUE(c.widget && c.widget->isVisible()) << c.what;
        opened.clear();
        helpPages.clear();
        // Over the canvas the tool decides: modes 2 and 11 have pages of their own, and mode 1
        // leads to the quick help. The rows for buttons and docks use mode 1.
        w->SetToolMode(c.toolMode);
        const QPoint centre = c.widget->mapToGlobal(c.widget->rect().center());
        // Holds the point by value, since the query stays installed after the loop until TearDown
        // clears it.
        CursorPosition::SetQuery([centre] { return centre; });
        QMetaObject::invokeMethod(w.get(), "help_action_triggered");
        if (c.page) {
            // The expected address is built from the same site setting the program uses, so the
            // table needs just the page part.
            EXPECT_EQ(opened, QStringList{DocumentationPage(ProjectLinks::DocumentationSite(), c.page).toString()})
                << c.what;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.what;
            EXPECT_EQ(helpPages, QList<int>{int(HelpDialog::HotkeysPage)}) << c.what;
        }
    }
    w->SetToolMode(1);
}

// ---- device settings ------------------------------------------------------------

TEST_F(Launchers, DeviceSettingsRefusesWithoutADeviceAndAppliesAnAcceptedGalvoDialog)
{
    // The menu command and F3, the device settings key, alike.
    QMetaObject::invokeMethod(w.get(), "on_actionDevice_Settings_triggered");
    QMetaObject::invokeMethod(w.get(), "f3_action_triggered");
    EXPECT_EQ(boxes,
              QStringList({"No device selected: You cannot change device settings without a device selected",
                           "No device selected: You cannot change device settings without a device selected"}));
    EXPECT_EQ(dialogsRun, 0);
    boxes.clear();

    auto* protocol = UseProtocol(std::make_unique<LnchProtocol>());
    // This answer makes the command open the galvo dialog, which the answer function checks by
    // type.
    protocol->answers["IsGalvo"] = true;
    DeviceProfile profile;
    profile.Width = 110;
    profile.Height = 120;
    profile.MirrorX = true;
    protocol->SetDeviceProfile(&profile);
    // The state borrows a local profile, so the pointer is cleared at the end of the test, before
    // the profile goes.
    state.deviceProfile = &profile;
    // Without keys the frequency box takes 20 to 80. Limits given the wrong way round are swapped:
    // 90 and 40 become 40 to 90.
    const struct {
        const char* what;
        QJsonObject keys;
        double min, max;
    } cases[] = {
        {"no frequency keys", {}, 20, 80},
        {"own range", {{"Laser_MinFreq", 30}, {"Laser_MaxFreq", 60}}, 30, 60},
        {"minimum above maximum", {{"Laser_MinFreq", 90}, {"Laser_MaxFreq", 40}}, 40, 90},
    };
    for (const auto& c : cases) {
        // Replaces the whole settings object, so no key of the previous case remains.
        profile.Settings = c.keys;
        // Cleared per case; otherwise a reload recorded earlier would satisfy the check below.
        protocol->calls.clear();
        answer = [&](QDialog* d) {
            EXPECT_TRUE(qobject_cast<DeviceSettingsDialog_Galvo*>(d)) << c.what;
            return int(QDialog::Accepted);
        };
        QMetaObject::invokeMethod(w.get(), "on_actionDevice_Settings_triggered");
        EXPECT_EQ(ui->sbFrequency->minimum(), c.min) << c.what;
        EXPECT_EQ(ui->sbFrequency->maximum(), c.max) << c.what;
        EXPECT_TRUE(protocol->calls.contains("LoadSettings")) << c.what;
    }
    // Accepting also carries the profile's bed size and mirror flags over into the work area and
    // the preferences.
    EXPECT_FLOAT_EQ(state.workArea.width, 110.0f);
    EXPECT_TRUE(state.preferences->MirrorX);
    EXPECT_FALSE(state.preferences->MirrorY);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    state.deviceProfile = nullptr;
}

TEST_F(Launchers, GantryDeviceSettingsShowMaterialHeightOnlyWhereZMovesToIt)
{
    auto* protocol = UseProtocol(std::make_unique<LnchProtocol>());
    protocol->answers["SupportsZAxis"] = true;
    protocol->answers["SupportsMaterialHeight"] = true;
    DeviceProfile profile;
    profile.Width = 300;
    profile.Height = 200;
    protocol->SetDeviceProfile(&profile);
    state.deviceProfile = &profile;
    // The height is shown when Z is enabled, unless relative Z is set and the protocol honours it.
    // The third row has both and hides the box; the fourth has the setting alone and keeps it.
    const struct {
        const char* what;
        bool enableZ, relativeOnly, protocolRelative;
        bool shown;
    } cases[] = {
        {"Z off", false, false, false, false},
        {"Z on", true, false, false, true},
        {"relative Z on a protocol that honours it", true, true, true, false},
        {"relative Z on a protocol that ignores it", true, true, false, true},
    };
    for (const auto& c : cases) {
        profile.Settings = QJsonObject{{"EnableZ", c.enableZ}, {"RelativeZOnly", c.relativeOnly}};
        protocol->answers["UsesRelativeZOnly"] = c.protocolRelative;
        protocol->calls.clear();
        answer = [&](QDialog* d) {
            EXPECT_TRUE(qobject_cast<DeviceSettingsDialog*>(d)) << c.what;
            return int(QDialog::Accepted);
        };
        QMetaObject::invokeMethod(w.get(), "on_actionDevice_Settings_triggered");
        // The window is not shown in this test, so isVisible() would be false for every field.
        // isHidden() tells whether the field itself was hidden.
        EXPECT_EQ(!ui->sbMaterialHeight->isHidden(), c.shown) << c.what;
        EXPECT_EQ(!ui->lblMaterialHeight->isHidden(), c.shown) << c.what;
        EXPECT_TRUE(protocol->calls.contains("LoadSettings")) << c.what;
    }
    EXPECT_FLOAT_EQ(state.workArea.width, 300.0f);
    state.deviceProfile = nullptr;
}

// ---- Tarnix calibration value and firmware --------------------------------------

TEST_F(Launchers, CalibrationValueOnlyForTheTarnixCardModels)
{
    // The command must do nothing for a machine of another name, so no dialog is counted.
    auto* other = UseProtocol(std::make_unique<LnchProtocol>());
    other->name = QStringLiteral("GRBL");
    QMetaObject::invokeMethod(w.get(), "on_actionEdit_Calibration_Value_triggered");
    EXPECT_EQ(dialogsRun, 0);

    // Takes the common base class, so the same checks run for both card models.
    const auto check = [&](Protocol_TarnixCard* tarnix, const char* what) {
        DeviceProfile profile;
        profile.Settings = QJsonObject{{"CalibrationZOffset", 2.5}};
        tarnix->SetDeviceProfile(&profile);
        // The count runs on through the whole test, so the dialog is counted against its value
        // before the command.
        const int before = dialogsRun;
        answer = [what](QDialog* d) {
            auto* edit = qobject_cast<EditGenericNumberDialog*>(d);
            EXPECT_TRUE(edit) << what;
            if (!edit)
                return int(QDialog::Rejected);
            EXPECT_EQ(edit->windowTitle(), QStringLiteral("Tarnix2 Calibration value")) << what;
            EXPECT_EQ(edit->NumberLabel()->text(), QStringLiteral("Calibration Z Offset")) << what;
            EXPECT_EQ(edit->Value()->minimum(), -10.0) << what;
            EXPECT_EQ(edit->Value()->maximum(), 15.0) << what;
            // Lies within the limits of -10 to 15 and differs from the stored 2.5, so the value
            // read back must come from the dialog.
            edit->Value()->setValue(-4.5);
            return int(QDialog::Accepted);
        };
        QMetaObject::invokeMethod(w.get(), "on_actionEdit_Calibration_Value_triggered");
        EXPECT_EQ(dialogsRun, before + 1) << what;
        float stored = 0;
        EXPECT_TRUE(profile.GetFloat(QStringLiteral("CalibrationZOffset"), stored)) << what;
        EXPECT_FLOAT_EQ(stored, -4.5f) << what;
        // The profile is local to this function, so the protocol has to let go of it before it
        // returns.
        tarnix->SetDeviceProfile(nullptr);
    };
    check(UseProtocol(std::make_unique<Protocol_Tarnix2>()), "Tarnix 2 / Core");
    check(UseProtocol(std::make_unique<Protocol_Tarnix3>()), "Tarnix Pro");
}

TEST_F(Launchers, FirmwareUploadRefusesBadFilesAndAsksBeforeSendingSideFiles)
{
    QTemporaryDir folder;
    const QString image = folder.filePath("fw.bin");
    // ASSERT_TRUE needs a function returning void, and its failure leaves just this function. The
    // file is closed at the end of it, so the bytes are on disk for the next step.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(image, "IMAGE");
    write(folder.filePath("config"), "config text");

    // The reader: the side files of the image's folder, a missing one empty.
    FirmwarePackage package;
    // The flag asks for the side files. With it, the config beside the image is read and listed;
    // without it, the same folder gives an empty config and an empty list.
    ASSERT_TRUE(package.Read(image, true, nullptr));
    EXPECT_EQ(package.image, QByteArray("IMAGE"));
    EXPECT_EQ(package.config, QByteArray("config text"));
    // No boot file was written, and the read still succeeds. The missing file is not listed among
    // the side files either.
    EXPECT_TRUE(package.bootFile.isEmpty());
    EXPECT_EQ(package.sideFiles, QStringList{folder.filePath("config")});
    ASSERT_TRUE(package.Read(image, false, nullptr));
    EXPECT_TRUE(package.sideFiles.isEmpty() && package.config.isEmpty());

    LnchMessages messages;
    auto* tarnix = UseProtocol(std::make_unique<Protocol_Tarnix2>());
    tarnix->SetMsgCallback(&messages);
    QString chosen;
    QStringList filters;
    QString caption;
    // Keeps the former responder for TearDown. An empty list stands for a cancelled file dialog,
    // which is how chosen starts out.
    previousFiles = SetFileDialogResponder([&](const FileDialogRequest& request, int&) {
        filters = request.filters;
        caption = request.caption;
        return chosen.isEmpty() ? QStringList() : QStringList{chosen};
    });

    // Nothing chosen: nothing.
    QMetaObject::invokeMethod(w.get(), "on_actionUpload_new_Firmware_triggered");
    EXPECT_EQ(caption, QStringLiteral("Select a firmware file"));
    EXPECT_EQ(filters, QStringList{"Firmware files (*.bin)"});
    EXPECT_TRUE(boxes.isEmpty());

    // Missing, then larger than any image the controllers take.
    const QString big = folder.filePath("big.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the limit, made by resizing so that the test need not write the content.
        ASSERT_TRUE(f.resize(FirmwarePackage::kMaxFileBytes + 1));
    }
    // A file that is missing and one that is too large are refused with the same message, naming
    // the path.
    for (const QString& path : {folder.filePath("missing.bin"), big}) {
        boxes.clear();
        chosen = path;
        QMetaObject::invokeMethod(w.get(), "on_actionUpload_new_Firmware_triggered");
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Open failed: There was an error opening '%1'").arg(path)});
    }

    // The configuration beside the image is named and the No sends nothing.
    boxes.clear();
    chosen = image;
    boxAnswer = 1;  // No
    QMetaObject::invokeMethod(w.get(), "on_actionUpload_new_Firmware_triggered");
    ASSERT_EQ(boxes.size(), 1);
    // The box shows the path with the separators of the platform, so the expected path is
    // converted as well.
    EXPECT_TRUE(boxes.first().contains(QDir::toNativeSeparators(folder.filePath("config"))));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    // The collector is local to the test and the protocol lives on in the state, so the link is
    // cut first.
    tarnix->SetMsgCallback(nullptr);
}

TEST_F(Launchers, TarnixToolsDoNothingOnOtherMachines)
{
    int fileDialogs = 0;
    previousFiles = SetFileDialogResponder([&](const FileDialogRequest&, int&) {
        ++fileDialogs;
        return QStringList();
    });
    const char* const tools[] = {"on_actionEdit_Calibration_Value_triggered", "on_actionUpload_new_Firmware_triggered",
                                 "on_actionCalibrate_Your_Tarnix2_triggered", "on_actionTest_Fire_Tarnix_triggered"};
    // A name beginning with "Tarnix" is not enough: "Tarnix 1A4" is refused like the gantry and
    // the galvo machine.
    const struct {
        const char* what;
        const char* name;  // null: no device
        bool galvo;
    } machines[] = {{"no device", nullptr, false}, {"gantry", "GRBL", false}, {"galvo", "JCZ Fiber", true},
                    {"older Tarnix", "Tarnix 1A4", false}};
    for (const auto& m : machines) {
        if (m.name) {
            auto* p = UseProtocol(std::make_unique<LnchProtocol>());
            p->name = QLatin1String(m.name);
            p->answers["IsGalvo"] = m.galvo;
        } else {
            // Empties the state's protocol for the case without a device.
            state.protocol = NoOwned<Protocol>();
        }
        for (const char* tool : tools)
            QMetaObject::invokeMethod(w.get(), tool);
        // The counts are not reset between machines, so a dialog opened for one also fails the
        // cases after it; the first failure names the machine.
        EXPECT_EQ(dialogsRun, 0) << m.what;
        EXPECT_EQ(fileDialogs, 0) << m.what;
        EXPECT_TRUE(boxes.isEmpty()) << m.what;
    }
}

// ---- help, support data, bundles and test dialogs --------------------------------

TEST_F(Launchers, SupportDataCopiesUnlessCtrlAndShiftOpenTheViewer)
{
    const struct {
        const char* what;
        Qt::KeyboardModifiers held;
        bool viewer;
    } cases[] = {
        {"no keys", Qt::NoModifier, false},
        {"Ctrl alone", Qt::ControlModifier, false},
        {"Shift alone", Qt::ShiftModifier, false},
        {"Ctrl and Shift", Qt::ControlModifier | Qt::ShiftModifier, true},
    };
    for (const auto& c : cases) {
        // Emptied per case, so text copied in an earlier round cannot pass for a fresh copy.
        QGuiApplication::clipboard()->clear();
        boxes.clear();
        QStringList run;
        answer = [&](QDialog* d) {
            run << d->metaObject()->className();
            return int(QDialog::Accepted);
        };
        // Reports the keys of the present case as held. It refers to the loop's own case, so it is
        // removed right after the command.
        InputModifiers::SetQuery([&] { return c.held; });
        QMetaObject::invokeMethod(w.get(), "on_actionGenerate_Support_Data_triggered");
        InputModifiers::SetQuery({});
        if (c.viewer) {
            // The viewer is recognised by its class name, and it takes the place of the copy
            // message.
            EXPECT_EQ(run, QStringList{"HelpData"}) << c.what;
            EXPECT_TRUE(boxes.isEmpty()) << c.what;
        } else {
            EXPECT_TRUE(run.isEmpty()) << c.what;
            EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty()) << c.what;
            EXPECT_EQ(boxes, QStringList{"Support Data: Support Data has been copied to the clipboard. Please paste "
                                         "into support ticket."})
                << c.what;
        }
    }
}

TEST_F(Launchers, ImportBundleAsksForABundleAndACancelDoesNothing)
{
    FileDialogRequest asked;
    previousFiles = SetFileDialogResponder([&](const FileDialogRequest& request, int&) {
        // Keeps a copy of the request for the checks after the command, and the empty answer
        // cancels it.
        asked = request;
        return QStringList();
    });
    QMetaObject::invokeMethod(w.get(), "on_actionImport_Bundle_triggered");
    EXPECT_EQ(asked.caption, QStringLiteral("Import Bundle"));
    EXPECT_EQ(asked.filters, QStringList{"Kestrelux Bundle (*.kxzip *.kxvendor)"});
    EXPECT_EQ(asked.mode, int(FileDialogOpenOne));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dialogsRun, 0);
}

TEST_F(Launchers, AboutOpensTheHelpOnItsThirdPage)
{
    QStringList seen;
    answer = [&](QDialog* dialog) {
        auto* help = qobject_cast<HelpDialog*>(dialog);
        // Pages count from 0, so the third page is reported as 2. A dialog of another type gives
        // -1.
        seen << dialog->windowTitle() + QStringLiteral(" page %1").arg(help ? help->CurrentPage() : -1);
        // The help belongs to the window, not to the desktop.
        EXPECT_EQ(dialog->parentWidget(), w.get());
        return int(QDialog::Rejected);
    };
    QMetaObject::invokeMethod(w.get(), "on_actionAbout_Kestrelux_triggered");
    QMetaObject::invokeMethod(w.get(), "on_actionHelp_and_Notes_triggered");
    // Modal both times: About on the third page, Help and Notes (not at a
    // first start) on the hotkeys.
    EXPECT_EQ(seen, QStringList({"Help and Notes page 2", "Help and Notes page 0"}));
}

TEST_F(Launchers, TestDialogsHoldTheAutoSaveAndTheGalvoTestIsNeverLinked)
{
    DeviceProfile profile;
    state.deviceProfile = &profile;
    // A positive interval, so that the timer can be expected to run again after the dialog.
    state.preferences->AutoSaveSeconds = 60;
    // Starts as true, so the check fails if the dialog is not run and the value stays unset.
    bool runningInside = true;
    answer = [&](QDialog*) {
        runningInside = w->AutoSaveTimerRunning();
        return int(QDialog::Rejected);
    };
    QMetaObject::invokeMethod(w.get(), "on_actionInterval_Test_triggered");
    EXPECT_EQ(dialogsRun, 1);
    EXPECT_FALSE(runningInside);
    EXPECT_TRUE(w->AutoSaveTimerRunning());

    // Links layer 0 to a library entry, so that an empty link in the test's working copy means
    // something.
    GetCutSetting(0, false)->LinkPath = QStringLiteral("Library/Plywood");
    // Drops copies from an earlier run, so those seen in the dialog were made by this command.
    MaterialTestGalvo::ClearCopies();
    answer = [&](QDialog*) {
        const MaterialTestGalvo::WorkingCopies& copies = MaterialTestGalvo::Copies();
        // The copies are looked at while the dialog is open. A failed EXPECT goes on, so the
        // pointers are tested again before they are used.
        EXPECT_TRUE(copies.vector && copies.image && copies.fill);
        if (copies.vector && copies.fill) {
            EXPECT_TRUE(copies.vector->LinkPath.isEmpty());
            EXPECT_EQ(copies.fill->GetSubLayer().type, CutType::Line);
        }
        return int(QDialog::Rejected);
    };
    QMetaObject::invokeMethod(w.get(), "on_actionMaterial_Test_Galvo_triggered");
    EXPECT_EQ(dialogsRun, 2);
    // The profile is local, and the window is still alive until TearDown, so the state must not
    // keep pointing at it.
    state.deviceProfile = nullptr;
}
