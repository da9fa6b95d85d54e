#pragma once

#include "camera/cameracalibration.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <climits>
#include <memory>

namespace Ui {
class LensCalibrationWizard;
}
class CameraCap;
class DeviceProfile;
class Protocol;
class QShowEvent;

// Guides the user through calibrating a camera's lens: the camera, the lens
// type and either a preset or nine captures of a printed pattern, then
// stores the calibration in the device (and on machines that keep it).
// The caller sets protocol, profile and rememberedCameraId before exec()
// and reads chosenCameraId and alignRequested afterwards.
class LensCalibrationWizard : public QDialog
{
    Q_OBJECT

public:
    explicit LensCalibrationWizard(QWidget* parent = nullptr);
    ~LensCalibrationWizard() override;

    Protocol* protocol = nullptr;
    DeviceProfile* profile = nullptr;
    QString rememberedCameraId;
    QString chosenCameraId;
    bool alignRequested = false;

    // Whether the caller can open the camera alignment afterwards; without
    // it the Align Camera button is disabled.
    void SetAlignAvailable(bool available);

    Ui::LensCalibrationWizard* Form() const { return ui.get(); }
    CameraCalibration& Calibration() { return calibration; }

    // The feedback after a found pattern's score: " - Score: " with two
    // decimals, then whether to try again or go on.
    static QString ScoreText(float score);

    void FillCameraList();
    void FillPresetList();
    bool ApplyPreset();
    void UpdatePage();

public slots:
    void readyForCapture(bool ready);
    void processCapturedImage(int requestId, QImage picture);
    void imageSaved(int id, QString fileName);
    void on_lvCameras_itemSelectionChanged();
    // Says on the camera page why there is no picture (no camera, or the
    // chosen one cannot be opened, started or read).
    void ShowCameraProblem();
    void on_pbNext_clicked();
    void on_pbBack_clicked();
    void on_pbCancel_clicked();
    void on_pbCapture_clicked();
    void on_pbAlignCamera_clicked();
    void on_LensCalibrationWizard_accepted();
    void on_label_8_linkActivated(const QString& link);
    void on_cbHoneycombCheck_stateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static CameraCap* Cap();
    static bool Rotate90();
    // Whether the calibration may be stored: solved (or set by a preset)
    // with a 3 x 3 lens and 4 or 5 coefficients, all finite.
    bool CalibrationUsable() const;
    // Finish and Align Camera: accepts only a usable calibration, else
    // explains and keeps the dialog open.
    bool AcceptIfUsable();
    void GoToFinish();

    std::unique_ptr<Ui::LensCalibrationWizard> ui;
    CameraCalibration calibration;
    bool shownOnce = false;
    bool isTarnix2 = false;
    int lastRequestId = INT_MAX;
    // The finish page was reached through a preset.
    bool fromPreset = false;
    bool alignAvailable = true;
};
