#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

#include "document/cutsetting.h"

class DeviceProfile;
struct EditorBinding;
class Protocol;
class QLabel;

// What both layer settings editors share: the working copies of the layers,
// the current layer row and sub-layer, the one binding table that moves
// values between the layer and the form, the visibility rules and the
// lifecycle (set-up, OK, Cancel, F1). The gantry and galvo dialogs derive
// from it and own their generated forms; the engine reaches the widgets by
// their object names, so one table serves both forms.
//
// The editor works on copies and pushes nothing onto the undo list; its
// caller reads `editedLayers` (or `workingSetting` after SetupLibraryEntry)
// once exec() answered 1.
class CutSettingEditBase : public QDialog
{
    Q_OBJECT

public:
    ~CutSettingEditBase() override;

    // Every layer offered, copied, in the caller's order; `row` is shown
    // first. `protocol` may be null (every capability then takes its answer
    // for a missing machine).
    void SetupLayers(const QVector<CutSetting*>& layers, int row, Protocol* protocol);
    // One setting (a library entry or a test's setting), without the palette
    // list and without following its link.
    void SetupLibraryEntry(CutSetting* setting, Protocol* protocol);

    // Fills every widget from `workingSetting` and its current sub-layer.
    void RefreshForm();

    // Set before a setup call to hide the output and default buttons.
    bool hideLayerControls = false;
    // One working copy per layer offered, in the caller's order.
    QVector<CutSetting> editedLayers;
    // The layer shown and edited.
    CutSetting workingSetting;

protected:
    explicit CutSettingEditBase(QWidget* parent);

    // Called by the derived constructor once its form exists: builds the
    // widget index, the link-locked list, the icons, and connects the tab
    // bar's moves.
    void InitEditor(bool galvo);

    bool IsGalvoEditor() const { return galvoEditor; }
    // The widget of the form with this object name, or null.
    QWidget* W(const char* name) const;
    template <class T>
    T* Find(const char* name) const
    {
        return qobject_cast<T*>(W(name));
    }

    // ---- lifecycle ----------------------------------------------------------
    void LoadWorkingSetting(const CutSetting& entry);
    void RebuildPaletteList();
    void UpdateTabPreview();
    void SetLinkedControlsEnabled(bool enabled);
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The library the layers' links resolve against, or null.
    static const class CutLibraryLookup* Library();
    // The current device: the protocol's profile, else the application's.
    DeviceProfile* Device() const;
    bool BeginnerMode() const;
    // Sends the repaint event to the main window.
    static void Repaint();
    // The source layer of the current row, or null.
    CutSetting* SourceLayer() const;

    // ---- binding (what the refresh filled and what the commit writes) ----
    // Records the value a widget shows now as the one the form filled, so
    // that the commit writes it back only when the user changed it. Every
    // code that fills a bound widget outside RefreshForm calls this after.
    void NoteFilled(QWidget* widget);
    // The widget now shows something other than the layer's value (device
    // defaults, say): the commit leaves its field alone.
    void ForgetFilled(QWidget* widget);
    void FillFromTable(const SubLayer& sub);
    void CommitFromTable(SubLayer& sub);
    const QVector<EditorBinding>& Bindings() const;
    // The power pair: one box pulls the other along so that the minimum never
    // exceeds the maximum. Writes the sub-layer at once, so that a later
    // refresh without a commit keeps the pair.
    void PowerPairFinished(const char* edited, const char* editedKey, const char* other, const char* otherKey,
                           bool editedIsMax);
    // Takes what the filled widgets show now as the layer's values.
    void SnapshotFilled();
    // The ranges, steps, decimals and unit labels the fill sets.
    void ApplyRanges();
    // Whether a fill or commit condition of the binding table holds.
    bool Holds(int when) const;
    // Brings the dependent enabling in line with the filled values.
    void RefreshEnabling(const SubLayer& sub);
    // The variant's own refresh steps, after the shared ones.
    virtual void RefreshVariant() {}

    // ---- visibility (applied by RefreshForm) --------------------------------
    void ApplyVisibility(const SubLayer& sub);
    void Show(const char* name, bool shown) const;
    void Enable(const char* name, bool enabled) const;
    bool Checked(const char* name) const;
    virtual void ShowTypePane();
    void SetLeadControlsEnabled();
    int CurrentSubLayerType() const;
    void ApplyCutThroughEnabling();
    void ApplyAirAssistEnabling();
    void ApplyDefaultSpeedPowerEnabling();
    // The image-mode rules; false when the galvo rules stopped early.
    bool ApplyImageMode(int mode);
    // After a change of the image mode by the user (galvo: the cleanup pass).
    virtual void ImageModeChanged() {}
    // The DSP controller model a Ruida protocol detected; 0 for others.
    int ControllerModel() const;

    // ---- capability answers (a missing protocol answers as the base does) --
    bool Supports(bool (Protocol::*query)()) const;
    QString ProtocolName() const;

    // ---- indicators (cutsettingedit_indicators.cpp) ------------------------
    void UpdateScanPattern(bool isImageScan, bool isOffset);
    void UpdateDitherPreview();
    // The kerf direction word next to `sbKerf`.
    void UpdateKerfLabel(double value);
    // Overscan distance labels; the gantry form only.
    virtual void UpdateOverscanLabel() {}

    // ---- tabs (cutsettingedit_tabs.cpp) -------------------------------------
    void TabGenChanged(bool tabsEnabled, bool manualTabs, bool clearingTabs = false);
    void TabsTypeChanged();
    bool ClearTabs();
    void TabsUpdateLimits();
    void UpdateTabsUI();
    // The refresh's repair of the tab fields of `workingSetting` (spacing
    // not above 0 becomes 50, count below 1 becomes 1).
    void RepairTabFields();
    // `lblTabWarning` by the number of Line sub-layers.
    void UpdateTabWarning();

    // ---- sub-layers (cutsettingedit_sublayers.cpp) -------------------------
    void RebuildSubLayerTabs(int select);
    // Shows or hides the sub-layer controls by the sub-layer type.
    void UpdateSubLayerControls();
    // The tool-tip and enabling rule of `cbSubOutput` (its value is bound).
    void UpdateSubOutputRule();
    // The tab bar's tabMoved, connected by InitEditor.
    void on_tabMoved(int from, int to);

    // ---- defaults and library link (cutsettingedit_defaults.cpp) -----------
    // The link label and `pbUnlink`; `linked` as the refresh found it.
    void UpdateLinkLabel(bool linked);

    // ---- members --------------------------------------------------------------
    QVector<CutSetting*> sourceLayers; // not owned
    int currentRow = 0;
    bool updating = false;
    Protocol* protocol = nullptr; // not owned
    QPixmap ditherPreviewPixmap;
    QImage ditherPreviewImage;
    QVector<QWidget*> linkLockedWidgets; // widgets of the form
    bool libraryMode = false;
    bool subLayerSwitching = false;
    bool timingToggling = false; // galvo editor only
    int currentSubLayer = 0;
    bool tabJustMoved = false;
    QVector<QIcon> cutTypeIcons; // Line, Fill, Offset Fill (galvo also Image)
    QStringList fillGroupingToolTips; // gantry: rbIndependent, rbMergeGroups, rbMergeAll

protected slots:
    // ---- lifecycle and binding ---------------------------------------------
    void on_buttonBox_accepted();
    void on_lwPalette_currentRowChanged(int row);
    void on_sbMaxPower_editingFinished();
    void on_sbMinPower_editingFinished();
    void on_sbLinesPerInch_valueChanged(double value);
    void on_sbInterval_valueChanged(double value);
    void on_sbImgDPI_valueChanged(int dpi);
    void on_sbImgInterval_valueChanged(double value);

    // ---- visibility handlers ---------------------------------------------
    void on_cbImgMode_currentIndexChanged(int index);
    void on_cbPassThrough_clicked(bool checked);
    void on_cbPerforationMode_clicked(bool checked);
    void on_cbFloodFill_stateChanged(int state);
    void on_sbRampLength_valueChanged(double value);

    // ---- indicators (cutsettingedit_indicators.cpp) ------------------------
    void on_sbKerf_valueChanged(double value);
    void on_sbAngle_valueChanged(int value);
    void on_cbBiDirectional_clicked(bool checked);
    void on_cbCrossHatch_clicked(bool checked);
    void on_cbImgBiDir_clicked(bool checked);
    void on_sbImgAngle_valueChanged(int value);
    void on_sbHalftoneCells_valueChanged(double value);
    void on_sbHalftoneAngle_valueChanged(double value);

    // ---- tabs (cutsettingedit_tabs.cpp) -------------------------------------
    void on_grp_Tabs_clicked(bool checked);
    void on_rbTabsAuto_clicked(bool checked);
    void on_rbTabsManual_clicked(bool checked);
    void on_rbTabUseSpacing_clicked(bool checked);
    void on_rbTabUseCount_clicked(bool checked);
    void on_cbSkipInner_clicked(bool checked);
    void on_sbTabSize_valueChanged(double value);
    void on_sbTabSpacing_valueChanged(double value);
    void on_sbTabCount_valueChanged(int value);
    void on_sbTabCountMax_valueChanged(int value);
    void on_cbTabsLimitMax_clicked(bool checked);
    void on_pbClearAllTabs_clicked();

    // ---- sub-layers (cutsettingedit_sublayers.cpp) -------------------------
    void on_tabCuts_currentChanged(int index);
    void on_btnAddSubLayer_clicked();
    void on_btnCloneSubLayer_clicked();
    void on_btnRemoveSubLayer_clicked();
    void on_txtSubLayerName_textChanged(const QString& text);
    void on_cbSubOutput_toggled(bool checked);
    void on_cbCutMode_currentIndexChanged(int index);

    // ---- defaults and library link (cutsettingedit_defaults.cpp) -----------
    void on_pbMakeDefault_clicked();
    void on_pbMakeDefaultForAll_clicked();
    void on_pbResetToDefault_clicked();
    void on_pbUnlink_clicked();

private:
    struct Filled {
        QVariant shown;
        bool clamped = false;
    };
    QHash<QWidget*, Filled> filled;
    QHash<QByteArray, QWidget*> widgets;
    bool galvoEditor = false;
    // Answers the capability queries while no protocol was given.
    mutable std::unique_ptr<Protocol> baseAnswers;
};
