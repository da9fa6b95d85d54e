#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/jsonfile.h"
#include "foundation/materialtestparam.h"
#include "galvo/galvojobhooks.h"

class CutSetting;
class GroupShape;
class Protocol;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace Ui {
class MaterialTest_Galvo;
}

// The material test: a grid of small squares in which two layer parameters
// vary, one down the rows and one across the columns, labelled with the
// values, the parameter names, a summary of the fixed parameters and an
// optional title, framed by a border, and sent through the job output. The
// cells, labels and border take their look from three materials (the
// process-wide copies of MaterialTestGalvo::Copies: cell, text, border).
// Named presets come from a built-in resource and a user file.
class MaterialTest_Galvo : public QDialog
{
    Q_OBJECT

public:
    enum ParamId { Speed = 0, Power, Interval, Passes, Frequency, QPulse, ParamCount };

    explicit MaterialTest_Galvo(QWidget* parent = nullptr, GalvoJobHooks hooks = {});
    ~MaterialTest_Galvo() override;

    // The current protocol; may be null: then nothing can run, Save is
    // hidden and the parameter lists stay whole.
    void SetProtocol(Protocol* p) { protocol = p; }
    // The main window's job origin mode (2 absolute coordinates); a gantry
    // device takes the centre boxes only in that mode.
    void SetCutOrigin(int mode) { cutOrigin = mode; }

    // The descriptor tables: six entries on galvo devices, five (no
    // Q-Pulse) on others, with the current translated names.
    static MaterialTestParamTable Descriptors(bool galvo);
    static QString ParamName(int id);

    // Rebuilds the grid from the dialog's values and shows its output size.
    void BuildTestGrid();

    // Edits one of the test's materials in the layer editor (the galvo one
    // for a galvo device), its Output switch hidden when asked. An accepted
    // edit that changed anything is one undo step; true when it did.
    bool EditCutSetting(CutSetting* material, bool hideOutput);
    // Runs the editor modally; tests answer in its place.
    std::function<int(QDialog*)> runEditor;
    // Asks the name a preset is saved under (the proposal given); empty or
    // not ok: not saved. Tests answer in place of the input box.
    std::function<QString(const QString& proposed, bool* ok)> askPresetName;
    // Runs the export and import chooser modally; tests answer in its place.
    std::function<int(QDialog*)> runChooser;
    void ClearTestGrid();
    GroupShape* TestGrid() const { return grid.get(); }
    const std::vector<std::unique_ptr<CutSetting>>& GeneratedSettings() const { return generated; }

    // Range boxes of one axis for a parameter: range, step, decimals and
    // suffix in display units, and the default from and to values.
    void SetupParamRange(const MaterialTestParam& param, QDoubleSpinBox* from, QDoubleSpinBox* to);
    // A displayed value of parameter id into the first sub-layer; ids
    // outside 0 to 5 write nothing.
    static void SetTestParameter(CutSetting& setting, int id, float value);
    // Sends the grid as a job (1 start, 3 save to a machine file, 4
    // preview) with the output switches off for the run.
    void RunTestJob(const Rect2& bounds, int mode);
    void BuildAndRunTestJob(int mode);

    // The preset store. Presets that are not objects, have fields of the
    // wrong type, counts outside 1..40 or sizes that are not positive are
    // left out with a log line. LoadPresets answers whether the user file
    // held a value.
    bool LoadPresets();
    void UpdatePresetList();
    // Writes the user presets through a temporary file that replaces the
    // old one only when complete; false with errorText on failure.
    bool SaveUserPresets(QString* errorText = nullptr);
    // A preset of the current values; the parameter ids are stored beside
    // their list positions.
    QJsonObject CurrentPreset() const;
    // Sets the boxes from a preset: parameters by id (positions of old
    // files when there is none), every value clamped to its parameter's
    // range; unknown ids leave the axis as it is.
    void ApplyPresetValues(const QJsonObject& preset);
    // Why a preset object cannot be used; empty when it can.
    static QString PresetFault(const QJsonValue& preset);

    QString UserPresetPath() const { return userFile.path; }
    void SetUserPresetPath(const QString& path) { userFile.path = path; }
    const QJsonObject& BuiltInPresets() const { return builtInPresets; }
    QJsonObject& UserPresets() { return userPresets; }
    Ui::MaterialTest_Galvo* Form() const { return ui.get(); }
    bool IsGalvo() const { return galvo; }

    // The largest preset file that an import reads.
    static constexpr qint64 kMaxImportBytes = 1024 * 1024;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cbYParam_currentIndexChanged(int index);
    void on_cbXParam_currentIndexChanged(int index);
    void on_sbYSize_valueChanged(double);
    void on_sbXSize_valueChanged(double);
    void on_sbYCount_valueChanged(int);
    void on_sbXCount_valueChanged(int);
    void on_sbYMin_valueChanged(double);
    void on_sbYMax_valueChanged(double);
    void on_sbXMin_valueChanged(double);
    void on_sbXMax_valueChanged(double);
    void on_sbSupportHeight_valueChanged(double value);
    void on_sbMaterialHeight_valueChanged(double value);
    void on_pbPreview_clicked();
    void on_pbFrame_clicked();
    void on_pbStart_clicked();
    void on_pbSave_clicked();
    void on_pbPause_clicked();
    void on_pbStop_clicked();
    void on_pbEditMat_clicked();
    void on_pbEditTextMat_clicked();
    void on_pbEditBorderMat_clicked();
    void on_cbEnableText_stateChanged(int state);
    void on_cbEnableBorder_stateChanged(int state);
    void on_cmbPreset_activated(int);
    void on_pbSavePreset_clicked();
    void on_pbDeletePreset_clicked();
    void on_pbExport_clicked();
    void on_pbImport_clicked();

private:
    void FirstShow();
    void SetUpEditIcons();
    void ParamChosen(QComboBox* self, QComboBox* other, QDoubleSpinBox* min, QDoubleSpinBox* max);
    void RebuildUnlessLoading();
    void SyncEnableBoxes();
    int RunChooser(QDialog* chooser);
    QString PresetStartFolder() const;
    void RememberPresetFolder(const QString& path);
    void FillParamLists();
    int ParamAt(QComboBox* box, int position) const;

    std::unique_ptr<Ui::MaterialTest_Galvo> ui;
    GalvoJobHooks hooks;
    Protocol* protocol = nullptr;
    bool galvo = true;
    bool loading = false;
    bool firstShow = true;
    int cutOrigin = 2;
    std::unique_ptr<GroupShape> grid;
    std::vector<std::unique_ptr<CutSetting>> generated;
    std::array<QString, 6> unitSuffix;
    JsonFile builtInFile;
    QJsonObject builtInPresets;
    JsonFile userFile;
    QJsonObject userPresets;
};
