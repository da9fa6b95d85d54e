/*
 * Holds the canvas's view of the work area and turns pointer input into changes of it. The view's
 * state is a centre in world millimetres and a zoom relative to fitting the whole bed;
 * UpdateViewTransform derives both matrices and the shared pixel scales from them, so it has to
 * run after either changes and before a matrix is read. Zooming and centring finish in
 * NotifyViewChanged, which also tells the tool and listeners. Stroke pictures finished on worker
 * threads come back as queued calls that complete the kept pictures and repaint.
 */
#include "canvas/editwindow.h"

#include "document/bitmapshape.h"
#include "canvas/editwindow_toolcall.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// UI thread only, but read by code that must not see a half-built window.
std::atomic<EditWindow*> currentCanvas{nullptr};
// Refreshed with every view transform; read by tools and snapping.
std::atomic<float> worldPerPixel{1.0f};
std::atomic<float> pixelsPerWorld{1.0f};

float ClampZoom(float z)
{
    if (!(z >= EditWindow::MinZoom))  // also catches NaN
        return EditWindow::MinZoom;
    return std::min(z, EditWindow::MaxZoom);
}

// False while there is no application state or no preferences yet.
bool MirrorX()
{
    AppState* s = AppState::Current();
    return s && s->preferences && s->preferences->MirrorX;
}

bool MirrorY()
{
    AppState* s = AppState::Current();
    return s && s->preferences && s->preferences->MirrorY;
}
}  // namespace

EditWindow::EditWindow(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    // Move events are needed with no button held, as the cursor position is followed then too.
    setMouseTracking(true);
    const QSizeF area = RealWorkArea();
    centre_ = QPointF(area.width() / 2.0, area.height() / 2.0);
    // Moves the selection's dashes and the layer highlight for the
    // canvas's whole life.
    animationTimer_.start(100, Qt::CoarseTimer, this);
    // Very long outlines are drawn away from this thread (see DenseStrokes);
    // their picture shows at the next repaint, asked for from there.
    renderer_.SetStrokesReadyCallback([this] {
        // The callback runs on a drawing thread, so the work is queued to the window's own. With
        // the window as context, Qt drops a call still queued when the window is destroyed.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The kept picture is completed with the finished strokes
                // and only the selection is laid over it again. A word that
                // finds no picture waiting (an earlier picture's, or one
                // laid already) asks for nothing: a picture still being
                // drawn sends its own.
                if (renderer_.ComposeReadyStrokes(designPicture_))
                    marksDirty_ = rect();
                else if (renderer_.StrokesReadyToLay())
                    designDirty_ = true;
                else
                    return;
                QWidget::update();
            },
            Qt::QueuedConnection);
    });
    marksRenderer_.SetStrokesReadyCallback([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A large selection is not walked a second time for its
                // finished picture.
                if (!marksRenderer_.ComposeReadyStrokes(markedPicture_)) {
                    if (!marksRenderer_.StrokesReadyToLay())
                        return;
                    marksDirty_ = rect();
                }
                QWidget::update();
            },
            Qt::QueuedConnection);
    });
}

EditWindow::~EditWindow()
{
    EditWindow* self = this;
    // Clears the pointer only if it still names this window; another one made current meanwhile
    // stays. The exchange writes to its first argument on failure, hence the local copy.
    currentCanvas.compare_exchange_strong(self, nullptr);
}

EditWindow* EditWindow::Current() { return currentCanvas.load(); }

void EditWindow::SetCurrent(EditWindow* canvas) { currentCanvas.store(canvas); }

float EditWindow::WorldPerPixel() { return worldPerPixel.load(); }

float EditWindow::PixelsPerWorld() { return pixelsPerWorld.load(); }

QSizeF EditWindow::RealWorkArea() const
{
    AppState* s = AppState::Current();
    if (!s)
        return QSizeF(0, 0);
    return QSizeF(s->workArea.width, s->workArea.height);
}

QSizeF EditWindow::ViewWorkArea() const
{
    const QSizeF real = RealWorkArea();
    // Without a device the bed is 0 x 0; a 1 mm floor keeps the scale finite.
    auto floor1 = [](double v) { return std::isfinite(v) && v >= 1.0 ? v : 1.0; };
    return QSizeF(floor1(real.width()), floor1(real.height()));
}

void EditWindow::UpdateViewTransform()
{
    const QSizeF area = ViewWorkArea();
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    // The tighter direction decides, so the whole bed fits at zoom 1: a 400 x 200 mm bed in an 800
    // x 600 widget gives min(2, 3) = 2 pixels per mm.
    const double s = std::min(w / area.width() * zoom_, h / area.height() * zoom_);
    QTransform t;
    // A point passes through these steps last to first: the centre is subtracted, the result
    // scaled, then moved to the widget's middle. World y grows upwards and widget y downwards, so
    // the unmirrored y scale is the negative one.
    t.translate(w / 2.0, h / 2.0);
    t.scale(MirrorX() ? -s : s, MirrorY() ? s : -s);
    t.translate(-centre_.x(), -centre_.y());
    view_ = t;
    inverse_ = t.inverted();
    worldPerPixel.store(static_cast<float>(1.0 / s));
    pixelsPerWorld.store(static_cast<float>(s));
}

QPointF EditWindow::WorldToWidget(const QPointF& world) const { return view_.map(world); }

QPointF EditWindow::WidgetToWorld(int x, int y) const { return inverse_.map(QPointF(x, y)); }

// The transform comes first, so that the tool and the listeners find the new scale.
void EditWindow::NotifyViewChanged()
{
    UpdateViewTransform();
    if (tool_) {
        ToolCall call(this);
        tool_->Activated();
    }
    emit ViewChanged();
    update();
}

void EditWindow::ZoomAt(const QPointF& widgetPoint, float factor)
{
    // At a limit the zoom could not change, yet the centre would still drift towards the pointer.
    if ((zoom_ == MinZoom && factor < 1.0f) || (zoom_ == MaxZoom && factor > 1.0f))
        return;
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return;
    UpdateViewTransform();
    const QPointF p = inverse_.map(widgetPoint);
    // Keeps the world point under the pointer in place when the zoom takes the whole factor: with
    // centre 100, point 140 and factor 2 the centre becomes 120, and half the distance at twice
    // the scale is the same number of pixels.
    centre_ = centre_ + (p - centre_) * (1.0 - 1.0 / factor);
    zoom_ = ClampZoom(zoom_ * factor);
    NotifyViewChanged();
}

// Zooms about the view's centre. An unusable factor leaves the zoom alone, but the notification
// still goes out.
void EditWindow::ZoomBy(float factor)
{
    if (factor > 0.0f && std::isfinite(factor))
        zoom_ = ClampZoom(zoom_ * factor);
    NotifyViewChanged();
}

void EditWindow::CentreOnWorkArea()
{
    const QSizeF area = ViewWorkArea();
    centre_ = QPointF(area.width() / 2.0, area.height() / 2.0);
    NotifyViewChanged();
}

void EditWindow::ZoomToRect(const QPointF& a, const QPointF& b)
{
    centre_ = (a + b) / 2.0;
    double e = std::fabs(a.x() - b.x());
    double f = std::fabs(a.y() - b.y());
    // A rectangle without width or height counts as 1 mm there, which avoids dividing by zero.
    if (e == 0.0)
        e = 1.0;
    if (f == 0.0)
        f = 1.0;
    const QSizeF area = ViewWorkArea();
    // The 0.96 leaves a margin: a 100 x 100 mm rectangle on a 400 x 200 mm bed gives 0.96 * min(4,
    // 2) = 1.92.
    zoom_ = ClampZoom(static_cast<float>(0.96 * std::min(area.width() / e, area.height() / f)));
    NotifyViewChanged();
}

void EditWindow::PanByPixels(float dx, float dy)
{
    UpdateViewTransform();
    // The magnitude of m11 is pixels per mm whichever way x is mirrored.
    const double m = 1.0 / std::fabs(view_.m11());
    centre_.rx() -= dx * m;
    centre_.ry() += dy * m;
    UpdateViewTransform();
    update();
}

void EditWindow::DragViewByPixels(float dx, float dy)
{
    // PanByPixels assumes an unmirrored view; flipping the sign on a mirrored axis keeps the
    // design moving with the pointer.
    PanByPixels(MirrorX() ? -dx : dx, MirrorY() ? -dy : dy);
}

void EditWindow::WheelZoom(const QPointF& widgetPoint, int angleDelta, bool vertical)
{
    if (!vertical)
        return;
    AppState* s = AppState::Current();
    const bool invert = s && s->preferences && s->preferences->InvertMouseZoom;
    wheelAccumulator_ += invert ? -angleDelta : angleDelta;
    const int n = wheelAccumulator_ / 40;
    // The remainder keeps its sign and waits for the next event, so small steps add up: a delta of
    // 100 gives n = 2 and leaves 20.
    wheelAccumulator_ %= 40;
    if (n == 0)
        return;
    const float k = n / 3.0f;
    // A delta of 120 gives k = 1. The bases are reciprocal (1 / 0.85 = 1.1764705), so equal turns
    // in and out cancel.
    const float factor = k >= 0 ? std::pow(1.1764705f, k) : std::pow(0.85f, -k);
    ZoomAt(widgetPoint, factor);
}

void EditWindow::TrackCursor(const QPoint& pixel, Qt::KeyboardModifiers modifiers)
{
    UpdateViewTransform();
    const QPointF p = WidgetToWorld(pixel.x(), pixel.y());
    QPointF shown = p;
    AppState* s = AppState::Current();
    if (!(modifiers & Qt::ControlModifier) && s && s->preferences) {
        Point2 q{static_cast<float>(p.x()), static_cast<float>(p.y())};
        s->preferences->SnapToGrid(q);
        // The reach is fixed in pixels, so it shrinks in millimetres as the view zooms in: at 2
        // pixels per mm a grid snap of 1 captures within 2.5 mm. Control shows the unsnapped
        // position.
        const double capture = s->preferences->GetGridSnap() * (1.0 / std::fabs(view_.m11())) * 5.0;
        if (std::hypot(q.x - p.x(), q.y - p.y()) < capture)
            shown = QPointF(q.x, q.y);
    }
    ShowCursorPosition(shown);
}

QString EditWindow::CursorText(const QPointF& world)
{
    const int mode = CurrentDisplayUnits().mode;
    // Modes 2 to 5 show inches to three decimals, so 25.4 mm reads 1.000; other modes show
    // millimetres to two.
    if (mode >= 2 && mode <= 5) {
        const double k = 0.03937008;
        return QStringLiteral("x: %1, y: %2 in  ")
            .arg(QString::number(world.x() * k, 'f', 3), QString::number(world.y() * k, 'f', 3));
    }
    return QStringLiteral("x: %1, y: %2 mm  ")
        .arg(QString::number(world.x(), 'f', 2), QString::number(world.y(), 'f', 2));
}

void EditWindow::ShowCursorPosition(const QPointF& world)
{
    // Compared before lastCursor_ is overwritten; the first position counts as a move.
    const bool moved = !hasCursor_ || world != lastCursor_;
    lastCursor_ = world;
    hasCursor_ = true;
    QString status;
    if (tool_) {
        ToolCall call(this);
        tool_->GetStatusText(status);
    }
    cursorText_ = CursorText(world) + status;
    emit CursorTextChanged(cursorText_);
    AppState* s = AppState::Current();
    // The cross-hair lies over the kept picture of the design.
    if (moved && s && s->preferences && s->preferences->ShowFullSpanCursor)
        QWidget::update();
}
