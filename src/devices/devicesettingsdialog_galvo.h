#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>

#include "devices/settingsformbaseline.h"

#include <functional>
#include <memory>

class DeviceProfile;
class Protocol;
class QPushButton;
class Ui_DeviceSettingsDialog_Galvo;

// The per-device settings of a galvo marker: field, galvo axes, lens
// correction file, jump and delay defaults, laser source, I/O pins, red dot
// and simulation values, with the board's inputs shown live. The caller sets
// the profile and the protocol, runs the dialog modally, and applies an
// accepted result itself. OK writes the widgets into the profile's settings;
// Cancel writes nothing (the checklist editor stores its text at once).
class DeviceSettingsDialog_Galvo : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceSettingsDialog_Galvo(QWidget* parent = nullptr);
    ~DeviceSettingsDialog_Galvo() override;

    void SetDeviceProfile(DeviceProfile* profile) { this->profile = profile; }
    void SetProtocol(Protocol* protocol) { this->protocol = protocol; }

    // Called for every cell of the input strip that is painted (tests count
    // repaints through it).
    void SetCellPaintObserver(std::function<void(int cell, bool on)> observer)
    {
        cellPainted = std::move(observer);
    }
    const QPixmap& StatusPixmap() const { return statusPixmap; }
    // One tick of the input strip, as the timer runs it.
    void PollInputs();

    // The tab the next dialog opens on (kept for the life of the process).
    static int RememberedTab();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private slots:
    void on_DeviceSettingsDialog_Galvo_accepted();
    void on_cbGalvo1IsX_stateChanged(int state);
    void on_cbGalvo2IsX_stateChanged(int state);
    void on_sbPageWidth_valueChanged(double value);
    void on_sbMinJumpDelay_editingFinished();
    void on_sbMaxJumpDelay_editingFinished();
    void on_pbLoadCorFile_clicked();
    void on_pbClearCorFile_clicked();
    void on_pbEditChecklist_clicked();
    void on_pbCardDriverFile_clicked();
    void on_pbClearCardDriverFile_clicked();
    void on_pbCalibrateG1_clicked();
    void on_pbCalibrateG2_clicked();
    void on_pbCalibrateField_clicked();
    // Laser source
    void on_cbLaserType_currentIndexChanged(int index);
    void on_cbFiberType_currentIndexChanged(int index);
    void on_cbEnablePWM_stateChanged(int state);
    // Ports
    void on_pbReadyHiLo_clicked(bool checked);
    void on_pbBusyHiLo_clicked(bool checked);
    void on_pbRedLightHiLo_clicked(bool checked);
    void on_pbStartFrameHiLo_clicked(bool checked);
    void on_pbStartMarkHiLo_clicked(bool checked);
    void on_pbStopMarkHiLo_clicked(bool checked);
    void on_pbDoorProtectHiLo_clicked(bool checked);
    void on_pbDoneMarkHiLo_clicked(bool checked);
    void on_pbChooseLaser2HiLo_clicked(bool checked);
    void on_cbRedLightPort_currentIndexChanged(int index);
    void on_cbDoneMarkPort_currentIndexChanged(int index);

private:
    void ShowStep();
    // The accept step's writes into the profile.
    void WriteForm();
    // Notes what the form writes as shown, so that OK keeps what the user
    // did not change.
    void TakeBaseline();
    void UpdateCorrectionState();
    void EnableShapeCorrections(bool on);
    void EnableGalvoScales(bool on);
    void EnableFieldSize(bool on);
    void CalibrateGalvo(int galvo);
    void StopTimer();

    // Laser source, ports and simulation parts of the show and accept steps.
    void ShowLaserSource();
    void AcceptLaserSource();
    void ShowRedDot();
    void ShowPorts();
    void ShowSecondLaserRow();
    void ShowSimulation();
    void AcceptPorts();
    void AcceptSimulation();
    void SetPolarityButton(QPushButton* button, bool high);
    void DrawInputStates(int bits, bool all);

    DeviceProfile* profile = nullptr;
    Protocol* protocol = nullptr;
    std::unique_ptr<Ui_DeviceSettingsDialog_Galvo> form;
    int timerId = 0;
    int lastInputBits = 0;
    QPixmap statusPixmap;
    QIcon highIcon;
    QIcon lowIcon;
    bool correctionGoverned = false;
    bool scaleOverride = false;
    std::function<void(int, bool)> cellPainted;
    SettingsFormBaseline baseline;
};
