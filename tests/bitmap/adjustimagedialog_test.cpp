/*
 * Drives the image adjustment dialog and its bitmap view widget as a user would, then compares the
 * controls, the layer and the bitmap. The fixture owns the application state, a layer and a bitmap
 * pointing at that layer; each dialog is bound to a bitmap with InitControls, which may already
 * write to the layer. Edits go straight to those shared objects, and closing the dialog puts them
 * back. Rebuilding the processed picture is deferred to the event loop, so tests read the refresh
 * count first, make a change, and then wait for the count to rise.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "editing/adjustimagedialog.h"
#include "foundation/appstate.h"
#include "foundation/widgets/bitmapinteractionwidget.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "services/preferences.h"
#include "controller/protocol.h"
#include "ui_adjustimagedialog.h"

namespace {

// A machine that only answers whether it is a galvo.
class GalvoQuestionProtocol : public Protocol
{
public:
    explicit GalvoQuestionProtocol(bool isGalvo) : galvo(isGalvo) {}
    bool IsGalvo() override { return galvo; }
    void ConfigureConnection(Connection*) override {}
    bool Start() override { return false; }
    QString GetName() override { return QStringLiteral("Question"); }
    bool QueryPosition(float&, float&, float&, float&) override { return false; }
    bool JogX(float, float, float, bool) override { return false; }
    bool JogY(float, float, float, bool) override { return false; }
    bool JogZ(float, float, float, bool) override { return false; }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override { return false; }
    int StartJob(const QByteArray&, bool, bool) override { return 2; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }

private:
    bool galvo;
};

// A grey ramp with a dark square: every tone change shows in the output.
QImage Ramp(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    // Dividing by w - 1 makes the last column exactly 255, so w must be at least 2. With w = 80,
    // column 40 gets 40 * 255 / 79 = 129.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar(x * 255 / (w - 1));
    // For 80 x 60 the square covers columns 20 to 39 and rows 15 to 29, where the ramp runs from
    // 64 to 125, so grey 20 stands out on every side.
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 4; x < w / 2; ++x)
            image.scanLine(y)[x] = 20;
    return image;
}

// Flattens a layer into bytes so that two states compare with one equality test. The link path is
// appended on its own, so a lost or changed link shows up whether or not WriteXml writes it.
QByteArray LayerBytes(const CutSetting& layer)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartElement(QStringLiteral("CutSetting_Img"));
    layer.WriteXml(writer);
    writer.writeEndElement();
    return bytes + layer.LinkPath.toUtf8();
}

// The processed picture goes in beside the tone fields, so a bitmap whose numbers were put back
// but whose picture still has other tones counts as changed.
QByteArray BitmapBytes(BitmapShape& bitmap)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << bitmap.contrast << bitmap.brightness << bitmap.gamma << bitmap.enhanceAmount << bitmap.enhanceRadius
        << bitmap.enhanceDenoise << bitmap.GetProcessedImage();
    return bytes;
}

// The layer is declared before the bitmap and therefore outlives it, which keeps the bitmap's
// layer pointer valid to the end.
struct AdjustImageTest : ::testing::Test
{
    AppState state;
    QTemporaryDir settings;
    CutSetting layer;
    BitmapShape bitmap{20.0f, 15.0f}; // 40 x 30 mm
    AdjustImageTest()
    {
        state.preferences = MakeOwned<Preferences>();
        // The cache is static and would outlast the fixture, so the destructor clears it;
        // otherwise the next user would find the path of a temporary folder that is already
        // deleted.
        AppState::SettingsFolderCache = settings.path();
        layer.MakeImageStartValues();
        // At 0.5 mm the 40 x 30 mm bitmap comes out as 80 x 60 pixels, the size the refresh tests
        // expect.
        layer.GetSubLayer().interval = 0.5f;
        bitmap.SetImage(Ramp(80, 60), false, false, false);
        bitmap.layer = &layer;
    }
    ~AdjustImageTest() override { AppState::SettingsFolderCache.clear(); }

    // The caller must read the count before making its change, or a refresh that has already
    // finished could be missed. Waiting for nothing pending as well keeps the checks from running
    // between two rebuilds.
    static void WaitForRefresh(AdjustImageDialog& dialog, int before)
    {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.RefreshCount() > before && !dialog.RefreshPending(), 60000);
    }
};

} // namespace

TEST_F(AdjustImageTest, TypedToneValuesReachSliderAndBitmapAfterTheDelay)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    Ui::AdjustImageDialog* ui = dialog.Form();
    struct Case {
        QAbstractSpinBox* box;
        const char* typed;
        QAbstractSlider* slider;
        int sliderValue;
        int property;
        float propertyValue;
        double boxValue;
    };
    // Typed values past a range end at its limit: 100 becomes 70 and -85 becomes -70. The amount
    // slider moves in tens, so 1234 gives slider 123, and the box is then rewritten to 1230.
    const Case cases[] = {
        {ui->sbContrast, "100", ui->hsContrast, 70, 4, 70.0f, 70.0},
        {ui->sbBrightness, "-85", ui->hsBrightness, -70, 5, -70.0f, -70.0},
        {ui->sbGamma, "4", ui->hsGamma, 80, 3, 3.0f, 3.0},
        {ui->sbEnhanceAmount, "1234", ui->hsEnhanceAmount, 123, 7, 1230.0f, 1230.0},
        {ui->sbEnhanceRadius, "12", ui->hsEnhanceRadius, 12, 6, 12.0f, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Selecting everything lets the first key replace the old text instead of adding to it.
        c.box->selectAll();
        QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
        QTRY_COMPARE_WITH_TIMEOUT(c.slider->value(), c.sliderValue, 60000);
        float value = 0;
        // Property 6, the radius, is an integer and is read through the integer getter; the others
        // are floats.
        if (c.property == 6) {
            qint32 radius = 0;
            bitmap.GetIntProperty(6, radius);
            value = float(radius);
        } else {
            bitmap.GetFloatProperty(c.property, value);
        }
        EXPECT_FLOAT_EQ(value, c.propertyValue);
        // The array holds the boxes by their abstract base, which has no value(), so the number is
        // read through Qt's property system.
        const double shown = c.box->property("value").toDouble();
        EXPECT_DOUBLE_EQ(shown, c.boxValue);
    }
    EXPECT_EQ(ui->sbGamma->text(), QStringLiteral("3.000"));
}

TEST_F(AdjustImageTest, GalvoAddsModesAndWidensRanges)
{
    struct Case {
        bool galvo;
        int modes;
        double minInterval, maxInterval, maxDpi, maxCells;
    };
    // The DPI limit follows from the smallest interval: 25.4 / 0.02 = 1270, while 0.003 mm allows
    // a little over 8466. Not every limit grows for a galvo: its largest interval is 5 mm instead
    // of 10.
    for (const Case& c : {Case{false, 10, 0.02, 10.0, 1270.0, 200.0}, Case{true, 12, 0.003, 5.0, 8466.6, 500.0}}) {
        SCOPED_TRACE(c.galvo);
        GalvoQuestionProtocol protocol(c.galvo);
        AdjustImageDialog dialog;
        // The protocol has to be in place before InitControls, as the mode list and ranges are
        // checked straight after that call.
        dialog.protocol = &protocol;
        dialog.InitControls(&bitmap);
        Ui::AdjustImageDialog* ui = dialog.Form();
        EXPECT_EQ(ui->cbImgMode->count(), c.modes);
        if (c.galvo) {
            EXPECT_EQ(ui->cbImgMode->itemText(10), QStringLiteral("3D Sliced"));
            EXPECT_EQ(ui->cbImgMode->itemText(11), QStringLiteral("Dot Mode"));
        }
        EXPECT_DOUBLE_EQ(ui->sbImgInterval->minimum(), c.minInterval);
        EXPECT_DOUBLE_EQ(ui->sbImgInterval->maximum(), c.maxInterval);
        EXPECT_NEAR(ui->sbImgDPI->maximum(), c.maxDpi, 0.01);
        EXPECT_DOUBLE_EQ(ui->sbHalftoneCells->maximum(), c.maxCells);
        dialog.reject();
    }
}

TEST_F(AdjustImageTest, TheLargestDpiKeepsLayerAndIntervalBoxInStep)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    Ui::AdjustImageDialog* ui = dialog.Form();
    // 2540 DPI would mean 0.01 mm, below the smallest interval, so the box stops at 1270 and the
    // layer gets 25.4 / 1270 = 0.02 mm.
    ui->sbImgDPI->setValue(2540.0);
    EXPECT_DOUBLE_EQ(ui->sbImgDPI->value(), 1270.0);
    EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, 0.02f);
    EXPECT_EQ(ui->sbImgInterval->text(), QStringLiteral("0.020"));
    EXPECT_FLOAT_EQ(layer.dpi, 1270.0f);
    // The interval box drives the DPI the other way.
    ui->sbImgInterval->setValue(0.254);
    EXPECT_NEAR(layer.dpi, 100.0f, 1e-3);
    EXPECT_NEAR(ui->sbImgDPI->value(), 100.0, 1e-3);
}

TEST_F(AdjustImageTest, LayerAndBitmapAreAsBeforeAfterOkAndCancelAndOkHandsOutTheChoice)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        // Both snapshots are taken before InitControls, because that call can itself change the
        // layer by clamping its interval.
        const QByteArray layerBefore = LayerBytes(layer);
        const QByteArray bitmapBefore = BitmapBytes(bitmap);
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        Ui::AdjustImageDialog* ui = dialog.Form();
        ui->cbImgMode->setCurrentIndex(7);
        ui->cbNegative->setChecked(true);
        ui->sbHalftoneCells->setValue(80.0);
        ui->sbHalftoneAngle->setValue(45.0);
        ui->sbImgInterval->setValue(0.25);
        ui->hsContrast->setValue(30);
        ui->hsBrightness->setValue(-20);
        ui->hsGamma->setValue(60);
        ui->hsEnhanceRadius->setValue(4);
        ui->hsEnhanceAmount->setValue(25);
        // The edits are live on the real objects while the dialog runs.
        EXPECT_EQ(layer.ditherMode, 7);
        EXPECT_FLOAT_EQ(bitmap.contrast, 0.3f);
        if (accept)
            ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        else
            ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
        // The dialog still exists here, so the values must have been put back by the button's
        // handling and not by the destructor.
        EXPECT_EQ(LayerBytes(layer), layerBefore);
        EXPECT_EQ(BitmapBytes(bitmap), bitmapBefore);
        EXPECT_EQ(dialog.result(), accept ? QDialog::Accepted : QDialog::Rejected);
        // The chosen values stay readable after Cancel too, so a caller must look at result()
        // before using them. They are in the controls' units: contrast is 30 here but 0.3 in the
        // bitmap, and 0.25 mm reads as 25.4 / 0.25 = 101.6 DPI.
        EXPECT_EQ(dialog.mode, 7);
        EXPECT_TRUE(dialog.negative);
        EXPECT_FLOAT_EQ(dialog.interval, 0.25f);
        EXPECT_NEAR(dialog.dpi, 101.6f, 1e-3);
        EXPECT_FLOAT_EQ(dialog.cellsPerInch, 80.0f);
        EXPECT_FLOAT_EQ(dialog.halftoneAngle, 45.0f);
        EXPECT_FLOAT_EQ(dialog.contrast, 30.0f);
        EXPECT_FLOAT_EQ(dialog.brightness, -20.0f);
        EXPECT_FLOAT_EQ(dialog.gamma, 2.0f);
        EXPECT_EQ(dialog.enhanceRadius, 4);
        EXPECT_FLOAT_EQ(dialog.enhanceAmount, 250.0f);
        EXPECT_TRUE(dialog.linkPath.isEmpty());
    }
}

TEST_F(AdjustImageTest, ATargetTooLargeSaysSoAndALargerIntervalRecovers)
{
    // Declared before the dialog so that it outlives it, since the dialog works on this bitmap up
    // to its end.
    BitmapShape wide(400.0f, 10.0f); // 800 mm: 40000 columns at 0.02 mm
    wide.SetImage(Ramp(80, 60), false, false, false);
    wide.layer = &layer;
    layer.GetSubLayer().interval = 0.02f;
    AdjustImageDialog dialog;
    dialog.InitControls(&wide);
    int before = dialog.RefreshCount();
    dialog.DoFirstUpdate();
    WaitForRefresh(dialog, before);
    Ui::AdjustImageDialog* ui = dialog.Form();
    EXPECT_EQ(ui->lblOutputSize->text(), QStringLiteral("Out of memory. Try decreasing the line interval or image size."));
    EXPECT_TRUE(ui->bmMapProcessed->picture.isNull());
    // A refresh that fails for size is counted as well, so the count is read again; with the old
    // number the next wait could end before the new interval had been used.
    before = dialog.RefreshCount();
    ui->sbImgInterval->setValue(1.0);
    WaitForRefresh(dialog, before);
    EXPECT_EQ(ui->lblOutputSize->text(), QStringLiteral("800 x 20"));
    EXPECT_EQ(ui->bmMapProcessed->picture.width(), 800);
}

TEST_F(AdjustImageTest, ManyChangesInOneTurnRebuildOnceFromTheLastValue)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    dialog.DoFirstUpdate();
    const int before = dialog.RefreshCount();
    for (int v = 1; v <= 40; ++v)
        dialog.Form()->hsContrast->setValue(v);
    EXPECT_EQ(dialog.RefreshCount(), before); // nothing rebuilt synchronously
    WaitForRefresh(dialog, before);
    // Extra turns of the event loop give a surplus rebuild the chance to run, so the exact count
    // below would catch it.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(dialog.RefreshCount(), before + 1);
    EXPECT_FLOAT_EQ(bitmap.contrast, 0.4f);
    EXPECT_EQ(dialog.Form()->lblOutputSize->text(), QStringLiteral("80 x 60"));
}

TEST_F(AdjustImageTest, ABitmapWithoutPictureOpensWithOkDisabled)
{
    BitmapShape empty(10.0f, 10.0f);
    empty.layer = &layer;
    AdjustImageDialog dialog;
    dialog.InitControls(&empty);
    dialog.DoFirstUpdate();
    EXPECT_FALSE(dialog.Form()->buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(dialog.Form()->bmMapOriginal->picture.isNull());
    EXPECT_TRUE(dialog.Form()->bmMapProcessed->picture.isNull());
}

TEST_F(AdjustImageTest, ControlsClampTheLayerIntervalAndWriteItBack)
{
    struct Case {
        float interval, shown;
    };
    // Covers below, at, above and inside the range of 0.02 to 10 mm. An interval of 25 is shown
    // and stored as 10, making the DPI 2.54, yet reject brings back 25 although it lies outside
    // the range.
    for (const Case& c : {Case{0.001f, 0.02f}, Case{0.02f, 0.02f}, Case{25.0f, 10.0f}, Case{0.3f, 0.3f}}) {
        SCOPED_TRACE(c.interval);
        layer.GetSubLayer().interval = c.interval;
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        EXPECT_FLOAT_EQ(float(dialog.Form()->sbImgInterval->value()), c.shown);
        EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, c.shown);
        EXPECT_FLOAT_EQ(layer.dpi, 25.4f / c.shown);
        dialog.reject();
        EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, c.interval); // put back
    }
}

TEST_F(AdjustImageTest, TheTwoViewsFollowEachOther)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    dialog.resize(968, 674);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Read only once the window is exposed; the first update is expected to come after that,
    // without a call to DoFirstUpdate.
    const int before = dialog.RefreshCount();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.RefreshCount() > before, 60000); // the first update
    BitmapInteractionWidget* orig = dialog.Form()->bmMapOriginal;
    BitmapInteractionWidget* proc = dialog.Form()->bmMapProcessed;
    const float zoom0 = orig->zoom;
    auto wheel = [](QWidget* w, int delta) {
        // Ten pixels right of the middle, so a zoom about the pointer has to move the centre and
        // not just the scale.
        const QPointF at(w->width() / 2.0 + 10, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    // Two turns of 20 make one step of the wheel.
    wheel(orig, 20);
    EXPECT_FLOAT_EQ(orig->zoom, zoom0);
    wheel(orig, 20);
    EXPECT_GT(orig->zoom, zoom0);
    EXPECT_FLOAT_EQ(proc->zoom, orig->zoom);
    // Gives the centre as a fraction of the image rectangle, which can be compared between views
    // whose rectangles differ in size or origin.
    auto relative = [](const BitmapInteractionWidget* v) {
        return QPointF((v->centerX - v->imageRectX) / v->imageRectW, (v->centerY - v->imageRectY) / v->imageRectH);
    };
    EXPECT_NEAR(relative(proc).x(), relative(orig).x(), 1e-4);
    EXPECT_NEAR(relative(proc).y(), relative(orig).y(), 1e-4);
    // Dragging the processed view pans the source view to the same place.
    const QPoint start(proc->width() / 2, proc->height() / 2);
    QTest::mousePress(proc, Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand so that the move carries the held left button, which marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(proc, &move);
    QTest::mouseRelease(proc, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 20));
    EXPECT_NEAR(relative(orig).x(), relative(proc).x(), 1e-4);
    EXPECT_NEAR(relative(orig).y(), relative(proc).y(), 1e-4);
    dialog.reject();
}

TEST_F(AdjustImageTest, InvertDisplayShowsWhiteAsBlack)
{
    BitmapInteractionWidget view;
    QImage white(4, 4, QImage::Format_Grayscale8);
    white.fill(255);
    view.invert = true;
    view.SetImage(white);
    EXPECT_EQ(qGray(view.picture.toImage().pixel(1, 1)), 0);
    // The picture is set again after the switch, as the test relies on inversion only when an
    // image is handed over.
    view.invert = false;
    view.SetImage(white);
    EXPECT_EQ(qGray(view.picture.toImage().pixel(1, 1)), 255);
}

TEST_F(AdjustImageTest, AFixedExtentKeepsTheRelativeCentre)
{
    BitmapInteractionWidget view;
    view.SetImageExtent(100, 50, true);
    view.centerX = 25; // a quarter across, at mid height
    view.centerY = -25;
    // With false as the last argument the centre scales with the extent: 25 of 100 becomes 50 of
    // 200, and -25 of 50 becomes -50 of 100. Y runs downwards into negative values.
    view.SetImageExtent(200, 100, false);
    EXPECT_FLOAT_EQ(view.centerX, 50);
    EXPECT_FLOAT_EQ(view.centerY, -50);
    // A fixed extent is kept when the image changes.
    QImage image(10, 10, QImage::Format_Grayscale8);
    image.fill(0);
    // The image is only 10 pixels wide, so a width still at 200 shows that the extent did not
    // follow it.
    view.SetImageAndFitView(image);
    EXPECT_FLOAT_EQ(view.imageRectW, 200);
    EXPECT_FALSE(view.picture.isNull());
}

TEST_F(AdjustImageTest, ALinkedLayerIsLockedUntilUnlinkedAndCancelRelinksIt)
{
    // The library must exist before the entry is added and before the dialog resolves the link.
    state.cutLibrary = MakeOwned<CutLibrary>();
    CutSetting source;
    source.MakeImageStartValues();
    source.ditherMode = 2;
    // Mode and interval differ from the layer's own, so the checks can tell which of the two
    // settings is shown.
    source.GetSubLayer().interval = 0.2f;
    layer.LinkPath = state.cutLibrary->AddEntry("Felt", -1, "photo", QString(), source, false)->GetLinkPath();
    // Copied now because unlinking empties the layer's path, and the end of the test needs the old
    // one.
    const QString link = layer.LinkPath;
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    Ui::AdjustImageDialog* ui = dialog.Form();
    EXPECT_FALSE(ui->groupBox->isEnabled());
    EXPECT_TRUE(dialog.linked);
    EXPECT_EQ(ui->lblLinkPath->text(), QStringLiteral("Linked to: Felt > no thickness > photo"));
    EXPECT_EQ(ui->cbImgMode->currentIndex(), 2); // the library's setting is shown
    EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, 0.5f); // and the layer's own is left alone

    // A preset changes only the tones of a linked layer's bitmap.
    const int basic = ui->cmbPreset->findText(QStringLiteral("Basic"));
    ASSERT_GE(basic, 0);
    ui->cmbPreset->setCurrentIndex(basic);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the slot is
    // called directly.
    dialog.on_cmbPreset_activated(basic);
    EXPECT_FLOAT_EQ(bitmap.gamma, 0.7f);
    EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, 0.5f);

    ui->pbUnlink->click();
    EXPECT_TRUE(layer.LinkPath.isEmpty());
    EXPECT_TRUE(ui->groupBox->isEnabled());
    // The dialog is never shown, so isVisible() would be false in any case; isVisibleTo tells
    // whether the button itself was hidden.
    EXPECT_FALSE(ui->pbUnlink->isVisibleTo(&dialog));
    // Cancel undoes the unlinking and the preset's gamma together, while the link path handed out
    // by the dialog stays empty.
    dialog.reject();
    EXPECT_EQ(layer.LinkPath, link);
    EXPECT_FLOAT_EQ(bitmap.gamma, 1.0f);
    EXPECT_TRUE(dialog.linkPath.isEmpty());
}
