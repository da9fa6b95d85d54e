#pragma once

#include <QImage>
#include <QPen>
#include <QPoint>
#include <QTransform>
#include <QWidget>

#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "planning/jobtimesimulator.h"

class CutBuilder;
class QPainter;

// The preview's drawing area: plays a cut plan back with its own job time
// simulator, cuts as dark lines and moves between cuts as pale red ones, up
// to the current step (1/200 s each). The drawing is cached in an image and
// extended incrementally; a change of view or an earlier step rewinds it.
class SimulationWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int StepsPerSecond = 200;
    static constexpr float MinZoom = 0.001f;
    static constexpr float MaxZoom = 5000.0f;

    explicit SimulationWidget(QWidget* parent = nullptr);
    ~SimulationWidget() override;

    // Simulates the plan (kept, not owned) from the start point and shows
    // the whole job; `fitView` (or a view never set) frames the plan.
    void SetPlan(CutBuilder* plan, const Point2& start, bool fitView);
    // Rewinds the playback and the drawing to the job start.
    void RestartDrawing();
    void UpdateTransform();
    void ZoomBy(float factor);
    // Draws the job up to the current step into an image of the widget's
    // size and writes it (format by the name's extension). False with a
    // message naming the file when it cannot be written.
    bool SaveImage(const QString& name, bool transparent, QString* error);

    // The number of slider steps for a job of the given length.
    static int StepCountFor(double totalSeconds);

    JobTimeSimulator& Simulator() { return simulator; }
    const QTransform& WorldToWidget() const { return worldToWidget; }

    // Statistics of the last SetPlan.
    double cutDistance = 0.0;
    double cutTime = 0.0;
    double rapidDistance = 0.0;
    double rapidTime = 0.0;
    double totalTime = 0.0;

    int stepCount = 0;
    int currentStep = 0;
    bool invert = false;
    bool showTraversals = true;
    bool shadeByPower = false;
    bool drawingComplete = false;
    bool redrawAll = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Colours {
        QColor background;
        QColor line;
    };
    Colours CurrentColours(bool forSave, bool transparent) const;
    // The pen of a block: null when it is not drawn (a move with traversals
    // hidden).
    bool PenFor(float power, const Colours& colours, QPen& pen) const;
    // Draws finished blocks until the target step is reached (or, with a
    // time limit, for about 100 ms); true when the target was reached.
    bool DrawFinishedBlocks(QPainter& painter, const Colours& colours, bool timeLimited);
    void DrawMoveInProgress(QPainter& painter, const Colours& colours, bool crosshair);
    void DrawWorkArea(QPainter& painter);

    CutBuilder* plan = nullptr;
    JobTimeSimulator simulator;
    Rect2 bounds;
    float viewWidth = 100.0f;
    float viewHeight = 100.0f;
    Point2 viewCentre{50.0f, 50.0f};
    float zoom = 0.92f;
    float pixelSize = 1.0f;
    int wheelRemainder = 0;
    bool dragging = false;
    QPoint lastMouse;
    bool viewInitialised = false;
    QTransform worldToWidget;
    QTransform widgetToWorld;
    QImage cache;
    QPen crosshairPen;
    int penGrey = -1; // grey of the line pen last set, -1 none
    int timerId = 0;
};
