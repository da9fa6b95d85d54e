#pragma once

#include <QDialog>

#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;

namespace Ui {
class SettingsDialog;
}

// The program's settings on five tabs. Every control is filled from the
// preferences record when the dialog is made and written back at OK; the
// node size, icon size, font size and unit previews act at once and are
// undone on Cancel (the node size by the destructor, the rest by the
// caller), while the move increments and the SHX folder are stored at once
// and stay. The dialog never saves "prefs.ini": its caller does.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // What the dialog asks of the main window while it is open.
    struct Hooks
    {
        std::function<void(int)> applyIconSize;
        std::function<void(float)> applyFontSize;
        std::function<void()> reloadSHXFonts;
    };

    explicit SettingsDialog(QWidget* parent = nullptr, Hooks hooks = {});
    ~SettingsDialog() override;

    Ui::SettingsDialog* Form() const { return ui.get(); }

    // The curve quality step shown for a "DisplayTolerance", and the value
    // a step stores.
    static int CurveQualityStep(float tolerance);
    static float CurveQualityTolerance(int step);

private slots:
    void on_hsCurveQuality_valueChanged(int value);
    void on_buttonBox_accepted();
    void on_rbMmMin_clicked();
    void on_rbMmSec_clicked();
    void on_rbInSec_clicked();
    void on_rbInMin_clicked();
    void UpdateUnits(int units);
    void on_sbControlIncrement_valueChanged(double value);
    void on_sbNormalIncrement_valueChanged(double value);
    void on_sbShiftIncrement_valueChanged(double value);
    void on_hsNodeSize_valueChanged(int value);
    void on_hsIconSize_valueChanged(int value);
    void on_hsFontSize_valueChanged(int value);
    void on_hsFontSize_sliderReleased();
    void on_pbSetSHXPath_clicked();
    void on_pbClearSHXFonts_clicked();
    void on_cbCommandPortAllAddresses_clicked(bool checked);

private:
    void Fill();
    void SetupDefaultFontHeight();
    void ShowSHXPath();

    std::unique_ptr<Ui::SettingsDialog> ui;
    Hooks hooks;
    // The "NodeCursorSize" written back when the dialog goes: the size at
    // opening, or the one accepted with OK.
    int nodeSizeToRestore = 0;
    // The start-up option as the dialog found it.
    bool reuseShown = true;
    bool allAddressesShown = false;
    // Set while the constructor fills the controls, so that the live slots
    // do not store what they are being shown.
    bool filling = false;
};

// Answers the SHX folder chooser in place of showing it (tests): gets the
// dialog as it would be shown and returns whether it was accepted, with the
// chosen entries. An empty one restores the real dialog; the one installed
// before is returned.
using SettingsDialogFolderChooser = std::function<bool(QFileDialog& dialog, QStringList& selected)>;
SettingsDialogFolderChooser SetSettingsDialogFolderChooser(SettingsDialogFolderChooser chooser);
