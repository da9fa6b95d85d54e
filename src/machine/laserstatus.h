#pragma once

#include <QFrame>
#include <QString>

#include <memory>

namespace Ui {
class LaserStatus;
}
class QLabel;
class QProgressBar;

// The one-line machine status of the laser panel ("lsLaserStatus"): a state
// word, the elapsed and remaining job time while a job runs, and tags for
// the output modes that change a job. The bar beside it shows only while the
// machine is busy. It is fed by the window's status tick and mode switches
// and never asks the machine itself.
class LaserStatus : public QFrame
{
    Q_OBJECT

public:
    explicit LaserStatus(QWidget* parent = nullptr);
    ~LaserStatus() override;

    // 0 Disconnected, 1 Ready, 2 Busy, 3 Framing, 4 Paused, anything else
    // Unknown.
    void SetState(int code);
    // Fraction 0..1, shown in thousandths (truncated).
    void SetProgress(float fraction);
    // Seconds, -1 for both while no job runs. Only a change of the rounded
    // elapsed second rebuilds the line.
    void SetJobTimes(float elapsedSeconds, float remainingSeconds);
    // Print and cut and mirrored output exclude each other on the line:
    // whichever is switched on last clears the other tag.
    void SetPrintAndCut(bool active, bool scaled);
    void SetMirrorOutput(bool on);
    void SetAutoFeed(bool on);
    // Why the machine cannot be used, shown after "Disconnected" while it
    // is; empty shows the word alone.
    void SetReason(const QString& text);
    // Rebuilds the line (also after a language change).
    void UpdateText();

    // What the line shows, for the window and its tests.
    QString Text() const;
    int State() const { return state; }
    int Progress() const { return progress; }
    bool ProgressShown() const { return progressVisible; }
    bool PrintAndCut() const { return printAndCut; }
    bool MirrorOutput() const { return mirrorOutput; }
    QLabel* Label() const;
    QProgressBar* Bar() const;

private:
    std::unique_ptr<Ui::LaserStatus> ui;
    int state = -1;
    int shownState = -1;
    int elapsed = -1;
    int remaining = -1;
    int shownElapsed = 0;
    bool printAndCut = false;
    bool printAndCutScaled = false;
    bool autoFeed = false;
    QString reason;
    bool mirrorOutput = false;
    bool progressVisible = true;
    int progress = 0;
};
