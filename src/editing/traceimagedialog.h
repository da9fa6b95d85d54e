#pragma once

#include <QDialog>
#include <QList>
#include <memory>

#include "foundation/rect2.h"

class BitmapShape;
class BitmapTracer;
class QKeyEvent;
class Shape;

namespace Ui {
class TraceImageDialog;
}

// Traces one bitmap shape into outlines while the user watches: every
// control change traces again (at most once per turn of the event loop)
// and the preview shows the bitmap with the outlines over it. A drag in the
// preview limits the traced area. On acceptance the traced shapes, in pixel
// coordinates of the traced image, go to the caller.
class TraceImageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TraceImageDialog(QWidget* parent = nullptr);
    ~TraceImageDialog() override;

    // Set after construction and before exec(); not owned.
    BitmapShape* sourceBitmap = nullptr;
    // After acceptance: the traced shapes, owned by the caller from then on,
    // and whether the source image is to be deleted.
    QList<Shape*> outputShapes;
    bool deleteImage = false;

    Ui::TraceImageDialog* Form() const { return ui.get(); }
    BitmapTracer& Tracer() const { return *tracer; }
    const QList<Shape*>& PreviewShapes() const { return previewShapes; }
    // Traces run so far (tests: one per event-loop turn however many changes).
    int TraceCount() const { return traceCount; }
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

private:
    void ScheduleTrace();
    void ThresholdTail(int value);

    std::unique_ptr<Ui::TraceImageDialog> ui;
    std::unique_ptr<BitmapTracer> tracer;
    std::unique_ptr<Shape> previewCopy;
    QList<Shape*> previewShapes;
    bool sourceChanged = true;
    bool guard = false;
    bool cropActive = false;
    Rect2 cropRect;
    bool tracePending = false;
    int traceCount = 0;
};
