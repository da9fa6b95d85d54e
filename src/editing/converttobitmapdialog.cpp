/*
 * Previews the bitmap that a set of shapes would become, writing the chosen DPI and render mode
 * straight into the caller's rasterizer. SetUp has to come first, with a rasterizer that is not
 * null; it fills the controls, caps the DPI and renders once. Later changes pass through SetDPI or
 * UpdateRenderType to ScheduleRender, which leads to ConvertToBitmap. The unscaled picture stays
 * in pixmap, and FitPreview shows a scaled copy of it.
 */
#include "editing/converttobitmapdialog.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "document/shaperasterizer.h"
#include "ui_converttobitmapdialog.h"

ConvertToBitmapDialog::ConvertToBitmapDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ConvertToBitmapDialog>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ConvertToBitmapDialog::~ConvertToBitmapDialog() = default;

// Takes the lower of an area limit, rounded down to tens, and a side limit. For 1000 x 500 mm the
// area allows 1177 DPI, rounded to 1170, but the long side allows 32768 / 1000 * 25.4 = 832, so
// the result is 832.
int ConvertToBitmapDialog::MaximumDPI(const Rect2& bounds)
{
    // A selection of no width or height (a straight line) is padded to one
    // pixel at the highest resolution, so the limits stay defined.
    const float minimumSide = 25.4f / 2000.0f;
    const float w = std::max(bounds.w, minimumSide);
    const float h = std::max(bounds.h, minimumSide);
    const float areaRoot = std::sqrt(float(ShapeRasterizer::MaxPixels) / (w * h));
    const float areaDpi = std::trunc(areaRoot * 25.4f);
    int areaLimit = int(10.0f * std::floor(std::min(areaDpi, 1.0e6f) / 10.0f));
    areaLimit = std::min(areaLimit, 2000);
    const float side = std::min(float(ShapeRasterizer::MaxSide) / w, float(ShapeRasterizer::MaxSide) / h);
    const int sideLimit = int(std::min(std::trunc(side * 25.4f), 1.0e6f));
    // Huge bounds can bring either limit down to 0, which is no usable resolution.
    return std::max(1, std::min(areaLimit, sideLimit));
}

void ConvertToBitmapDialog::SetUp(ShapeRasterizer* r, const QList<Shape*>& list)
{
    shapes = list;
    rasterizer = r;
    // setChecked emits no clicked signal, so this does not come back through UpdateRenderType.
    switch (rasterizer->RenderMode) {
    case ShapeRasterizer::UseCutSettings:
        ui->rbRender_UseCuts->setChecked(true);
        break;
    case ShapeRasterizer::FillAll:
        ui->rbRender_FillAll->setChecked(true);
        break;
    default:
        ui->rbRender_NoFill->setChecked(true);
        break;
    }
    scene = std::make_unique<QGraphicsScene>();
    item = new QGraphicsPixmapItem();
    scene->addItem(item);
    ui->graphicsView->setScene(scene.get());

    const int maximum = MaximumDPI(ShapeRasterizer::GetShapesBounds(shapes));
    {
        // Raising a minimum can move the value, and the value slots would then overwrite
        // rasterizer->DPI before it is read below.
        const QSignalBlocker a(ui->sliderDPI);
        const QSignalBlocker b(ui->sbDPI);
        ui->sliderDPI->setMinimum(10);
        ui->sbDPI->setMinimum(10);
        ui->lblDPI_Min->setText(QStringLiteral("10"));
    }
    // Qt lowers the minimum along with a maximum that is below it, so a limit under 10 still gives
    // a valid range.
    SetMaximumDPI(maximum);
    SetDPI(std::min(rasterizer->DPI, maximum));
    ConvertToBitmap();
}

// Keeps slider, spin box and rasterizer on the same value. The signals are blocked because each
// setValue would otherwise call back into the value slots. Nothing is rendered here; the caller
// does that.
void ConvertToBitmapDialog::SetDPI(int dpi)
{
    if (rasterizer)
        rasterizer->DPI = dpi;
    const QSignalBlocker a(ui->sliderDPI);
    const QSignalBlocker b(ui->sbDPI);
    ui->sliderDPI->setValue(dpi);
    ui->sbDPI->setValue(dpi);
}

void ConvertToBitmapDialog::SetMaximumDPI(int dpi)
{
    // A lower maximum can clamp the current value, which would otherwise reach the value slots and
    // schedule a render.
    const QSignalBlocker a(ui->sliderDPI);
    const QSignalBlocker b(ui->sbDPI);
    ui->sliderDPI->setMaximum(dpi);
    ui->sbDPI->setMaximum(dpi);
    ui->lblDPI_Max->setText(QString::number(dpi));
}

void ConvertToBitmapDialog::UpdateRenderType()
{
    if (!rasterizer)
        return;
    if (ui->rbRender_FillAll->isChecked())
        rasterizer->RenderMode = ShapeRasterizer::FillAll;
    else if (ui->rbRender_NoFill->isChecked())
        rasterizer->RenderMode = ShapeRasterizer::Outlines;
    else if (ui->rbRender_UseCuts->isChecked())
        rasterizer->RenderMode = ShapeRasterizer::UseCutSettings;
    ScheduleRender();
}

void ConvertToBitmapDialog::ScheduleRender()
{
    if (renderPending)
        return;
    renderPending = true;
    // The dialog is the timer's context object, so the callback is dropped if the dialog is
    // destroyed first. The flag is tested again because a direct ConvertToBitmap call in the
    // meantime clears it and has done the work already.
    QTimer::singleShot(0, this, [this]() {
        if (renderPending)
            ConvertToBitmap();
    });
}

void ConvertToBitmapDialog::ConvertToBitmap()
{
    renderPending = false;
    if (!rasterizer)
        return;
    ++renderCount;
    QImage image;
    try {
        // A null image and a standard exception are handled alike: both lead to the notice below
        // and a disabled OK button, until a later render succeeds.
        image = rasterizer->RenderBitmap(shapes);
    } catch (const std::exception&) {
        qDebug() << "ConvertToBitmap: RenderBitmap threw an exception";
        image = QImage();
    }
    try {
        QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
        if (image.isNull()) {
            // The slider cannot go above the failing value any more.
            SetMaximumDPI(rasterizer->DPI);
            if (ok)
                ok->setEnabled(false);
            QImage notice(1024, 1024, QImage::Format_ARGB32_Premultiplied);
            notice.fill(Qt::white);
            QPainter painter(&notice);
            QFont font(QStringLiteral("Arial"));
            font.setPointSize(48);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QFontMetrics metrics(font);
            const int h = metrics.height();
            const QString first = tr("Unable to render at this size.");
            const QString second = tr("Please decrease DPI.");
            // drawText takes the baseline, so the two lines sit 1.2 line heights above and below
            // the middle of the picture.
            painter.drawText((1024 - metrics.horizontalAdvance(first)) / 2, int(512 - 1.2 * h), first);
            painter.drawText((1024 - metrics.horizontalAdvance(second)) / 2, int(512 + 1.2 * h), second);
            painter.end();
            pixmap = QPixmap::fromImage(notice);
        } else {
            pixmap = QPixmap::fromImage(image);
            if (ok)
                ok->setEnabled(true);
        }
        FitPreview();
    } catch (const std::exception&) {
        qDebug() << "ConvertToBitmap: PixmapFromImage or Resize threw an exception";
    }
}

void ConvertToBitmapDialog::FitPreview()
{
    if (!item || pixmap.isNull())
        return;
    const int w = int(ui->graphicsView->width() * 0.98);
    const int h = int(ui->graphicsView->height() * 0.98);
    // Scaling starts from the full pixmap each time, so repeated resizing does not blur the
    // preview. A 2000 x 1000 picture in a 500 x 500 view becomes 490 x 245.
    item->setPixmap(pixmap.scaled(std::max(w, 1), std::max(h, 1), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    scene->setSceneRect(item->boundingRect());
}

void ConvertToBitmapDialog::on_sliderDPI_valueChanged(int value)
{
    SetDPI(value);
    ScheduleRender();
}

void ConvertToBitmapDialog::on_sbDPI_valueChanged(int value)
{
    SetDPI(value);
    ScheduleRender();
}

void ConvertToBitmapDialog::on_rbRender_FillAll_clicked()
{
    UpdateRenderType();
}

void ConvertToBitmapDialog::on_rbRender_NoFill_clicked()
{
    UpdateRenderType();
}

void ConvertToBitmapDialog::on_rbRender_UseCuts_clicked()
{
    UpdateRenderType();
}

void ConvertToBitmapDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Resize events can come before SetUp; FitPreview then returns because there is no item yet.
    FitPreview();
}

void ConvertToBitmapDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The fit made during SetUp may have used the view's size from before the layout was applied.
    FitPreview();
}
