#pragma once

#include "foundation/clock.h"
#include "gcode/compiledblock.h"
#include "gcode/gcodetemplateengine.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

class BlockEdit;
class DeviceProfile;
class GCodeTemplateValues;
class Protocol_GCode_Generic;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The page on which a user edits a "Custom GCode" device: flavour, dwell
// units, comment style, three switches and the text of every template
// block, each checked 400 ms after the last key (a red error, or an
// example of what it writes). Writes device settings only when stored.
class GenericGCodeConfig : public QWidget
{
    Q_OBJECT
public:
    explicit GenericGCodeConfig(QWidget* parent = nullptr);
    ~GenericGCodeConfig() override;

    void SetDevice(DeviceProfile* profile, Protocol_GCode_Generic* protocol);
    void LoadSettings();
    void StoreSettings();

    static constexpr int kCheckDelayMs = 400;

    // The steady count the typing pause is timed on; a test hands in one
    // that it moves on itself.
    SteadyMsSource steadyMs = &Clock::SteadyMs;
    // Checks the block being typed once kCheckDelayMs have passed on
    // steadyMs since its last key, else waits out the rest. The page's timer
    // calls it; so does a test that has moved its count on.
    void CheckAfterTypingPause();

    // The form's widgets (named as in the form).
    QLabel* lblGenericIntro = nullptr;
    QScrollArea* scrollGeneric = nullptr;
    QWidget* scrollGenericBase = nullptr;
    QVBoxLayout* genericBlockLayout = nullptr;
    QLabel* label_27 = nullptr;
    QLabel* label_28 = nullptr;
    QLabel* label_30 = nullptr;
    QLabel* label_31 = nullptr;
    QComboBox* cmbFlavor = nullptr;
    QComboBox* cmbDwellUnits = nullptr;
    QLineEdit* txtCommentChars = nullptr;
    QCheckBox* cbSuppressComments = nullptr;
    QCheckBox* cbToolStateAuto = nullptr;
    QCheckBox* cbVarLaserPower = nullptr;
    QCheckBox* cbEnableQPulse = nullptr;

    QMap<QString, BlockEdit*> editors;
    QMap<QString, QLabel*> exampleLabels;
    QMap<QString, QLabel*> errorLabels;

private slots:
    void onGenericCheckTimer();
    void onGenericBlockChanged();
    void on_cmbFlavor_currentIndexChanged(int index);
    void on_txtCommentChars_textEdited(const QString& text);
    void on_cbSuppressComments_clicked();

private:
    void setupUi();
    void retranslateUi();
    void RebuildBlockEditors();
    void AddBlockEditor(const QString& name, const CompiledBlock& block, const QPair<QString, QString>& info);
    void UpdateBlockEditor(BlockEdit* editor);
    void ClearBlockEditors();
    void FitHeight(BlockEdit* editor);
    void ApplyCommentStyle();

    DeviceProfile* deviceProfile = nullptr;       // not owned
    Protocol_GCode_Generic* protocol = nullptr;   // not owned
    QMap<BlockEdit*, QString> editorNames;
    QList<QLabel*> titleLabels;
    QList<QFrame*> separators;
    QWidget* blockSpacer = nullptr;
    GCodeTemplateEngine engine;
    BlockEdit* pendingEditor = nullptr;
    qint64 lastKeyMs = 0;                 // on steadyMs
    int flavor = 1;
    QMap<QString, QVariant> userBlocks;
    std::unique_ptr<GCodeTemplateValues> exampleValues;
    QTimer checkTimer;
};
