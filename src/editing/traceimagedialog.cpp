#include "editing/traceimagedialog.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <system_error>

#include "document/bitmapshape.h"
#include "document/bitmaptracer.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "editing/previewwidget.h"
#include "foundation/appstate.h"
#include "foundation/widgets/windowpicture.h"
#include "platform/composetable.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"
#include "ui_traceimagedialog.h"

TraceImageDialog::TraceImageDialog(QWidget* parent, BitmapShape* source)
    : QDialog(parent), ui(std::make_unique<Ui::TraceImageDialog>()), tracer(std::make_unique<BitmapTracer>())
{
    ui->setupUi(this);
    ui->lblStatus->hide();
    // The settings are the form's: the trace can start.
    sourceBitmap = source;
    if (sourceBitmap)
        DoTrace();
    else
        ScheduleTrace();
    const AppState* app = AppState::Current();
    const Preferences* prefs = app ? app->preferences.get() : nullptr;
    ui->cbDeleteImageAfterTrace->setChecked(prefs && prefs->DeleteAfterTrace);

    PreviewWidget* preview = ui->pwPreview;
    preview->dragRectEnabled = true;
    preview->drawBitmapUntransformed = true;
    preview->lineColour = QColor(255, 0, 255, 255);
    preview->SetShapes(&previewShapes, true);
    connect(preview, &PreviewWidget::dragRectChanged, this, &TraceImageDialog::pw_dragRectChanged);
    connect(preview, &PreviewWidget::listDrawn, this, &TraceImageDialog::OutlinesDrawn);
}

TraceImageDialog::~TraceImageDialog()
{
    // The library cannot be stopped halfway; its paths go with the tracer.
    if (worker.joinable())
        worker.join();
    // The preview list refers to the tracer's shapes and the preview copy.
    ui->pwPreview->SetShapes(nullptr, false);
    previewShapes.clear();
}

void TraceImageDialog::ScheduleTrace()
{
    // Changes within one turn of the event loop share one trace.
    if (tracePending)
        return;
    tracePending = true;
    QTimer::singleShot(0, this, [this] {
        if (tracePending)
            DoTrace();
    });
}

void TraceImageDialog::ThresholdTail(int value)
{
    if (value < ui->sbCutoff->value()) {
        ui->sbCutoff->setValue(value);
        ui->hsCutoff->setValue(value);
    }
    guard = false;
    ScheduleTrace();
}

void TraceImageDialog::on_sbThreshold_valueChanged(int value)
{
    if (guard)
        return;
    guard = true;
    ui->hsThreshold->setValue(value);
    ThresholdTail(value);
}

void TraceImageDialog::on_hsThreshold_valueChanged(int value)
{
    if (guard)
        return;
    guard = true;
    ui->sbThreshold->setValue(value);
    ThresholdTail(value);
}

void TraceImageDialog::on_sbCutoff_valueChanged(int value)
{
    if (guard)
        return;
    guard = true;
    ui->hsCutoff->setValue(value);
    if (ui->sbThreshold->value() < value) {
        ui->sbThreshold->setValue(value);
        ui->hsThreshold->setValue(value);
    }
    guard = false;
    ScheduleTrace();
}

void TraceImageDialog::on_hsCutoff_valueChanged(int value)
{
    if (guard)
        return;
    guard = true;
    ui->sbCutoff->setValue(value);
    if (ui->sbThreshold->value() < value) {
        ui->sbThreshold->setValue(value);
        ui->hsThreshold->setValue(value);
    }
    guard = false;
    ScheduleTrace();
}

void TraceImageDialog::on_sbTurdSize_valueChanged(int)
{
    ScheduleTrace();
}

void TraceImageDialog::on_sbCornerSmooth_valueChanged(double)
{
    ScheduleTrace();
}

void TraceImageDialog::on_sbCurveOpt_valueChanged(double)
{
    ScheduleTrace();
}

void TraceImageDialog::on_pbFade_clicked(bool checked)
{
    ui->pwPreview->bitmapOpacity = checked ? 96 : 255;
    ui->pwPreview->RestartDrawing();
}

void TraceImageDialog::on_pbShowPoints_clicked(bool checked)
{
    ui->pwPreview->showPoints = checked;
    ui->pwPreview->RestartDrawing();
}

void TraceImageDialog::on_TraceImageDialog_accepted()
{
    FinishTracing();
    previewShapes.clear();
    ui->pwPreview->SetShapes(&previewShapes, false);
    for (PathShape*& shape : tracer->results) {
        if (!shape)
            continue;
        outputShapes.append(shape);
        shape = nullptr;
    }
    deleteImage = ui->cbDeleteImageAfterTrace->isChecked();
    AppState* app = AppState::Current();
    if (app && app->preferences)
        app->preferences->DeleteAfterTrace = deleteImage;
}

void TraceImageDialog::on_pbClearBoundary_clicked()
{
    cropActive = false;
    ui->pwPreview->dragRectShown = false;
    ui->pwPreview->update();
    ScheduleTrace();
}

void TraceImageDialog::pw_dragRectChanged()
{
    cropActive = ui->pwPreview->dragRectShown;
    if (cropActive)
        cropRect = ui->pwPreview->dragRect;
    ScheduleTrace();
}

void TraceImageDialog::on_cbSketchTrace_stateChanged(int state)
{
    const bool enabled = state == Qt::Unchecked;
    ui->lblCutoff->setEnabled(enabled);
    ui->sbCutoff->setEnabled(enabled);
    ui->hsCutoff->setEnabled(enabled);
    ScheduleTrace();
}

void TraceImageDialog::on_cbTraceTransparency_stateChanged(int)
{
    ScheduleTrace();
}

void TraceImageDialog::DoTrace()
{
    tracePending = false;
    if (!sourceBitmap)
        return;
    if (worker.joinable()) {
        // The tracer is the library's until it is done; then it traces again.
        traceAgain = true;
        return;
    }
    traceAgain = false;
    TakeSettings();
    const int job = ++jobsStarted;
    try {
        worker = std::thread([this, job] {
            RunTrace();
            QMetaObject::invokeMethod(this, [this, job] { TraceFinished(job); }, Qt::QueuedConnection);
        });
        // The library has the cores until its outlines are on the screen:
        // the desktop's compose table, read once a process for the first
        // key into a text box, is read after that instead of beside it.
        setProperty(ComposeTable::WaitProperty, true);
    } catch (const std::system_error&) {
        // No thread to be had: traced here.
        RunTrace();
        TraceFinished(job);
    }
}

void TraceImageDialog::TakeSettings()
{
    newSource = sourceChanged;
    if (sourceChanged) {
        traceImage = sourceBitmap->sourceImage.isNull() ? sourceBitmap->processedImage : sourceBitmap->sourceImage;
        tracer->cutSetting = GetCurrentCutSetting(false);
        sourceChanged = false;
        fitPending = true;
    }
    tracer->sketchMode = ui->cbSketchTrace->isChecked();
    tracer->traceTransparency = ui->cbTraceTransparency->isChecked();
    tracer->threshold = ui->sbThreshold->value();
    tracer->cutoff = ui->sbCutoff->value();
    tracer->turdSize = ui->sbTurdSize->value();
    tracer->optTolerance = float(ui->sbCurveOpt->value());
    tracer->alphaMax = float(ui->sbCornerSmooth->value());
    tracer->useCrop = cropActive;
    if (cropActive)
        tracer->cropRect = cropRect;
}

bool TraceImageDialog::TracedAsShown() const
{
    const BitmapTracer& t = *tracer;
    return t.sketchMode == ui->cbSketchTrace->isChecked() && t.traceTransparency == ui->cbTraceTransparency->isChecked()
        && t.threshold == ui->sbThreshold->value() && t.cutoff == ui->sbCutoff->value()
        && t.turdSize == ui->sbTurdSize->value() && t.optTolerance == float(ui->sbCurveOpt->value())
        && t.alphaMax == float(ui->sbCornerSmooth->value()) && t.useCrop == cropActive
        && (!cropActive || t.cropRect == cropRect);
}

bool TraceImageDialog::RunTrace()
{
    // Reads only what TakeSettings left and the picture's pixels; the shapes
    // of the last trace, which the preview shows meanwhile, stay untouched.
    try {
        if (newSource)
            tracer->SetSourceImage(traceImage);
        if (tracer->Trace())
            return true;
        qDebug() << "Trace failed";
    } catch (const std::exception&) {
        qDebug() << "Trace threw exception";
    }
    return false;
}

void TraceImageDialog::TraceFinished(int job)
{
    // A trace already collected (FinishTracing) has nothing left to show.
    if (job != jobsStarted || collected == job)
        return;
    collected = job;
    if (worker.joinable())
        worker.join();
    // After a failed trace this only deletes the last shapes.
    tracer->BuildResults();
    ++traceCount;
    ShowResults();
    if (AppState::DebugLogging)
        qDebug() << "Trace shown:" << tracer->results.size() << "outlines";
    // The outlines reach the screen with the preview's next paint, and an
    // idle moment of the event loop comes before it: the compose table
    // read there held them back for the whole reading. A preview that will
    // not paint them lets the table be read at once.
    if (!ui->pwPreview->isVisible() || previewShapes.isEmpty())
        OutlinesDrawn();
    if (traceAgain)
        ScheduleTrace();
}

void TraceImageDialog::OutlinesDrawn()
{
    // Outlines drawn while a further trace runs or is still wanted: its
    // outlines are waited for.
    if (worker.joinable() || tracePending || traceAgain || !property(ComposeTable::WaitProperty).toBool())
        return;
    setProperty(ComposeTable::WaitProperty, false);
    if (AppState::DebugLogging)
        qDebug() << "Trace drawn:" << tracer->results.size() << "outlines";
}

void TraceImageDialog::FinishTracing()
{
    if (worker.joinable()) {
        worker.join();
        TraceFinished(jobsStarted);
    }
    // A change still waiting for its trace: the outlines handed over are
    // those of the settings shown. (Return in a spin box reports its value
    // as changed even when it is not; that traces nothing again.)
    const bool wanted = tracePending || traceAgain;
    tracePending = false;
    traceAgain = false;
    if (sourceBitmap && wanted && (sourceChanged || !TracedAsShown())) {
        TakeSettings();
        const int job = ++jobsStarted;
        RunTrace();
        TraceFinished(job);
    } else if (!ui->pwPreview->isVisible()) {
        OutlinesDrawn();
    }
}

void TraceImageDialog::ShowResults()
{
    // A picture that cannot be traced says why; nothing else changes.
    ui->lblStatus->setText(tracer->lastError);
    ui->lblStatus->setVisible(!tracer->lastError.isEmpty());

    const QImage& image = traceImage;
    if (!previewCopy && !image.isNull()) {
        previewCopy = sourceBitmap->Clone();
        auto* copy = static_cast<BitmapShape*>(previewCopy.get());
        if (copy->cropShape)
            copy->ClearCropShape();
        const float w = sourceBitmap->halfWidth * 2.0f;
        const float h = sourceBitmap->halfHeight * 2.0f;
        const float sx = w > 0.0f ? float(image.width()) / w : 1.0f;
        const float sy = h > 0.0f ? float(image.height()) / h : 1.0f;
        copy->SetTransform(Matrix2x3(sx, 0.0f, 0.0f, sy, float(image.width() / 2), float(image.height() / 2)));
    }
    previewShapes.clear();
    if (previewCopy)
        previewShapes.append(previewCopy.get());
    for (PathShape* shape : tracer->results)
        if (shape)
            previewShapes.append(shape);
    ui->pwPreview->SetShapes(&previewShapes, fitPending);
    fitPending = false;
}

void TraceImageDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        const AppState* app = AppState::Current();
        const QString site = app && app->preferences ? app->preferences->DocumentationSite
                                                     : Preferences().DocumentationSite;
        OpenUrl(DocumentationPage(site, QStringLiteral("UI/TraceImage/index.html")));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TraceImageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first paint of this large window runs while the first trace
    // does, on the same cores: its picture's pages are made present in one
    // go rather than one fault each.
    if (!event->spontaneous())
        MakeWindowPicturePresent(this);
}
