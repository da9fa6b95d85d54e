/*
 * Lets the user tune how a bitmap is processed, with the original and the processed picture side
 * by side. InitControls keeps the starting values; the control slots then write straight into the
 * layer and the bitmap and call Refresh, which gathers changes into one new processed preview. The
 * sliders apply the tone values, and the boxes beside them reach the bitmap by moving their
 * slider, after a 200 ms pause. When the dialog finishes, the document gets its starting values
 * back and the members take the chosen ones.
 */
#include "editing/adjustimagedialog.h"

#include "controller/protocol.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cutlibrarylookup.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "planning/bitmapscanimage.h"
#include "planning/imagescanner.h"
#include "platform/inputmodifiers.h"
#include "ui_adjustimagedialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>

#include <cmath>
#include <stdexcept>

namespace {

// Bitmap properties of the shape property interface.
enum { GammaProperty = 3, ContrastProperty = 4, BrightnessProperty = 5, RadiusProperty = 6, AmountProperty = 7 };

// Image modes offered only for a galvo: their combo texts.
constexpr int CommonModeCount = 10;
constexpr float NormalMinInterval = 0.02f;
constexpr float GalvoMinInterval = 0.003f;

PreferenceValues* AdjustPrefs()
{
    AppState* app = AppState::Current();
    return app && app->preferences ? app->preferences.Values() : nullptr;
}

const CutLibraryLookup* AdjustLibrary()
{
    AppState* app = AppState::Current();
    return app ? app->cutLibrary.get() : nullptr;
}

float GetFloat(BitmapShape* b, int id)
{
    float v = 0;
    b->GetFloatProperty(id, v);
    return v;
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, where a plain cast would drop the fraction.
int RoundHalfAway(float v)
{
    return int(std::lround(double(v)));
}

} // namespace

AdjustImageDialog::AdjustImageDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::AdjustImageDialog>())
{
    // setupUi also connects the slots whose names start with on_ to the widgets they name, so
    // renaming a widget or such a slot breaks the connection without a compile error.
    form->setupUi(this);
    setWindowFlags(Qt::Window);
    // With interval 0 and single shot the timer fires once when control returns to the event loop,
    // so several changes made in one go cost one preview.
    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(0);
    connect(&refreshTimer, &QTimer::timeout, this, &AdjustImageDialog::RefreshNow);
    UpdatePresetList();
    linkEnabledWidgets << form->groupBox;
}

AdjustImageDialog::~AdjustImageDialog()
{
    for (int& id : timers)
        if (id) {
            killTimer(id);
            id = 0;
        }
}

bool AdjustImageDialog::IsGalvo() const
{
    return protocol && protocol->IsGalvo();
}

// Two straight pieces that meet at 40, gamma 1: below it a step is 0.025, above it 0.05. So 20
// gives 0.5 and 60 gives 2.
float AdjustImageDialog::SliderToGamma(int p)
{
    if (p < 40)
        return float(p) / 40.0f;
    if (p == 40)
        return 1.0f;
    return float(p - 40) / 20.0f + 1.0f;
}

// Inverse of SliderToGamma, with the fraction dropped: 2 becomes 80, then (80 - 40) * 0.5 + 40 =
// 60. A gamma between two steps lands on the lower one.
int AdjustImageDialog::GammaToSlider(float g)
{
    const float t = g * 40.0f;
    const float p = t <= 40.0f ? t : (t - 40.0f) * 0.5f + 40.0f;
    return int(p);
}

void AdjustImageDialog::InitControls(BitmapShape* shape)
{
    bitmap = shape;
    layer = shape ? shape->layer : nullptr;
    // Without a bitmap or a layer the controls stay unfilled; the slots that write values test
    // these pointers themselves and do nothing.
    if (!bitmap || !layer) {
        form->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
        return;
    }
    // These copies must be taken before UpdateControls below, which may already clamp the layer's
    // interval.
    interval = layer->GetSubLayer().interval;
    dpi = layer->dpi;
    halftoneAngle = layer->halftoneAngle;
    cellsPerInch = layer->cellsPerInch;
    mode = layer->ditherMode;
    negative = layer->negative;
    linkPath = layer->LinkPath;

    // A layer whose link resolves shows the library's values, so the controls in
    // linkEnabledWidgets are switched off until the link is removed.
    UpdateLinkDisplay(!layer->ResolveLink(AdjustLibrary()));

    const float minInterval = IsGalvo() ? GalvoMinInterval : NormalMinInterval;
    if (IsGalvo()) {
        // The entry's index is the dither mode, so the extra two must land on 10 and 11. Testing
        // the count keeps a second call from adding them again: with 12 entries neither test
        // holds.
        if (form->cbImgMode->count() == CommonModeCount)
            form->cbImgMode->addItem(tr("3D Sliced", "image sliced into planes"));
        if (form->cbImgMode->count() == CommonModeCount + 1)
            form->cbImgMode->addItem(tr("Dot Mode", "per-pixel dot firing"));
        form->sbImgInterval->setRange(GalvoMinInterval, 5.0);
        form->sbHalftoneCells->setRange(10.0, 500.0);
    }
    // Past 25.4 / the smallest interval the interval box could not show the
    // interval the DPI asks for, and layer and dialog would disagree.
    // Rounded down to the box's one decimal, so that the largest DPI still
    // gives an interval the interval box can show.
    form->sbImgDPI->setRange(5.0, std::floor(25.4 / double(minInterval) * 10.0 + 1e-6) / 10.0);

    contrast = GetFloat(bitmap, ContrastProperty);
    brightness = GetFloat(bitmap, BrightnessProperty);
    gamma = GetFloat(bitmap, GammaProperty);
    qint32 radius = 0;
    bitmap->GetIntProperty(RadiusProperty, radius);
    enhanceRadius = radius;
    enhanceAmount = GetFloat(bitmap, AmountProperty);

    UpdateControls();

    const PreferenceValues* prefs = AdjustPrefs();
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    form->bmMapProcessed->halfSize = true;
    for (BitmapInteractionWidget* view : {form->bmMapOriginal, form->bmMapProcessed}) {
        view->xSign = mirrorX ? -1.0f : 1.0f;
        view->ySign = mirrorY ? -1.0f : 1.0f;
    }
    // Each view follows the other. UniqueConnection keeps one connection of each kind when
    // InitControls runs again.
    connect(form->bmMapOriginal, &BitmapInteractionWidget::viewCenterChanged, this,
            &AdjustImageDialog::orig_viewCenterChanged, Qt::UniqueConnection);
    connect(form->bmMapOriginal, &BitmapInteractionWidget::viewScaleChanged, this,
            &AdjustImageDialog::orig_viewScaleChanged, Qt::UniqueConnection);
    connect(form->bmMapOriginal, &BitmapInteractionWidget::viewCenterAndScaleChanged, this,
            &AdjustImageDialog::orig_viewCenterAndScaleChanged, Qt::UniqueConnection);
    connect(form->bmMapProcessed, &BitmapInteractionWidget::viewCenterChanged, this,
            &AdjustImageDialog::proc_viewCenterChanged, Qt::UniqueConnection);
    connect(form->bmMapProcessed, &BitmapInteractionWidget::viewScaleChanged, this,
            &AdjustImageDialog::proc_viewScaleChanged, Qt::UniqueConnection);
    connect(form->bmMapProcessed, &BitmapInteractionWidget::viewCenterAndScaleChanged, this,
            &AdjustImageDialog::proc_viewCenterAndScaleChanged, Qt::UniqueConnection);

    // A bitmap without a picture has nothing to adjust.
    if (bitmap->sourceImage.isNull() && bitmap->GetProcessedImage().isNull())
        form->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void AdjustImageDialog::UpdateControls()
{
    if (!layer || !bitmap)
        return;
    // setValue on the child widgets still emits; this flag is what makes their slots return early.
    // blockSignals on the dialog stops only the dialog's own signals.
    updatingControls = true;
    const bool wasBlocked = blockSignals(true);
    const CutSetting* s = layer->GetLinkedSetting(AdjustLibrary());
    if (!s)
        s = layer;
    // A mode past the end of the list, such as 10 with the ten common entries, selects nothing.
    form->cbImgMode->setCurrentIndex(s->ditherMode < form->cbImgMode->count() ? s->ditherMode : -1);
    form->cbNegative->setChecked(s->negative);

    const float minimum = IsGalvo() ? GalvoMinInterval : NormalMinInterval;
    float x = s->GetSubLayer().interval;
    // Written as a negated test so that NaN is lifted to the minimum too. After the cap the
    // interval lies between the minimum and 10 mm; 0.1 shows as 254 DPI.
    if (!(x > minimum))
        x = minimum;
    x = std::min(x, 10.0f);
    form->sbImgInterval->setValue(double(x));
    form->sbImgDPI->setValue(25.4 / double(x));
    // Only the layer's own setting takes the clamped value; a linked library setting is shown but
    // not changed.
    if (s == layer) {
        layer->GetSubLayer().interval = x;
        layer->dpi = 25.4f / x;
    }
    form->sbHalftoneAngle->setValue(double(s->halftoneAngle));
    form->sbHalftoneCells->setValue(double(s->cellsPerInch));
    form->sbHalftoneAngle->setEnabled(s->ditherMode == 7);
    form->sbHalftoneCells->setEnabled(s->ditherMode == 7);

    const int b = RoundHalfAway(GetFloat(bitmap, BrightnessProperty));
    form->hsBrightness->setValue(b);
    form->sbBrightness->setValue(b);
    const int c = RoundHalfAway(GetFloat(bitmap, ContrastProperty));
    form->hsContrast->setValue(c);
    form->sbContrast->setValue(c);
    const float g = GetFloat(bitmap, GammaProperty);
    form->hsGamma->setValue(GammaToSlider(g));
    form->sbGamma->setValue(double(g));
    qint32 radius = 0;
    bitmap->GetIntProperty(RadiusProperty, radius);
    form->hsEnhanceRadius->setValue(std::max(0, radius));
    form->sbEnhanceRadius->setValue(std::max(0, radius));
    const float amount = GetFloat(bitmap, AmountProperty);
    // The slider counts in tens, the box in ones: 47 puts the slider at 4 and the box at 47.
    form->hsEnhanceAmount->setValue(int(amount / 10.0f));
    form->sbEnhanceAmount->setValue(int(amount));
    updatingControls = false;
    blockSignals(wasBlocked);
}

// Gives the transform that lays the source picture with its bounding box at the origin, plus the
// size of that box. The three outputs are set only when it returns true.
bool AdjustImageDialog::SourceTransform(QTransform& transform, float& width, float& height) const
{
    if (!bitmap)
        return false;
    try {
        const QImage image = !bitmap->sourceImage.isNull() ? bitmap->sourceImage : bitmap->processedImage;
        if (image.isNull())
            return false;
        // Source pixels to design millimetres, as the scanner lays them.
        const QTransform t = BitmapScanImage::ImageToLocal(*bitmap, image) * bitmap->GetWorldMatrix().ToQTransform();
        const double w = image.width();
        const double h = image.height();
        const QRectF box = t.mapRect(QRectF(0, 0, w, h));
        // Caught a few lines below, so a matrix that yields infinity or NaN ends as false, like a
        // missing picture.
        if (!std::isfinite(box.width()) || !std::isfinite(box.height()))
            throw std::runtime_error("bad transform");
        // Applied left to right: into the design, the box's corner to 0, 0, then y turned over. A
        // box at 100, 50 of 30 x 20 ends with x from 0 to 30 and y from -20 to 0.
        transform = t * QTransform::fromTranslate(-box.x(), -box.y()) * QTransform::fromScale(1, -1);
        width = float(box.width());
        height = float(box.height());
        return true;
    } catch (...) {
        qDebug() << "Unhandled exception in AdjustImageDialog::SourceTransform";
    }
    return false;
}

// source and processed pick the view to rebuild, refit whether it is fitted anew. The first
// showing asks for all three; a refresh asks for processed alone, since the adjustments leave the
// source picture as it is.
void AdjustImageDialog::UpdatePreviews(bool source, bool processed, bool refit)
{
    if (!bitmap || !layer)
        return;
    if (source) {
        const bool hasSource = !bitmap->sourceImage.isNull();
        const QImage image = hasSource ? bitmap->sourceImage : bitmap->GetProcessedImage();
        if (hasSource)
            form->lblInputSize->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
        else
            form->lblInputSize->clear();
        BitmapInteractionWidget* view = form->bmMapOriginal;
        if (refit) {
            QTransform t;
            float w = 0, h = 0;
            if (SourceTransform(t, w, h)) {
                view->SetImageTransform(t);
                view->SetImageExtent(w, h, true);
            }
            view->SetImageAndFitView(image);
        } else {
            view->SetImage(image);
        }
        view->update();
    }
    if (processed) {
        QImage image;
        {
            // The interval comes from the linked setting when there is one. QImage shares its data
            // by reference count, so the copy taken into image outlives the scanner, which is
            // destroyed at the end of this block.
            ImageScanner scanner;
            const CutSetting* s = layer->GetLinkedSetting(AdjustLibrary());
            if (!s)
                s = layer;
            if (scanner.GenerateTargetImage(bitmap, s->GetSubLayer().interval)) {
                auto it = scanner.targetImages.find(bitmap);
                if (it != scanner.targetImages.end())
                    image = it->second.burn;
            }
        }
        // image stays null when the scanner fails or has no entry for the bitmap, and an empty
        // picture is reported as lack of memory.
        if (image.width() != 0 && image.height() != 0)
            form->lblOutputSize->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
        else
            form->lblOutputSize->setText(tr("Out of memory. Try decreasing the line interval or image size."));
        BitmapInteractionWidget* view = form->bmMapProcessed;
        view->SetImageTransform(QTransform::fromScale(1, -1));
        if (refit) {
            view->SetImageAndFitView(image);
        } else {
            view->SetImage(image);
            view->SetImageExtent(float(image.width()), float(image.height()), false);
            // A refresh without refit takes the zoom of the original view, so both keep the same
            // scale though the new picture may have another pixel count.
            view->zoom = form->bmMapOriginal->zoom;
            view->UpdateViewTransform();
        }
        view->update();
        ++refreshCount;
        emit previewsUpdated();
    }
}

// enabled is for the widgets in linkEnabledWidgets alone; the label and the unlink button depend
// on whether the link resolves and has a path to show. A resolved link also sets linked, which the
// finish handler reads.
void AdjustImageDialog::UpdateLinkDisplay(bool enabled)
{
    for (QWidget* w : linkEnabledWidgets)
        w->setEnabled(enabled);
    QString text;
    if (layer && layer->ResolveLink(AdjustLibrary()) && layer->linkedEntry) {
        text = layer->linkedEntry->GetDisplayPath();
        linked = true;
    }
    if (!text.isEmpty()) {
        form->lblLinkPath->setText(tr("Linked to: ") + text);
        form->lblLinkPath->show();
        form->pbUnlink->show();
    } else {
        form->lblLinkPath->hide();
        form->lblLinkPath->clear();
        form->pbUnlink->hide();
    }
}

// Puts the kept values back into the document but, apart from the preset box, not into the
// controls: on_pbReset_clicked calls UpdateControls for those, while the finish handler relies on
// them still holding the user's choice.
void AdjustImageDialog::RestoreInitialValues()
{
    if (layer) {
        layer->ditherMode = mode;
        layer->negative = negative;
        layer->GetSubLayer().interval = interval;
        layer->dpi = dpi;
        layer->cellsPerInch = cellsPerInch;
        layer->halftoneAngle = halftoneAngle;
        layer->LinkPath = linkPath;
    }
    if (bitmap) {
        bitmap->SetFloatProperty(GammaProperty, gamma);
        bitmap->SetFloatProperty(ContrastProperty, contrast);
        bitmap->SetFloatProperty(BrightnessProperty, brightness);
        bitmap->SetFloatProperty(AmountProperty, enhanceAmount);
        bitmap->SetIntProperty(RadiusProperty, enhanceRadius);
    }
    form->cmbPreset->setCurrentIndex(0);
}

void AdjustImageDialog::Refresh()
{
    // A pending refresh is not restarted, so a steady drag of a slider cannot keep putting it off.
    if (!refreshTimer.isActive())
        refreshTimer.start();
}

void AdjustImageDialog::RefreshNow()
{
    UpdatePreviews(false, true, false);
}

void AdjustImageDialog::DoFirstUpdate()
{
    UpdatePreviews(true, true, true);
}

void AdjustImageDialog::on_cbImgMode_currentIndexChanged(int index)
{
    if (updatingControls || !layer)
        return;
    layer->ditherMode = index;
    form->sbHalftoneAngle->setEnabled(index == 7);
    form->sbHalftoneCells->setEnabled(index == 7);
    Refresh();
}

void AdjustImageDialog::on_sbHalftoneCells_valueChanged(double value)
{
    if (updatingControls || !layer)
        return;
    layer->cellsPerInch = float(value);
    Refresh();
}

void AdjustImageDialog::on_sbHalftoneAngle_valueChanged(double value)
{
    if (updatingControls || !layer)
        return;
    layer->halftoneAngle = float(value);
    Refresh();
}

void AdjustImageDialog::on_cbNegative_stateChanged(int state)
{
    if (updatingControls || !layer)
        return;
    layer->negative = state != 0;
    Refresh();
}

void AdjustImageDialog::on_sbImgInterval_valueChanged(double value)
{
    if (updatingControls || !layer)
        return;
    layer->GetSubLayer().interval = float(value);
    layer->dpi = 25.4f / float(value);
    // Without the blocker the DPI box, rounded to its decimals, would run its own slot and
    // overwrite the interval just typed.
    const QSignalBlocker block(form->sbImgDPI);
    form->sbImgDPI->setValue(double(layer->dpi));
    Refresh();
}

void AdjustImageDialog::on_sbImgDPI_valueChanged(double value)
{
    if (updatingControls || !layer)
        return;
    layer->dpi = float(value);
    // 300 DPI gives 25.4 / 300 = 0.0847 mm; the layer keeps the full value even where the interval
    // box shows it rounded.
    layer->GetSubLayer().interval = 25.4f / float(value);
    const QSignalBlocker block(form->sbImgInterval);
    form->sbImgInterval->setValue(double(layer->GetSubLayer().interval));
    Refresh();
}

void AdjustImageDialog::on_hsContrast_valueChanged(int value)
{
    if (updatingControls || !bitmap)
        return;
    bitmap->SetFloatProperty(ContrastProperty, float(value));
    // Keeps the box from starting its delay for a value that is already applied.
    const QSignalBlocker block(form->sbContrast);
    form->sbContrast->setValue(value);
    Refresh();
}

void AdjustImageDialog::on_sbContrast_valueChanged(int)
{
    if (!updatingControls)
        RestartDelay(ContrastDelay);
}

void AdjustImageDialog::on_sbContrast_editingFinished()
{
    // Leaving the box applies the contrast at once. If the delay fires later, the slider already
    // stands there and emits nothing.
    if (!updatingControls)
        form->hsContrast->setValue(form->sbContrast->value());
}

void AdjustImageDialog::on_hsBrightness_valueChanged(int value)
{
    if (updatingControls || !bitmap)
        return;
    bitmap->SetFloatProperty(BrightnessProperty, float(value));
    const QSignalBlocker block(form->sbBrightness);
    form->sbBrightness->setValue(value);
    Refresh();
}

void AdjustImageDialog::on_sbBrightness_valueChanged(int)
{
    if (!updatingControls)
        RestartDelay(BrightnessDelay);
}

void AdjustImageDialog::on_hsGamma_valueChanged(int value)
{
    if (updatingControls || !bitmap)
        return;
    const float g = SliderToGamma(value);
    bitmap->SetFloatProperty(GammaProperty, g);
    const QSignalBlocker block(form->sbGamma);
    form->sbGamma->setValue(double(g));
    Refresh();
}

void AdjustImageDialog::on_sbGamma_valueChanged(double)
{
    if (!updatingControls)
        RestartDelay(GammaDelay);
}

void AdjustImageDialog::on_hsEnhanceRadius_valueChanged(int value)
{
    if (updatingControls || !bitmap)
        return;
    bitmap->SetIntProperty(RadiusProperty, value);
    const QSignalBlocker block(form->sbEnhanceRadius);
    form->sbEnhanceRadius->setValue(value);
    Refresh();
}

void AdjustImageDialog::on_sbEnhanceRadius_valueChanged(int)
{
    if (!updatingControls)
        RestartDelay(RadiusDelay);
}

void AdjustImageDialog::on_hsEnhanceAmount_valueChanged(int value)
{
    if (updatingControls || !bitmap)
        return;
    const int amount = value * 10;
    bitmap->SetFloatProperty(AmountProperty, float(amount));
    const QSignalBlocker block(form->sbEnhanceAmount);
    form->sbEnhanceAmount->setValue(amount);
    Refresh();
}

void AdjustImageDialog::on_sbEnhanceAmount_valueChanged(int)
{
    if (!updatingControls)
        RestartDelay(AmountDelay);
}

void AdjustImageDialog::RestartDelay(Delay which)
{
    // Each change starts the 200 ms afresh, so typing 4 and then 5 quickly applies 45 without
    // applying 4 first.
    if (timers[which])
        killTimer(timers[which]);
    timers[which] = startTimer(200, Qt::CoarseTimer);
}

void AdjustImageDialog::timerEvent(QTimerEvent* event)
{
    int which = -1;
    for (int i = 0; i < DelayCount; ++i)
        if (timers[i] && timers[i] == event->timerId())
            which = i;
    if (which < 0) {
        QDialog::timerEvent(event);
        return;
    }
    // Timers from startTimer repeat; this one must fire once, and a zero id marks it as no longer
    // running.
    killTimer(timers[which]);
    timers[which] = 0;
    switch (which) {
    case ContrastDelay:
        form->hsContrast->setValue(form->sbContrast->value());
        break;
    case BrightnessDelay:
        form->hsBrightness->setValue(form->sbBrightness->value());
        break;
    case GammaDelay:
        form->hsGamma->setValue(GammaToSlider(float(form->sbGamma->value())));
        break;
    case RadiusDelay:
        form->hsEnhanceRadius->setValue(form->sbEnhanceRadius->value());
        break;
    case AmountDelay:
        // Rounds to the nearest ten: 47 gives 5, shown again as 50, and 44 gives 4.
        form->hsEnhanceAmount->setValue((form->sbEnhanceAmount->value() + 5) / 10);
        break;
    }
    // A typed value beyond the slider's range: the slider did not move, or
    // moved to its limit; either way the box shows what was applied.
    const QSignalBlocker b1(form->sbContrast), b2(form->sbBrightness), b3(form->sbGamma),
        b4(form->sbEnhanceRadius), b5(form->sbEnhanceAmount);
    form->sbContrast->setValue(form->hsContrast->value());
    form->sbBrightness->setValue(form->hsBrightness->value());
    if (which == GammaDelay && GammaToSlider(float(form->sbGamma->value())) != form->hsGamma->value())
        form->sbGamma->setValue(double(SliderToGamma(form->hsGamma->value())));
    form->sbEnhanceRadius->setValue(form->hsEnhanceRadius->value());
    form->sbEnhanceAmount->setValue(form->hsEnhanceAmount->value() * 10);
}

void AdjustImageDialog::orig_viewCenterChanged(Point2 center)
{
    form->bmMapProcessed->FollowCenter(center);
}

void AdjustImageDialog::orig_viewScaleChanged(float scale)
{
    form->bmMapProcessed->FollowScale(scale);
}

void AdjustImageDialog::orig_viewCenterAndScaleChanged(Point2 center, float scale)
{
    form->bmMapProcessed->zoom = scale;
    form->bmMapProcessed->FollowCenter(center);
}

void AdjustImageDialog::proc_viewCenterChanged(Point2 center)
{
    form->bmMapOriginal->FollowCenter(center);
}

void AdjustImageDialog::proc_viewScaleChanged(float scale)
{
    form->bmMapOriginal->FollowScale(scale);
}

void AdjustImageDialog::proc_viewCenterAndScaleChanged(Point2 center, float scale)
{
    form->bmMapOriginal->zoom = scale;
    form->bmMapOriginal->FollowCenter(center);
}

void AdjustImageDialog::on_AdjustImageDialog_finished(int)
{
    // A refresh still waiting would otherwise redraw after the values have gone back.
    refreshTimer.stop();
    // Must come first: it reads the members that the lines below overwrite with the control
    // values. The document is put back whatever the result code, so applying the choice is left to
    // whoever reads the members afterwards.
    RestoreInitialValues();
    // A mode the box has no entry for shows no entry: the layer keeps it
    // until the user picks another.
    if (form->cbImgMode->currentIndex() >= 0)
        mode = form->cbImgMode->currentIndex();
    negative = form->cbNegative->isChecked();
    interval = float(form->sbImgInterval->value());
    dpi = float(form->sbImgDPI->value());
    cellsPerInch = float(form->sbHalftoneCells->value());
    halftoneAngle = float(form->sbHalftoneAngle->value());
    if (!linked)
        linkPath.clear();
    gamma = SliderToGamma(form->hsGamma->value());
    contrast = float(form->hsContrast->value());
    brightness = float(form->hsBrightness->value());
    enhanceRadius = form->hsEnhanceRadius->value();
    enhanceAmount = float(form->hsEnhanceAmount->value() * 10);
    if (PreferenceValues* prefs = AdjustPrefs()) {
        prefs->AdjustImgPosX = float(pos().x());
        prefs->AdjustImgPosY = float(pos().y());
        prefs->AdjustImgSizeX = float(width());
        prefs->AdjustImgSizeY = float(height());
    }
}

void AdjustImageDialog::on_pbReset_clicked()
{
    RestoreInitialValues();
    UpdateControls();
    Refresh();
}

void AdjustImageDialog::on_cbInvertDisplay_stateChanged(int state)
{
    form->bmMapProcessed->invert = state != 0;
    Refresh();
}

void AdjustImageDialog::on_pbUnlink_clicked()
{
    // LinkPath must be empty before UpdateLinkDisplay, which resolves the link again to choose
    // what to show; linked is cleared after it, since that call can only set it.
    if (layer)
        layer->LinkPath = QString();
    UpdateLinkDisplay(true);
    linked = false;
    unlinked = true;
}

void AdjustImageDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    form->bmMapOriginal->ZoomBy(1.0f);
}

void AdjustImageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!firstShow)
        return;
    form->bmMapOriginal->ZoomBy(1.0f);
    form->bmMapProcessed->ZoomBy(1.0f);
    const PreferenceValues* prefs = AdjustPrefs();
    // The saved place is used only if a size was saved, Shift is not held and the point lies on a
    // screen; a window saved on a monitor since removed opens at its default place.
    if (prefs && !(InputModifiers::Query() & Qt::ShiftModifier) && prefs->AdjustImgSizeX > 0) {
        const QPoint at(int(prefs->AdjustImgPosX), int(prefs->AdjustImgPosY));
        if (QGuiApplication::screenAt(at)) {
            qDebug() << "restoring adjust image window";
            move(at);
            resize(int(prefs->AdjustImgSizeX), int(prefs->AdjustImgSizeY));
        }
    }
    // Runs after this handler has returned, so showing the window does not wait for the first,
    // full preview.
    QTimer::singleShot(10, this, &AdjustImageDialog::DoFirstUpdate);
    firstShow = false;
}
