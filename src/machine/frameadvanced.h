#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class ArrowKeyHandler;
class CutBuilder;
class CylinderCorrection;
class Protocol;
class Shape;
class UndoMoveShapes;
class UndoRotateShapes;
class UndoScaleShapes;

namespace Ui {
class FrameAdvanced;
}

// The "Live Framing" dialog of galvo machines. While it is open the galvo
// traces an outline of the job over and over (a bounding rectangle, a
// rubber-band hull or the shapes' contours); the arrow keys nudge, turn and
// scale the job and the traced outline follows at once; the job can be
// started, repeated, paused and stopped from the dialog, also by the
// machine's external start and stop inputs.
//
// Outline sets are lists of points in millimetres in which a point stored
// with both coordinates negated (its X below zero) starts a new outline.
// The sets are held net of the jog offset: the timer adds it back when it
// hands a set to the machine, so a pure move costs only a resend.
//
// Opener's order: construct, SetProtocol, SetHooks, SetShapes, SetOptions,
// StartFraming, exec(), then read the results.
class FrameAdvanced : public QDialog
{
    Q_OBJECT

public:
    // What the dialog asks of the window to run jobs itself. Every member
    // may be empty (the step is then skipped).
    struct Hooks
    {
        // Builds the plan of the job without output; false when none was
        // made.
        std::function<bool(CutBuilder& plan)> preparePlan;
        // Turns the plan into machine data and starts it.
        std::function<bool(CutBuilder& plan)> runPlan;
        // After a galvo job of the dialog: the board's end-of-job step and
        // the wait for it.
        std::function<void()> waitJobFinished;
        // Whether the dialog drives galvo jobs itself (the board then leaves
        // the job-completed event to it).
        std::function<void(bool on)> setDialogDrivesJobs;
        // Auto-rotating fills advance their angle; true when one changed.
        std::function<bool()> advanceAutoRotate;
        // Whether the next run outputs differently (variable text that
        // advances, auto-rotating fills).
        std::function<bool()> nextRunDiffers;
        // The window's "Confirm Start" checklist; false when the user said No.
        std::function<bool()> confirmChecklist;
    };

    // The seven outline sets.
    enum OutlineSet
    {
        JobBounds,
        ShapeBounds,
        JobHull,
        ShapeHulls,
        OuterContours,
        AllContours,
        ToolContours,
        OutlineSetCount
    };

    explicit FrameAdvanced(QWidget* parent = nullptr);
    ~FrameAdvanced() override;

    void SetProtocol(Protocol* machine) { protocol = machine; }
    // Takes the hooks; the dialog from then on drives galvo jobs itself
    // until it is destroyed.
    void SetHooks(Hooks hooks);
    // The shapes to frame (not owned; they outlive the dialog) and those
    // made for the occasion that are not in the document.
    void SetShapes(const QList<Shape*>& shapes, const QSet<Shape*>& excluded);
    // Jog permissions, whether jogs transform the document's shapes, and
    // whether Start runs the job from the dialog (else it only closes it).
    void SetOptions(bool allowMove, bool allowScale, bool allowRotate, bool applyToShapes, bool runJobs);
    void StartFraming();

    void SetFrameMode(int mode);
    void SelectFramePaths();
    void BuildFrameShapes();
    void ClearFrameShapes();
    void OrderFramePaths();
    static void OffsetFramePoints(QVector<Point2>& set, const Point2& delta);
    void ApplyJog(const Point2& delta, float newScale, float newRotation);
    void UpdateModeStatus();
    void UpdateRepeatCountLabel();
    void FreeCutBuilder();

    // ---- results and state for the opener and tests --------------------------------
    bool RotaryStartRequested() const { return rotaryStartRequested; }
    bool StartRequested() const { return startRequested; }
    Point2 Offset() const { return offset; }
    float Scale() const { return scale; }
    float Rotation() const { return rotation; }
    int FrameMode() const { return frameMode; }
    bool IsJobRunning() const { return jobRunning; }
    bool IsFraming() const { return timerId != 0; }
    const QVector<Point2>& Set(OutlineSet which) const { return sets[which]; }
    // The set the timer traces, or null.
    const QVector<Point2>* SelectedSet() const { return selectedSet; }
    Rect2 FrameBounds() const { return frameBounds; }
    int FramePathCount() const { return int(framePaths.size()); }
    int ShapeCount() const { return shapes.size(); }
    // The undo records held for the placement (rotate, scale, move).
    int HeldRecordCount() const;
    Ui::FrameAdvanced* Form() const { return ui.get(); }

    // The process-wide count of completed job cycles.
    static unsigned RepeatCounter();
    static void SetRepeatCounter(unsigned count);

    // Tick interval of the frame timer: often enough to keep the pointer
    // moving, rare enough not to flood the link with status requests.
    static constexpr int kTickMs = 20;
    // Longest wait at Start for the machine to finish a job it reports.
    static constexpr int kBusyWaitMs = 2000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private slots:
    void on_FrameAdvanced_finished(int result);
    void on_pbFrame_clicked();
    void on_pbOFrame_clicked();
    void on_pbCFrame_clicked();
    void on_cbIndividually_stateChanged(int state);
    void on_cbOutsideOnly_stateChanged(int state);
    void on_cbToolLayersOnly_stateChanged(int state);
    void on_cbRepeat_stateChanged(int state);
    void on_cbStopAt_stateChanged(int state);
    void on_pbStart_clicked();
    void on_pbPause_clicked();
    void on_pbStop_clicked();
    void on_pbResetCounter_clicked();
    void on_cbImageBounds_stateChanged(int state);

private:
    void CollectFramePaths(Shape* shape);
    void CollectBitmapInk(Shape* bitmap);
    void AppendPolyline(std::unique_ptr<Shape> flat);
    void BuildSets();
    // Hands the selected set to the machine when it is not the one it has.
    void SendSelectedSet();
    // Builds the plan when none is kept; false (and the dialog closed when
    // the user chose to see the problem shapes) when there is none.
    bool PreparePlan();
    void RunPreparedJob();
    void JobEnded();
    // Waits, at most kBusyWaitMs, while the machine reports a job running;
    // false when it still does.
    bool WaitWhileBusy();
    void StartTimer();
    void StopTimer();

    std::unique_ptr<Ui::FrameAdvanced> ui;
    Protocol* protocol = nullptr;
    Hooks hooks;
    bool rotaryStartRequested = false;
    bool startRequested = false;
    Point2 offset;
    float scale = 1.0f;
    float builtScale = 1.0f;
    float rotation = 0.0f;
    float builtRotation = 0.0f;
    bool stopRequested = false;
    bool allowMove = true;
    bool allowScale = true;
    bool allowRotate = true;
    bool applyToShapes = true;
    bool runJobs = true;
    int timerId = 0;
    int frameMode = 0;
    bool jobRunning = false;
    bool lastPaused = false;
    bool imageBounds = false;
    Point2 rotaryCentreOffset;
    QElapsedTimer jobTimer;
    std::unique_ptr<CutBuilder> preparedJob;
    std::vector<std::unique_ptr<Shape>> framePaths;
    const QVector<Point2>* selectedSet = nullptr;
    const QVector<Point2>* lastSentSet = nullptr;
    QVector<Point2> sets[OutlineSetCount];
    // Handed over when no set is chosen: nothing is traced.
    const QVector<Point2> noOutline;
    QList<Shape*> shapes;
    QSet<Shape*> excluded;
    QVector<Shape*> movedShapes;
    Rect2 frameBounds;
    bool haveFrameBounds = false;
    std::unique_ptr<UndoRotateShapes> rotateRecord;
    std::unique_ptr<UndoScaleShapes> scaleRecord;
    std::unique_ptr<UndoMoveShapes> moveRecord;
    ArrowKeyHandler* arrowKeys = nullptr;   // child of the dialog
    std::unique_ptr<CylinderCorrection> correction;
    bool correctionOn = false;
    int correctionAxis = 0;
    // The design reaches past the usable arc of the cylinder and is framed
    // clipped; the status line says so.
    bool clippedToArc = false;
};
