#pragma once

#include <QDialog>
#include <QList>
#include <memory>

#include "foundation/clock.h"
#include "foundation/point2.h"

class CutBuilder;
class QAction;
class QMenu;
class SimulationWidget;
namespace Ui {
class PreviewDialog;
}

// "Preview": plays a built cut plan back the way the machine will run it,
// with a time slider, playback, statistics, a picture to save, and the
// choice to start, send or save the job from the point shown. The caller
// keeps the plan alive until the dialog is gone and, after an accepted run
// from here, restarts the job output at `resumePath`, `resumePass`,
// `resumePrim` with `action`.
class PreviewDialog : public QDialog
{
    Q_OBJECT

public:
    enum Action { NoAction = 0, StartJob = 1, SendJob = 2, SaveJob = 3 };

    explicit PreviewDialog(QWidget* parent = nullptr);
    ~PreviewDialog() override;

    // Called once before exec.
    void SetPlan(CutBuilder* plan, const Point2& start);
    void UpdateStats();

    // Playback speed: the factor and label of a speed slider value (-3 to 5).
    static float SpeedFactorFor(int value);
    static QString SpeedLabel(float factor);

    // The entries of the run-from-here menu for the current protocol.
    QList<QAction*> RunFromHereActions() const;
    // The menu last popped up by "Start here" (null before).
    QMenu* RunFromHereMenu() const { return runMenu; }

    SimulationWidget* Widget() const;

    // Results for the caller.
    bool runFromHere = false;
    int action = NoAction;
    int resumePath = -1;
    int resumePass = 0;
    int resumePrim = 0;

    float speedFactor = 1.0f;
    bool playing = false;
    // The steady count playback moves on by: the job plays `speedFactor`
    // times as fast as it passes. A test hands in one that it moves itself.
    SteadyMsSource steadyMs = &Clock::SteadyMs;

public slots:
    void on_pbOk_clicked();
    void on_hsProgress_valueChanged(int value);
    void on_cbShowTraversals_clicked(bool checked);
    void on_cbShadeByPower_clicked(bool checked);
    void on_PreviewDialog_finished(int result);
    void on_pbSaveImage_clicked();
    void on_pbPlay_clicked(bool checked);
    void on_hsPlaySpeed_valueChanged(int value);
    void on_cbInvert_clicked(bool checked);
    void on_cbBacklash_clicked(bool checked);
    void on_pbRunFromHere_clicked();
    void on_actionStartFromHere_triggered();
    void on_actionSendFromHere_triggered();
    void on_actionSaveFromHere_triggered();

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunFrom(int chosenAction);

    std::unique_ptr<Ui::PreviewDialog> form;
    qint64 lastTick = 0;                // on steadyMs
    int playTimerId = 0;
    bool firstShow = true;
    QMenu* runMenu = nullptr; // child of the dialog
};
