#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QVariantMap>
#include <QWidgetList>
#include <memory>

#include "foundation/jsonfile.h"
#include "foundation/point2.h"

class BitmapShape;
class CutSetting;
class Protocol;
class QImage;

namespace Ui {
class AdjustImageDialog;
}

// Tunes how one bitmap is engraved while the user watches: the image settings
// of its layer and the tone settings of the bitmap. Every change is written at
// once into the real layer and bitmap so that the processed view shows what the
// job would burn; when the dialog finishes (OK or Cancel) the previous values
// are put back and the chosen ones are left in the recorded values, which the
// opener applies undoably.
class AdjustImageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AdjustImageDialog(QWidget* parent = nullptr);
    ~AdjustImageDialog() override;

    // Binds the dialog to the bitmap and its layer and records their values.
    // `protocol` is to be set before; only whether it is a galvo is asked.
    void InitControls(BitmapShape* shape);

    void UpdateControls();
    void UpdatePreviews(bool source, bool processed, bool refit);
    void UpdateLinkDisplay(bool enabled);
    void RestoreInitialValues();
    bool SourceTransform(QTransform& transform, float& width, float& height) const;

    // Presets (see adjustimagedialog_presets.cpp).
    void LoadPresets();
    void UpdatePresetList();
    // False (after showing a message naming the file) when the file could
    // not be written.
    bool SaveUserPresets();

    Ui::AdjustImageDialog* Form() const { return form.get(); }
    const QVariantMap& BuiltInPresets() const { return builtInMap; }
    const QVariantMap& UserPresets() const { return userMap; }
    // Processed-view refreshes done so far; tests wait on it.
    int RefreshCount() const { return refreshCount; }
    bool RefreshPending() const { return refreshTimer.isActive(); }
    bool IsGalvo() const;

    static float SliderToGamma(int position);
    static int GammaToSlider(float gamma);

    Protocol* protocol = nullptr; // not owned

    // Recorded values: before the dialog finishes those of the layer and
    // bitmap as they were; afterwards those the user chose.
    int mode = 0;
    bool negative = false;
    float interval = 0.1f;
    float dpi = 254.0f;
    float cellsPerInch = 50.0f;
    float halftoneAngle = 0.0f;
    QString linkPath;
    float contrast = 0.0f;
    float brightness = 0.0f;
    float gamma = 1.0f;
    int enhanceRadius = 0;
    float enhanceAmount = 0.0f;
    bool linked = false;
    bool unlinked = false;   // the user pressed Unlink

signals:
    // After every refresh of the processed view.
    void previewsUpdated();

public slots:
    void DoFirstUpdate();
    void on_cbImgMode_currentIndexChanged(int index);
    void on_sbHalftoneCells_valueChanged(double value);
    void on_sbHalftoneAngle_valueChanged(double value);
    void on_cbNegative_stateChanged(int state);
    void on_sbImgInterval_valueChanged(double value);
    void on_sbImgDPI_valueChanged(double value);
    void on_hsContrast_valueChanged(int value);
    void on_sbContrast_valueChanged(int value);
    void on_sbContrast_editingFinished();
    void on_hsBrightness_valueChanged(int value);
    void on_sbBrightness_valueChanged(int value);
    void on_hsGamma_valueChanged(int value);
    void on_sbGamma_valueChanged(double value);
    void on_hsEnhanceRadius_valueChanged(int value);
    void on_sbEnhanceRadius_valueChanged(int value);
    void on_hsEnhanceAmount_valueChanged(int value);
    void on_sbEnhanceAmount_valueChanged(int value);
    void orig_viewCenterChanged(Point2 center);
    void orig_viewScaleChanged(float scale);
    void orig_viewCenterAndScaleChanged(Point2 center, float scale);
    void proc_viewCenterChanged(Point2 center);
    void proc_viewScaleChanged(float scale);
    void proc_viewCenterAndScaleChanged(Point2 center, float scale);
    void on_AdjustImageDialog_finished(int result);
    void on_pbSavePreset_clicked();
    void on_pbDeletePreset_clicked();
    void on_cmbPreset_activated(int index);
    void on_pbReset_clicked();
    void on_pbExport_clicked();
    void on_pbImport_clicked();
    void on_cbInvertDisplay_stateChanged(int state);
    void on_pbUnlink_clicked();

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum Delay { ContrastDelay, BrightnessDelay, GammaDelay, RadiusDelay, AmountDelay, DelayCount };
    void RestartDelay(Delay which);
    // Asks for a refresh of the processed view. Requests coalesce: a slider
    // dragged through many values rebuilds the target once per pause of the
    // event loop, always from the latest values.
    void Refresh();
    void RefreshNow();
    void SetInterval(float mm);
    void MarkBitmapChanged();
    void ApplyPreset(const QVariantMap& preset);

    std::unique_ptr<Ui::AdjustImageDialog> form;
    BitmapShape* bitmap = nullptr; // not owned
    CutSetting* layer = nullptr;   // not owned
    QWidgetList linkEnabledWidgets;
    JsonFile builtInFile;
    JsonFile userFile;
    QVariantMap builtInMap;
    QVariantMap userMap;
    int timers[DelayCount] = {};
    QTimer refreshTimer;
    int refreshCount = 0;
    bool firstShow = true;
    bool updatingControls = false;
};
