// Printing the design on a paper printer or a print driver: at true size
// when it fits the page, centred, in black or in the layers' colours.
#include "canvas/editwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"

namespace {

// The outline of a shape placed by `world` as a painter path in page pixels.
QPainterPath OutlinePath(Shape* shape, const Matrix2x3& world, const QTransform& toPage)
{
    QPainterPath out;
    PathShape* outline = shape ? shape->GetPath() : nullptr;
    // A missing shape or one without a path gives an empty path, which adds nothing when drawn or
    // appended.
    if (!outline)
        return out;
    const QTransform t = world.ToQTransform() * toPage;
    bool open = false;
    QPointF last;
    for (const PathPrim& prim : outline->prims) {
        const PathVertex& a = outline->verts[prim.p0];
        const PathVertex& b = outline->verts[prim.p1];
        const QPointF pa = t.map(QPointF(a.Pos().x, a.Pos().y));
        const QPointF pb = t.map(QPointF(b.Pos().x, b.Pos().y));
        // A new subpath starts only where a segment does not continue the last one. Segments 0-1,
        // 1-2 and 5-6 give one run through 0, 1 and 2 and a second from 5 to 6, so connected
        // segments stay joined for filling.
        if (!open || pa != last)
            out.moveTo(pa);
        // The curve leaves by the start vertex's C0 and arrives by the end vertex's C1.
        if (prim.IsBezier())
            out.cubicTo(t.map(QPointF(a.C0().x, a.C0().y)), t.map(QPointF(b.C1().x, b.C1().y)), pb);
        else
            out.lineTo(pb);
        open = true;
        last = pb;
    }
    return out;
}

bool AnySelected(Shape* first)
{
    for (Shape* s = first; s; s = s->Next())
        if (s->selected)
            return true;
    return false;
}

} // namespace

// The scale is in pixels per millimetre, and the larger of design and page sets it, so a design is
// shrunk to fit but never enlarged. On a page of 200 x 280 mm and 2000 x 2800 pixels, a design 100
// mm wide prints at 10 pixels per mm, its true size; one 400 mm wide gets 2000 / 400 = 5, half
// size.
QTransform EditWindow::PrintTransform(const QRectF& pagePixels, const QSizeF& pageMm, const QRectF& bounds,
                                      bool mirrorX, bool mirrorY)
{
    const double s = std::min(pagePixels.width() / std::max(bounds.width(), pageMm.width()),
                              pagePixels.height() / std::max(bounds.height(), pageMm.height()));
    QTransform t;
    // QTransform applies the last call first: the design's centre moves to zero, is scaled, then
    // goes to the middle of the page. Only the size of pagePixels counts, not its left and top.
    t.translate(pagePixels.width() / 2.0, pagePixels.height() / 2.0);
    t.scale(mirrorX ? -s : s, mirrorY ? s : -s);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t;
}

void EditWindow::PrintPage(QPainter& p, const QRectF& pagePixels, const QSizeF& pageMm, bool colour,
                           bool selectionOnly)
{
    AppState* app = AppState::Current();
    if (!app || !app->document)
        return;
    Document& doc = *app->document;
    const Preferences* prefs = app->preferences.get();

    // A selection prints alone, placed by its own bounds.
    QRectF bounds;
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next()) {
        if (selectionOnly && !s->selected)
            continue;
        const Rect2 b = s->GetBounds();
        // A null rectangle is ignored by united, so the first shape sets the bounds and the page's
        // zero point is not drawn into them.
        bounds = bounds.united(QRectF(b.x, b.y, b.w, b.h));
    }
    const QTransform toPage =
        PrintTransform(pagePixels, pageMm, bounds, prefs && prefs->MirrorX, prefs && prefs->MirrorY);
    if (AppState::DebugLogging) {
        const double dpmm = pagePixels.width() / std::max(pageMm.width(), 1e-6);
        qDebug() << "Page DPmm:" << dpmm << "DPI:" << dpmm * 25.4;
    }

    // This renderer only sorts the shapes into layers and gives their order; the drawing below is
    // done straight on the printer's painter.
    ShapeRenderer renderer;
    ShapeRenderer::Frame frame;
    frame.view = toPage;
    // The page mapped back into the world, so the frame's visible area is the paper and not the
    // canvas window.
    const QRectF world = toPage.inverted().mapRect(QRectF(QPointF(0, 0), pagePixels.size()));
    frame.visibleWorld = Rect2(float(world.x()), float(world.y()), float(world.width()), float(world.height()));
    frame.visibleWidget = QRectF(QPointF(0, 0), pagePixels.size());
    const float tolerance = prefs ? prefs->DisplayTolerance : 1.0f;
    frame.flatness = tolerance * tolerance;
    frame.pixelsPerMm = float(std::fabs(toPage.m11()));
    renderer.SetFrame(frame);
    renderer.ClearLayerBuckets();
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
        if (!selectionOnly || s->selected)
            renderer.CollectShapeBuckets(s, Matrix2x3::Identity, 0, false, false);

    for (ShapeRenderer::LayerBucket* bucket : renderer.BucketsByPriority()) {
        const CutSetting* layer = bucket->layer;
        if (!layer || bucket->entries.empty())
            continue;
        // One colour serves the whole bucket, taken from its first entry, which is why empty
        // buckets are skipped above.
        const QColor layerColour = ShapeRenderer::LayerColor(bucket->entries.front().shape);
        const QColor ink = colour ? layerColour : QColor(Qt::black);
        const bool image = layer->GetCutType() == CutType::Image;
        if (layer->HasAnyFill() && !image) {
            // The layer's closed shapes go into one path so that the odd-even rule works between
            // them: a circle inside a square becomes a hole, and a shape inside that circle is
            // filled again.
            QPainterPath fill;
            fill.setFillRule(Qt::OddEvenFill);
            for (const ShapeRenderer::BucketEntry& e : bucket->entries)
                if (e.shape->IsClosed())
                    fill.addPath(OutlinePath(e.shape, e.matrix, toPage));
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPath(fill);
        }
        if (layer->HasLine()) {
            p.setBrush(Qt::NoBrush);
            // The outlines are already in page pixels, so width 1 is one printer pixel; width 0 is
            // Qt's cosmetic pen, which ignores any transform.
            p.setPen(QPen(ink, colour ? 0.0 : 1.0));
            for (const ShapeRenderer::BucketEntry& e : bucket->entries)
                if (e.shape->layer && !e.shape->layer->hide)
                    p.drawPath(OutlinePath(e.shape, e.matrix, toPage));
        }
        if (image) {
            for (const ShapeRenderer::BucketEntry& e : bucket->entries) {
                if (e.shape->GetType() != ShapeType::Bitmap || layer->hide)
                    continue;
                auto* bitmap = static_cast<BitmapShape*>(e.shape);
                const double w = 2.0 * bitmap->halfWidth;
                const double h = 2.0 * bitmap->halfHeight;
                bitmap->RefreshIfStale();
                const QPixmap& pixmap = bitmap->GetDisplayPixmap(1.0f);
                if (pixmap.isNull() || !(w > 0.0) || !(h > 0.0))
                    continue;
                // The picture needs its own transform, while the paths of later layers expect
                // plain page pixels, so the painter's state is put back after each one.
                p.save();
                QTransform t = QTransform::fromTranslate(-w / 2.0, -h / 2.0) * e.matrix.ToQTransform() * toPage;
                // A hair of rotation makes print drivers take the smooth
                // path for the picture.
                t.rotate(1e-5);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.setTransform(t);
                p.drawPixmap(QRectF(0, 0, w, h), pixmap, QRectF(pixmap.rect()));
                p.restore();
            }
        }
    }
}

// Returns the number of shapes in the document, not whether anything was printed: a cancelled
// dialog or a printer that fails to start gives the same count, and 0 means there was nothing to
// print.
int EditWindow::Print(bool colour)
{
    AppState* app = AppState::Current();
    const int count = app && app->document ? app->document->CountShapes() : 0;
    if (count == 0)
        return 0;

    QPrinter printer(QPrinter::HighResolution);
    const bool offerSelection = AnySelected(app->document->GetFirstShape());
    bool accepted = false;
    // When set, this callback stands in for the dialog: it gets the printer to set up and answers
    // whether to go on.
    if (printDialogSeam_) {
        accepted = printDialogSeam_(printer, offerSelection);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QCoreApplication::translate("EditWindow", "Print your design"));
        if (offerSelection)
            dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return count;

    // Dates, serial numbers and CSV fields print with their values.
    app->document->ReloadVariableTextTable(false);
    // Kept so that the user's setting can be put back below; the switch has to be on before the
    // refresh for the values to be filled in.
    const bool textWas = app->VariableTextEnabled;
    app->VariableTextEnabled = true;
    app->document->RefreshVariableText();

    const bool selectionOnly = offerSelection && printer.printRange() == QPrinter::Selection;
    // While this is set, paintEvent returns at once, so the canvas draws no frame during the
    // print.
    printing_ = true;
    const QRectF pagePixels = printer.pageRect(QPrinter::DevicePixel);
    const QSizeF pageMm = printer.pageRect(QPrinter::Millimeter).size();
    QPainter painter;
    if (painter.begin(&printer)) {
        PrintPage(painter, pagePixels, pageMm, colour, selectionOnly);
        painter.end();
    } else {
        MessageBoxCritical(QCoreApplication::translate("EditWindow", "Print your design"),
                           QCoreApplication::translate("EditWindow", "The printer could not be started."), false,
                           false, this);
    }
    printing_ = false;

    // Reached whether or not the printer started. The second refresh returns the texts to the
    // restored setting, and update has the canvas walk the design again.
    app->VariableTextEnabled = textWas;
    app->document->RefreshVariableText();
    update();
    return count;
}
