/*
 * Replays a plan's paths as simulated device moves and shows them up to a chosen time step.
 * SetPlan runs the whole simulation once for its totals and rewinds it; paintEvent then steps the
 * same simulator forward, adding finished blocks to a cached image and laying the unfinished move
 * and a crosshair over it on the widget. The simulator's position and the cached pixels belong
 * together, so a change of view, size or plan calls RestartDrawing, which rewinds the one and
 * marks the other for clearing. Long drawings are spread over several paints, which the timer
 * keeps asking for. SaveImage borrows the same simulator and has to rewind it afterwards.
 */
#include "planning/simulationwidget.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/regularfile.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"

namespace {

// Looked up at each call, so a changed preference takes effect at the next UpdateTransform.
// Without preferences nothing is mirrored.
bool MirrorX()
{
    const Preferences* p = CurrentPreferences();
    return p && p->MirrorX;
}

bool MirrorY()
{
    const Preferences* p = CurrentPreferences();
    return p && p->MirrorY;
}

bool Backlash()
{
    const AppState* app = AppState::Current();
    return app && app->previewBacklash;
}

QPointF ToQt(const Point2& p)
{
    return QPointF(p.x, p.y);
}

} // namespace

SimulationWidget::SimulationWidget(QWidget* parent)
    : QWidget(parent)
    , crosshairPen(QColor(255, 64, 64), 2)
{
    setMinimumSize(64, 64);
    // With tracking off, move events come only while a button is held.
    setMouseTracking(false);
    RestartDrawing();
    timerId = startTimer(100);
}

SimulationWidget::~SimulationWidget() = default;

// Rounds to the nearest step and adds one, so the last step lies past the end of the run: a total
// worth 2.3 steps gives int(2.8) + 1 = 3, and a total of 0 gives 1.
int SimulationWidget::StepCountFor(double totalSeconds)
{
    // A total that is not finite (or absurdly long) must still give a slider
    // range.
    if (!std::isfinite(totalSeconds) || totalSeconds < 0.0)
        return 1;
    const double steps = totalSeconds * StepsPerSecond + 0.5;
    // Compared as a double before the cast, because converting a value beyond int's range is
    // undefined.
    if (steps >= double(INT_MAX - 1))
        return INT_MAX - 1;
    return int(steps) + 1;
}

void SimulationWidget::SetPlan(CutBuilder* newPlan, const Point2& start, bool fitView)
{
    plan = newPlan;
    stepCount = 0;
    currentStep = 0;

    simulator.paths.clear();
    if (plan) {
        for (Shape* s : plan->shapes) {
            if (s && s->GetType() == ShapeType::Path)
                simulator.paths.push_back({static_cast<PathShape*>(s), s->layer});
        }
    }
    AppState* app = AppState::Current();
    simulator.LoadSettings(app ? app->deviceProfile : nullptr);
    // The replay runs on the look-ahead of the device's controller, as the
    // estimate at job start does.
    simulator.settings.TakePlannerDepth(app ? app->protocol.get() : nullptr);
    simulator.startPosition = start;
    QElapsedTimer timer;
    timer.start();
    simulator.Simulate();
    qDebug().noquote() << "Simulation took" << timer.elapsed() << "ms";

    // The totals are taken before the rewind below, so they do not depend on what Reset leaves
    // behind.
    cutDistance = simulator.cutDistance;
    cutTime = simulator.cutTime;
    rapidDistance = simulator.rapidDistance;
    rapidTime = simulator.rapidTime;
    totalTime = simulator.totalTime;
    stepCount = StepCountFor(totalTime);
    simulator.Reset(false);

    bounds = plan ? plan->GetBounds() : Rect2();
    RestartDrawing();
    // Starts at the last step, so a new plan appears fully drawn. The paint that update() asks for
    // runs later and sees this value.
    currentStep = stepCount;
    update();

    if (fitView || !viewInitialised) {
        Rect2 b = bounds;
        // Written as a negated comparison so that a NaN size also falls back to the 100 by 100
        // view.
        if (!(b.w > 0.0f) || !(b.h > 0.0f))
            b = Rect2(0, 0, 100, 100);
        viewWidth = b.w;
        viewHeight = b.h;
        viewCentre = Point2(b.x + b.w / 2, b.y + b.h / 2);
        // Stays false for a plan without extent, so the next plan is fitted even when the caller
        // does not ask for it.
        viewInitialised = bounds.w > 0.0f || bounds.h > 0.0f;
        UpdateTransform();
    }
}

// Rewinds the simulator and has the next paint clear the cache. It does not schedule that paint;
// callers do so with update().
void SimulationWidget::RestartDrawing()
{
    simulator.Reset(false);
    drawingComplete = false;
    redrawAll = true;
    penGrey = -1;
}

// Fits viewWidth by viewHeight into the widget at one scale for both axes, then applies the zoom.
// A 400 by 300 widget showing 100 by 100 at zoom 1 gets min(4, 3) = 3 pixels per unit, hence a
// pixelSize of 1/3. The lower limits keep the divisions away from zero.
void SimulationWidget::UpdateTransform()
{
    const float w = std::max(1, width());
    const float h = std::max(1, height());
    const float s = std::min(w / std::max(viewWidth, 1e-6f), h / std::max(viewHeight, 1e-6f)) * zoom;
    QTransform t;
    // QTransform applies the last call to a point first: the view centre moves to the origin, is
    // scaled, then lands mid-widget. Y is negated when not mirrored, since widget y runs
    // downwards.
    t.translate(w / 2, h / 2);
    t.scale(MirrorX() ? -s : s, MirrorY() ? s : -s);
    t.translate(-viewCentre.x, -viewCentre.y);
    worldToWidget = t;
    widgetToWorld = t.inverted();
    pixelSize = float(std::fabs(widgetToWorld.m11()));
}

void SimulationWidget::ZoomBy(float factor)
{
    zoom = std::clamp(zoom * factor, MinZoom, MaxZoom);
    RestartDrawing();
    UpdateTransform();
    update();
}

SimulationWidget::Colours SimulationWidget::CurrentColours(bool forSave, bool transparent) const
{
    Colours c;
    c.background = invert ? QColor(0, 0, 0) : QColor(255, 255, 255);
    c.line = invert ? QColor(255, 255, 255) : QColor(0, 0, 0);
    if (!forSave && Backlash())
        c.line = invert ? QColor(32, 32, 32) : QColor(224, 224, 224);
    // Only the alpha goes. The colour stays, because PenFor judges by its lightness which way to
    // shade.
    if (transparent)
        c.background.setAlpha(0);
    return c;
}

// Negative power marks a traversal. False means the move is not to be drawn, and the pen is left
// as it was. When shading, power 0.25 gives int(63.75) = 63, used as it is on black and as 255 -
// 63 = 192 on white, so more power means more contrast.
bool SimulationWidget::PenFor(float power, const Colours& colours, QPen& pen) const
{
    if (power < 0.0f) {
        if (!showTraversals)
            return false;
        pen = QPen(QColor(255, 0, 0, 64), 1);
        return true;
    }
    QColor line = colours.line;
    if (shadeByPower) {
        int grey = std::clamp(int(power * 255.0f), 0, 255);
        if (colours.background.lightness() > 127)
            grey = 255 - grey;
        line = QColor(grey, grey, grey);
    }
    pen = QPen(line, 1);
    return true;
}

// Returns true once the simulator has no more finished blocks up to currentStep, false when time
// ran out. After false, the next call carries on from the simulator's position, so nothing may
// rewind it in between without clearing the target image too.
bool SimulationWidget::DrawFinishedBlocks(QPainter& painter, const Colours& colours, bool timeLimited)
{
    const Preferences* prefs = CurrentPreferences();
    const bool reduceMotion = prefs && prefs->ReduceMotion;
    simulator.targetTime = double(currentStep) / StepsPerSecond;
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    QPen pen;
    bool traversalPen = false;
    // Each call gets a fresh painter, so the pen remembered from the last call no longer holds.
    penGrey = -1;
    for (;;) {
        if (!simulator.StepTo())
            return true;
        const SimBlock& b = simulator.LastFinishedBlock();
        if (b.power < 0.0f) {
            if (showTraversals) {
                if (!traversalPen) {
                    PenFor(-1.0f, colours, pen);
                    painter.setPen(pen);
                    traversalPen = true;
                    penGrey = -1;
                }
                painter.drawLine(worldToWidget.map(ToQt(b.start)), worldToWidget.map(ToQt(b.end)));
            }
        } else {
            // The pen changes only when the shade does.
            const int grey = shadeByPower ? std::clamp(int(b.power * 255.0f), 0, 255) : 256;
            if (grey != penGrey || traversalPen) {
                PenFor(b.power, colours, pen);
                painter.setPen(pen);
                penGrey = grey;
                traversalPen = false;
            }
            painter.drawLine(worldToWidget.map(ToQt(b.start)), worldToWidget.map(ToQt(b.end)));
        }
        // The clock is read only at every 1024th block to keep the loop cheap. With reduced motion
        // the whole drawing is done in one paint.
        if (timeLimited && !reduceMotion && (++count & 1023) == 0 && clock.elapsed() > 100)
            return false;
    }
}

// Reads the simulator where DrawFinishedBlocks left it, so it has to run after that. On screen it
// goes to the widget and not the cache, as a part-drawn move would otherwise stay behind in the
// cached pixels.
void SimulationWidget::DrawMoveInProgress(QPainter& painter, const Colours& colours, bool crosshair)
{
    Point2 start, end;
    float power = -1.0f;
    float fraction = 0.0f;
    simulator.GetCurrentMove(start, end, power, fraction);
    const Point2 at = Point2::Lerp(start, end, fraction);
    QPen pen;
    if (fraction > 0.0f && PenFor(power, colours, pen)) {
        painter.setPen(pen);
        painter.drawLine(worldToWidget.map(ToQt(start)), worldToWidget.map(ToQt(at)));
    }
    if (crosshair) {
        // The arms are added after mapping, so the crosshair keeps its 8 pixel reach at any zoom.
        const QPointF c = worldToWidget.map(ToQt(at));
        painter.setPen(crosshairPen);
        painter.drawLine(c + QPointF(-8, 0), c + QPointF(8, 0));
        painter.drawLine(c + QPointF(0, -8), c + QPointF(0, 8));
    }
}

void SimulationWidget::DrawWorkArea(QPainter& painter)
{
    const AppState* app = AppState::Current();
    if (!app)
        return;
    const QRectF area(worldToWidget.map(QPointF(0, 0)),
                      worldToWidget.map(QPointF(app->workArea.altWidth, app->workArea.altHeight)));
    painter.setPen(QPen(QColor(0, 255, 0, 48), 2));
    painter.setBrush(Qt::NoBrush);
    // Flipped axes can swap the mapped corners; normalized() restores a positive width and height.
    painter.drawRect(area.normalized());
}

void SimulationWidget::paintEvent(QPaintEvent*)
{
    if (cache.isNull() || cache.size() != size()) {
        cache = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be filled and all blocks drawn again.
        RestartDrawing();
    }
    const Colours colours = CurrentColours(false, false);
    const Preferences* prefs = CurrentPreferences();
    {
        // This painter's scope ends before the cache is drawn onto the widget below.
        QPainter painter(&cache);
        if (redrawAll || simulator.paths.empty()) {
            cache.fill(colours.background);
            UpdateTransform();
            redrawAll = false;
            painter.setRenderHint(QPainter::Antialiasing, false);
            DrawWorkArea(painter);
        }
        painter.setRenderHint(QPainter::Antialiasing, !prefs || prefs->Antialiasing);
        if (!drawingComplete)
            drawingComplete = DrawFinishedBlocks(painter, colours, true);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, cache);
    painter.setRenderHint(QPainter::Antialiasing, !prefs || prefs->Antialiasing);
    DrawMoveInProgress(painter, colours, true);
}

// Renders at the widget's size and up to the current step, without work area, crosshair or time
// limit. Failures return false and fill in error if one was given.
bool SimulationWidget::SaveImage(const QString& name, bool transparent, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = tr("Could not save the image \"%1\": %2").arg(QDir::toNativeSeparators(name), reason);
        return false;
    };
    const QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return fail(tr("the file type is not supported"));
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    const Colours colours = CurrentColours(true, transparent);
    image.fill(colours.background);
    {
        QPainter painter(&image);
        const Preferences* prefs = CurrentPreferences();
        painter.setRenderHint(QPainter::Antialiasing, !prefs || prefs->Antialiasing);
        UpdateTransform();
        simulator.Reset(false);
        DrawFinishedBlocks(painter, colours, false);
        DrawMoveInProgress(painter, colours, false);
    }
    // The widget's own drawing was rewound by the replay.
    RestartDrawing();
    update();

    QSaveFile file(name);
    QString reason;
    if (!RegularFile::OpenForSaving(file, reason))
        return fail(reason);
    QImageWriter writer(&file, format);
    // JPEG has no alpha channel, so the image is converted to an opaque format first.
    if (!writer.write(format == "jpg" || format == "jpeg" ? image.convertToFormat(QImage::Format_RGB32) : image)) {
        // Keeps partly written output from being committed under the name.
        file.cancelWriting();
        return fail(writer.errorString());
    }
    if (!RegularFile::Commit(file, reason))
        return fail(reason);
    return true;
}

void SimulationWidget::wheelEvent(QWheelEvent* event)
{
    const Preferences* prefs = CurrentPreferences();
    int delta = event->angleDelta().y();
    if (prefs && prefs->InvertMouseZoom)
        delta = -delta;
    // Small deltas add up until they reach 40, a third of a usual 120 unit notch. A delta of 50
    // gives one step and leaves 10; -50 gives -1 and leaves -10.
    wheelRemainder += delta;
    const int n = wheelRemainder / 40;
    wheelRemainder %= 40;
    if (n == 0)
        return;
    // 1.1764705 is 1 / 0.85, so a notch in and a notch out cancel.
    const float factor = n > 0 ? float(std::pow(1.1764705, n / 3.0)) : float(std::pow(0.85, -n / 3.0));
    const QPointF w = widgetToWorld.map(event->position());
    const Point2 p(float(w.x()), float(w.y()));
    // With the scale grown by factor, the point under the cursor stays put: for p = 10, centre 0
    // and factor 2 the new centre is 5, half the distance at twice the scale. It needs the old
    // widgetToWorld, so UpdateTransform comes later.
    viewCentre = p - (p - viewCentre) / factor;
    zoom = std::clamp(zoom * factor, MinZoom, MaxZoom);
    RestartDrawing();
    UpdateTransform();
    update();
    event->accept();
}

void SimulationWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        dragging = true;
        lastMouse = event->pos();
    }
}

void SimulationWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    const QPoint d = event->pos() - lastMouse;
    lastMouse = event->pos();
    // The view follows the hand, mirrored like the device output.
    const float sx = MirrorX() ? -1.0f : 1.0f;
    const float sy = MirrorY() ? -1.0f : 1.0f;
    // The centre moves against the hand: at a pixelSize of 0.5, dragging 10 pixels right lowers x
    // by 5. The y sign is opposite because widget y runs downwards.
    viewCentre.x -= sx * d.x() * pixelSize;
    viewCentre.y += sy * d.y() * pixelSize;
    RestartDrawing();
    UpdateTransform();
    update();
}

void SimulationWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        dragging = false;
}

// Qt sends this in place of the second press, so dragging stays false and moves before the release
// do not shift the view.
void SimulationWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton)
        return;
    // Slightly below 1, which leaves a margin around the viewWidth by viewHeight extent.
    zoom = 0.92f;
    viewCentre = Point2(bounds.x + bounds.w / 2, bounds.y + bounds.h / 2);
    UpdateTransform();
    RestartDrawing();
    update();
}

void SimulationWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Carries on a drawing that ran out of time; once it is complete the ticks cause no more
    // paints.
    if (!drawingComplete)
        update();
}
