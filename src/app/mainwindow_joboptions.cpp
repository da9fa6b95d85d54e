// Job origin: the start-from combo filled for the current protocol, the
// user's choice, a mode chosen from code, and the mirrored rotary output.
#include "app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPalette>
#include <QSignalBlocker>

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/originwidget.h"
#include "controller/protocol.h"
#include "machine/laserstatus.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

// Rebuilds the entries from what the protocol supports and brings the document's mode in line with
// them. With no protocol the combo ends up empty and the document keeps its mode.
void MainWindow::UpdateCutOriginCombo()
{
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    if (!doc)
        return;
    // Only the call that raised the flag lowers it, so a nested call cannot end the protection of
    // the outer one early.
    const bool setFlag = !originComboFilling;
    originComboFilling = true;
    QComboBox* combo = ui->cbCutOrigin;
    {
        // Clearing and filling would each report an index change; the blocker holds these back
        // until the brace closes, and the handler is called once by hand below.
        const QSignalBlocker block(combo);
        combo->setEnabled(true);
        combo->clear();
        if (Protocol* protocol = app->protocol.get()) {
            const bool controllerOrigin = protocol->SupportsControllerOrigin();
            if (controllerOrigin) {
                // If the protocol supports start-from as well, the stored 3 matches none of the
                // modes 0 to 2 below, so this entry stays the current one.
                doc->optimizeSettings.SetCutOrigin(3);
                combo->addItem(tr("Controller Setting"), 3);
                combo->setCurrentIndex(0);
                combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            }
            if (protocol->SupportsStartFrom()) {
                const int mode = doc->optimizeSettings.GetCutOrigin();
                const QString texts[3] = {tr("Current Position"), tr("User Origin"), tr("Absolute Coords")};
                for (int m = 0; m < 3; ++m) {
                    // The mode is kept as item data because the index can differ from it: behind a
                    // controller entry, mode 0 sits at index 1.
                    combo->addItem(texts[m], m);
                    if (m == mode)
                        combo->setCurrentIndex(combo->count() - 1);
                }
            } else if (!controllerOrigin) {
                // With no choice to offer, the single entry is locked and the document is forced
                // to the same mode.
                combo->addItem(tr("Absolute Coords"), 2);
                combo->setCurrentIndex(0);
                combo->setEnabled(false);
                doc->optimizeSettings.SetCutOrigin(2);
            }
        }
    }
    ui->owJobOrigin->setEnabled(doc->optimizeSettings.GetCutOrigin() != 2);
    ui->owJobOrigin->SetOrigin(ALIGN_H(doc->optimizeSettings.GetAlignH()), ALIGN_V(doc->optimizeSettings.GetAlignV()));
    // The filling flag is still up, so this call only updates the colours and the selection origin
    // box; it neither writes the mode nor marks the document modified.
    on_cbCutOrigin_currentIndexChanged(combo->currentIndex());
    if (setFlag)
        originComboFilling = false;
    SendLaserEvent(LaserEventId::Redraw);
}

void MainWindow::on_cbCutOrigin_currentIndexChanged(int index)
{
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    const int mode = GetCutOrigin();
    // An index of -1 means an empty combo, which must not overwrite the document's mode.
    if (doc && index >= 0 && !originComboFilling) {
        doc->optimizeSettings.SetCutOrigin(mode);
        const Preferences* prefs = app->preferences.get();
        // The origin counts as a project change only when the preference stores it with the
        // project.
        if (prefs && prefs->SaveJobOriginPrefsToProject)
            MarkDocumentModified(false);
        SendLaserEvent(LaserEventId::Redraw);
        ui->owJobOrigin->setEnabled(mode != 2);
    }
    // Absolute coordinates read green, every mode that moves the job red.
    QColor colour = palette().color(QPalette::Text);
    // The tint starts from the window's text colour, not the combo's, so repeated calls do not add
    // up. Black becomes 0, 64, 0, and a green of 220 stops at 255.
    if (mode == 2)
        colour.setGreen(qMin(255, colour.green() + 64));
    else
        colour.setRed(qMin(255, colour.red() + 64));
    QPalette tinted = ui->cbCutOrigin->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText})
        tinted.setColor(QPalette::All, role, colour);
    ui->cbCutOrigin->setPalette(tinted);
    if (mode == 2)
        ui->cbSelectionOrigin->setEnabled(false);
    else if (ui->cbCutSelected->isChecked())
        ui->cbSelectionOrigin->setEnabled(true);
}

void MainWindow::SelectCutOrigin(int mode, bool checkController)
{
    if (GetCutOrigin() == mode)
        return;
    // The controller check of one DSP model waits for its protocol; the
    // mode is selected all the same, as after a failed check.
    Q_UNUSED(checkController);
    // The search goes by item data. A mode the current protocol does not offer gives -1, and the
    // selection stays as it was.
    const int index = ui->cbCutOrigin->findData(mode);
    if (index < 0)
        return;
    ui->cbCutOrigin->setCurrentIndex(index);
    ui->owJobOrigin->setEnabled(mode != 2);
}

void MainWindow::SetMirrorOutput(bool on)
{
    // Mirrored output excludes an alignment, with or without scaling.
    if (on) {
        // Switching the mirror off again does not bring a cleared alignment back.
        for (QAction* a : {ui->actionAlign_Output_to_Targets, ui->actionAlign_Output_to_Targets_no_scaling})
            a->setChecked(false);
    }
    // The flag has to be stored before the update below, which works from it.
    mirrorOutput = on;
    // The transform and the status line's tag, from their one owner.
    UpdatePrintAndCutAlignment();
}

void MainWindow::SetFirstTargetChecked(bool checked) { ui->actionSet_First_Target_Position->setChecked(checked); }
