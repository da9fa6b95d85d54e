#pragma once

#include <QDialog>

#include <memory>

#include "controller/galvoexternalaxissettings.h"

class DeviceProfile;
class Protocol;

namespace Ui {
class ExternalAxisSetup_Galvo;
}

// Edits the two external motor axes of a galvo machine (motor 1 and 2),
// which repeat marking turns or moves between runs. Reads and writes them
// through the protocol only. Its Test moves the shown motor one rotation
// (or 50 mm) and back, watched by a timer so that the window stays alive.
class ExternalAxisSetup_Galvo : public QDialog
{
    Q_OBJECT

public:
    explicit ExternalAxisSetup_Galvo(QWidget* parent = nullptr);
    ~ExternalAxisSetup_Galvo() override;

    // The protocol and the device are not owned; motor 0 or 1.
    void Setup(Protocol* protocol, DeviceProfile* profile, int motor);
    int Motor() const { return motor; }
    Ui::ExternalAxisSetup_Galvo* Form() const { return ui.get(); }
    const GalvoExternalAxisSettings& Record(int index) const { return records[index == 1 ? 1 : 0]; }
    bool TestRunning() const { return testPhase != 0; }

    void FillForm();
    void ReadForm();

    static GalvoExternalAxisSettings Defaults();

public slots:
    void on_ExternalAxisSetup_Galvo_accepted();
    void on_rbRotating_toggled(bool checked);
    void on_rbMotor1_clicked(bool checked);
    void on_rbMotor2_clicked(bool checked);
    void on_cbReturnToStart_stateChanged(int state);
    void on_cbHomeAxis_stateChanged(int state);
    void on_pbTest_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ChooseMotor(int next);
    void EndTest();

    std::unique_ptr<Ui::ExternalAxisSetup_Galvo> ui;
    Protocol* protocol = nullptr;     // not owned
    DeviceProfile* profile = nullptr; // not owned
    int motor = 0;
    GalvoExternalAxisSettings working;
    GalvoExternalAxisSettings records[2];
    bool shown = false;
    bool loading = false;

    // The test move: 1 while the move out runs, 2 while it waits a second
    // before the move back.
    int testPhase = 0;
    int testTimer = 0;
    int testSteps = 0;
    qint64 testSince = 0;
    qint64 testLimit = 0;
    GalvoExternalAxisSettings testAxis;
};
