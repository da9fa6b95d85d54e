#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <memory>

#include "foundation/rect2.h"

class QGraphicsPixmapItem;
class QGraphicsScene;
class Shape;
class ShapeRasterizer;

namespace Ui {
class ConvertToBitmapDialog;
}

// Lets the user pick the resolution and render type of Convert to Bitmap
// while watching the rendered preview. The rasterizer (not owned) carries
// the chosen DPI and render mode to the final render.
class ConvertToBitmapDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConvertToBitmapDialog(QWidget* parent = nullptr);
    ~ConvertToBitmapDialog() override;

    void SetUp(ShapeRasterizer* rasterizer, const QList<Shape*>& shapes);
    void SetDPI(int dpi);
    void SetMaximumDPI(int dpi);
    void UpdateRenderType();
    // Renders the preview now.
    void ConvertToBitmap();
    void FitPreview();

    // The highest DPI at which a picture of the bounds stays within 2^30
    // pixels and 32,768 pixels a side, and never above 2000. A side of no
    // length counts as one pixel at 2000 DPI.
    static int MaximumDPI(const Rect2& bounds);

    Ui::ConvertToBitmapDialog* Form() const { return ui.get(); }
    const QPixmap& Pixmap() const { return pixmap; }
    // Preview renders so far (tests: one per event-loop turn).
    int RenderCount() const { return renderCount; }

public slots:
    void on_sliderDPI_valueChanged(int value);
    void on_sbDPI_valueChanged(int value);
    void on_rbRender_FillAll_clicked();
    void on_rbRender_NoFill_clicked();
    void on_rbRender_UseCuts_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Changes within one turn of the event loop share one render.
    void ScheduleRender();

    std::unique_ptr<Ui::ConvertToBitmapDialog> ui;
    QList<Shape*> shapes;
    ShapeRasterizer* rasterizer = nullptr;
    QPixmap pixmap;
    std::unique_ptr<QGraphicsScene> scene;
    QGraphicsPixmapItem* item = nullptr; // owned by the scene
    bool renderPending = false;
    int renderCount = 0;
};
