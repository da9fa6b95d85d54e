#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <memory>
#include <thread>

#include "foundation/rect2.h"

class BitmapShape;
class BitmapTracer;
class QKeyEvent;
class QShowEvent;
class Shape;

namespace Ui {
class TraceImageDialog;
}

// Traces one bitmap shape into outlines while the user watches: every
// control change traces again (at most once per turn of the event loop)
// and the preview shows the bitmap with the outlines over it. A drag in the
// preview limits the traced area. On acceptance the traced shapes, in pixel
// coordinates of the traced image, go to the caller.
// The library traces on a thread of its own, so the dialog is built, shown
// and answers while it works; a change made meanwhile traces again when it
// is done. The shapes are made and shown on the dialog's thread.
class TraceImageDialog : public QDialog
{
    Q_OBJECT
public:
    // With a source, its first trace starts here, as soon as the settings
    // are read from the form, and runs while the dialog is being built and
    // shown.
    explicit TraceImageDialog(QWidget* parent = nullptr, BitmapShape* source = nullptr);
    ~TraceImageDialog() override;

    // Set at construction, or after it and before exec(); not owned.
    BitmapShape* sourceBitmap = nullptr;
    // After acceptance: the traced shapes, owned by the caller from then on,
    // and whether the source image is to be deleted.
    QList<Shape*> outputShapes;
    bool deleteImage = false;

    Ui::TraceImageDialog* Form() const { return ui.get(); }
    BitmapTracer& Tracer() const { return *tracer; }
    const QList<Shape*>& PreviewShapes() const { return previewShapes; }
    // Traces finished and shown so far (tests: one per event-loop turn
    // however many changes).
    int TraceCount() const { return traceCount; }
    bool Tracing() const { return worker.joinable(); }
    bool CropActive() const { return cropActive; }

public slots:
    void on_sbThreshold_valueChanged(int value);
    void on_sbCutoff_valueChanged(int value);
    void on_sbTurdSize_valueChanged(int value);
    void on_sbCornerSmooth_valueChanged(double value);
    void on_sbCurveOpt_valueChanged(double value);
    void on_pbFade_clicked(bool checked);
    void on_pbShowPoints_clicked(bool checked);
    void on_TraceImageDialog_accepted();
    void on_pbClearBoundary_clicked();
    void pw_dragRectChanged();
    void on_hsThreshold_valueChanged(int value);
    void on_hsCutoff_valueChanged(int value);
    void on_cbSketchTrace_stateChanged(int state);
    void on_cbTraceTransparency_stateChanged(int state);
    void DoTrace();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ScheduleTrace();
    void ThresholdTail(int value);
    // The controls' settings into the tracer (dialog's thread, no trace running).
    void TakeSettings();
    // Whether the tracer holds the controls' settings.
    bool TracedAsShown() const;
    // The library's trace with those settings; on the worker thread. False
    // (logged, and the tracer's lastError says why) when nothing was traced.
    bool RunTrace();
    // Back on the dialog's thread after trace `job`: its shapes are made and shown.
    void TraceFinished(int job);
    // The preview has painted the last outline of its list (or will paint
    // none): the wait asked of the compose table ends.
    void OutlinesDrawn();
    // Waits for a trace under way and runs one still wanted, here.
    void FinishTracing();
    void ShowResults();

    std::unique_ptr<Ui::TraceImageDialog> ui;
    std::unique_ptr<BitmapTracer> tracer;
    std::unique_ptr<Shape> previewCopy;
    QList<Shape*> previewShapes;
    bool sourceChanged = true;
    bool guard = false;
    bool cropActive = false;
    Rect2 cropRect;
    bool tracePending = false;
    // A change came while the library was tracing.
    bool traceAgain = false;
    // The view is fitted to the picture when the trace of a new source is shown.
    bool fitPending = true;
    // The picture of the trace under way and whether the tracer still has
    // to take it; written on the dialog's thread before the worker starts.
    QImage traceImage;
    bool newSource = false;
    int traceCount = 0;
    int jobsStarted = 0;
    int collected = 0;
    // Runs the library's trace; the tracer is its alone until it is joined.
    std::thread worker;
};
