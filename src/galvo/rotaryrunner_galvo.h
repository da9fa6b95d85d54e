#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/clock.h"
#include "foundation/matrix2x3.h"
#include "galvo/rotaryslice.h"
#include "gcode/galvorotarysettings.h"

class CutBuilder;
class DeviceProfile;
class Protocol;
class Shape;

namespace Ui {
class RotaryRunner_Galvo;
}

// The "Rotary Marking" dialog: marks a job around a cylinder on a galvo
// machine slice by slice. It cuts the plan into slices, turns the rotary to
// each, has the protocol mark one job per slice, then a closing job and an
// optional return to the start. Two timers on the UI thread drive it: the
// run timer steps the state machine, the input timer polls the machine's
// external inputs.
class RotaryRunner_Galvo : public QDialog
{
    Q_OBJECT

public:
    explicit RotaryRunner_Galvo(QWidget* parent = nullptr);
    ~RotaryRunner_Galvo() override;

    void Setup(Protocol* protocol, DeviceProfile* device, CutBuilder* plan, const QList<Shape*>& shapes,
               const Matrix2x3& outputTransform);

    // What the dialog asks of the main window. rebuildPlan makes the plan
    // again from the kept shapes (false when cancelled); afterRun advances
    // what a finished run moves on (variable text, rotating fills) and
    // answers whether the plan has to be built again; runModal runs the
    // rotary set-up dialog. Empty hooks: the plan is rebuilt here, nothing
    // moves on, and the set-up runs with exec().
    struct Hooks
    {
        std::function<bool(CutBuilder& plan)> rebuildPlan;
        std::function<bool()> afterRun;
        std::function<int(QDialog* dialog)> runModal;
    };
    void SetHooks(Hooks h) { hooks = std::move(h); }

    Ui::RotaryRunner_Galvo* Form() const { return ui.get(); }
    int RunState() const { return state; }
    bool IsPaused() const { return paused; }
    bool PlanValid() const { return planValid; }
    const GalvoRotarySettings& Settings() const { return settings; }
    int SliceCount() const { return sliceCount; }
    int PositionSteps() const { return positionSteps; }

    void LoadRotarySettings();
    // One step of the run state machine (the run timer's work).
    void RunStep();
    // The external inputs, as the 50 ms poll sees them.
    void PollInputs();

public slots:
    void on_pbStart_clicked();
    void on_pbSetup_clicked();
    void on_pbPause_clicked();
    void on_pbStop_clicked();
    void on_pbFrame_clicked();
    void on_pbShowCenter_clicked();
    void on_RotaryRunner_Galvo_finished(int result);
    void on_pbJogPos_clicked();
    void on_pbJogNeg_clicked();
    void on_pbJogZero_clicked();
    void on_pbSetZero_clicked();
    void on_cbRunWholeShapes_stateChanged(int state);
    void on_sbSplitSize_valueChanged(double value);
    void on_sbObjDiameter_valueChanged(double value);
    void on_pbSanityCheck_clicked();
    // Escape and the window's close: during a run, asks to stop it first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowPosition();
    void UpdateElapsedTime();
    void UpdateMinSplitWarning();
    void StoreForm();
    bool EnsurePlan();
    void Jog(float newPositionMm);
    void FinishRunState();
    void SetPausedText(bool nowPaused);
    // Ends a run that is under way as the window goes: stops the job it
    // started, runs the board's skipped end step and clears the flag.
    void AbandonRun();
    float DistanceFactor() const;
    RotaryGeometry Geometry() const;

    std::unique_ptr<Ui::RotaryRunner_Galvo> ui;
    Protocol* protocol = nullptr;      // not owned
    DeviceProfile* device = nullptr;   // not owned
    CutBuilder* plan = nullptr;        // not owned
    QList<Shape*> shapes;              // owned by the document
    Matrix2x3 transform;
    Hooks hooks;

    GalvoRotarySettings settings;
    bool settingsLoaded = false;
    std::vector<RotarySlice> slices;
    RotaryGeometry geometry;

    int runTimer = 0;
    int inputTimer = 0;
    int state = 0;
    int sliceCount = 0;
    int currentSlice = 0;
    float positionMm = 0;
    int positionSteps = 0;
    int lastCommanded = 0;
    bool pauseRequested = false;
    bool paused = false;
    bool stopRequested = false;
    bool firstShow = true;
    bool planValid = true;
    bool stopPressed = false;
    ClockTimer elapsed;   // on the program's clock, which tests move on
    float elapsedShown = 0;
    float accumulated = 0;
};
