#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "controller/galvoexternalaxissettings.h"
#include "foundation/clock.h"

class DeviceProfile;
class Protocol;

namespace Ui {
class RepeatMarking_Galvo;
}

// Marks the current job several times in a row on a galvo machine, turning
// or moving an external axis between the runs, and counts the parts done.
// The sequence is a state machine on a 0 ms timer that polls the protocol;
// the job itself is started through the main window's job output.
class RepeatMarking_Galvo : public QDialog
{
    Q_OBJECT

public:
    // The protocol and the device are the main window's; not owned.
    RepeatMarking_Galvo(QWidget* parent, Protocol* protocol, DeviceProfile* profile);
    ~RepeatMarking_Galvo() override;

    // What the dialog asks of the main window: start one job (mode 1), and
    // frame it (true when the user chose to start from the framing). Empty
    // hooks do nothing.
    struct Hooks
    {
        std::function<void()> runJob;
        std::function<bool()> frameJob;
        // Runs a modal dialog (the axis set-up); empty: exec().
        std::function<int(QDialog*)> runModal;
    };
    void SetHooks(Hooks hooks) { this->hooks = std::move(hooks); }

    Protocol* GetProtocol() const { return protocol; }
    DeviceProfile* GetProfile() const { return profile; }
    Ui::RepeatMarking_Galvo* Form() const { return ui.get(); }
    int RunState() const { return state; }
    bool IsPaused() const { return paused; }
    const GalvoExternalAxisSettings& AxisSettings() const { return axis; }
    // The motor chosen for every repeat run of this program (0 or 1).
    static int SelectedMotor() { return selectedMotor; }
    static void SetSelectedMotor(int motor) { selectedMotor = motor == 1 ? 1 : 0; }

    void RefreshAxis();
    void ReadRunSettings();
    void ShowPosition(float position);
    void JogBy(double distance);
    // One step of the run state machine (the run timer's work).
    void RunStep();
    // The external inputs, as the 50 ms poll sees them.
    void PollInputs();

public slots:
    void on_RepeatMarking_Galvo_finished(int result);
    void on_pbStart_clicked();
    void on_pbPause_clicked();
    void on_pbStop_clicked();
    void on_pbFrame_clicked();
    void on_pbSetup_clicked();
    void on_pbCalc_clicked();
    void on_pbJogZero_clicked();
    void on_pbJogPos_clicked();
    void on_pbJogNeg_clicked();
    void on_pbSetZero_clicked();
    void on_pbClearCount_clicked();
    // Escape and the window's close: during a run, asks to stop it first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void EnterIdle();
    void HandlePauseRequest();
    void SetPausedText(bool nowPaused);
    int AxisNumber() const { return axis.axis; }
    // Ends a run that is under way: stops the job it started, runs the end
    // step the board skipped, and clears the multi-job flag.
    void AbandonRun();

    std::unique_ptr<Ui::RepeatMarking_Galvo> ui;
    Protocol* protocol;
    DeviceProfile* profile;
    Hooks hooks;

    int count = 4;
    float increment = 90;
    int delay = 50;
    bool returnFlag = true;
    GalvoExternalAxisSettings axis;

    int runTimer = 0;
    int inputTimer = 0;
    int state = 0;
    int index = 0;
    int startSteps = 0;
    int currentSteps = 0;
    float position = 0;   // rotations (rotating axis) or mm (linear)
    bool shown = false;
    bool pauseRequested = false;
    bool paused = false;
    bool stopRequested = false;
    ClockTimer settle;

    static int selectedMotor;
};
