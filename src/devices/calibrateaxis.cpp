/*
 * Corrects an axis's step setting from the distance asked for and the distance the machine really
 * moved. SelectAxis loads an axis into the two distance boxes, and an edit in either runs
 * Recompute, which updates newValues and the list of changes. The controller's original values
 * stay untouched in currentValues, so the difference between the two maps is what
 * on_pbWrite_clicked sends. Corrections for several axes can be gathered before one write.
 */
#include "devices/calibrateaxis.h"

#include "controller/protocol.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "ui_calibrateaxis.h"

#include <QSignalBlocker>

CalibrateAxis::CalibrateAxis(const QMap<int, QVariant>& v, const QMap<QString, int>& map,
                             const QMap<QString, QString>& descriptions, Protocol* p, QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::CalibrateAxis>()), protocol(p), values(v), axisMap(map),
      axisDescriptions(descriptions)
{
    form->setupUi(this);
    FillAxes();
    // The distances are what the user comes to enter.
    form->dsReqDist->setFocus();
}

// Defined here because destroying the unique_ptr needs the complete Ui::CalibrateAxis type.
CalibrateAxis::~CalibrateAxis() = default;

// Six significant digits for display only: 80.123456 shows as "80.1235", while the full value is
// written.
QString CalibrateAxis::FormatValue(double value) { return QString::number(value, 'g', 6); }

void CalibrateAxis::FillAxes()
{
    {
        // Adding the first item selects it, which would run SelectAxis before the maps below are
        // filled.
        const QSignalBlocker block(form->cbAxis);
        for (auto it = axisMap.constBegin(); it != axisMap.constEnd(); ++it)
            form->cbAxis->addItem(it.key());
    }
    const PreferenceValues* prefs = CurrentPreferenceValues();
    // firstKey() must not be called on an empty map. QMap sorts its keys, so this is the first
    // axis by name.
    QString initial = axisMap.isEmpty() ? QString() : axisMap.firstKey();
    if (prefs && axisMap.contains(prefs->CalibrateLastAxis))
        initial = prefs->CalibrateLastAxis;
    for (auto it = axisMap.constBegin(); it != axisMap.constEnd(); ++it) {
        const double current = values.value(it.value(), 0.0).toDouble();
        currentValues.insert(it.key(), current);
        newValues.insert(it.key(), current);
        // Zero stands for "nothing measured yet"; SelectAxis then starts the actual distance at
        // the requested one.
        measuredDistances.insert(it.key(), 0.0);
    }
    SelectAxis(initial);
}

void CalibrateAxis::SelectAxis(const QString& name)
{
    axis = name;
    // When the combo box itself made the change the text already matches. Otherwise the box is
    // moved with its signals blocked, so that this method is not entered again.
    if (form->cbAxis->currentText() != name) {
        const QSignalBlocker block(form->cbAxis);
        for (int i = 0; i < form->cbAxis->count(); ++i)
            if (form->cbAxis->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
                form->cbAxis->setCurrentIndex(i);
                // The maps know the axis by the name as the protocol spells it.
                axis = form->cbAxis->itemText(i);
                break;
            }
    }
    // Taken from the controller's values and not from newValues, so repeated edits do not pile one
    // correction on another.
    currentStepValue = values.value(axisMap.value(axis, -1), 0.0).toDouble();
    UpdateChangeList();

    PreferenceValues* prefs = CurrentPreferenceValues();
    double requested = 0;
    if (prefs && prefs->CalibrateRequestedDistances.contains(axis)) {
        requested = prefs->CalibrateRequestedDistances.value(axis);
    } else {
        // Without preferences the units count as 0, which gives 25 for Z and 200 for other axes.
        const int units = prefs ? prefs->GetUnits() : 0;
        const bool z = axis == QLatin1String("Z");
        if (units == 0 || units == 1)
            requested = z ? 25 : 200;
        else
            requested = z ? 1 : 8;
    }
    const double measured = measuredDistances.value(axis);
    // Equal distances make a ratio of 1, so merely looking at an axis changes nothing. A distance
    // measured earlier comes back when the user returns to its axis.
    const double actual = measured != 0 ? measured : requested;
    {
        // Both boxes are set before the one calculation below.
        const QSignalBlocker blockReq(form->dsReqDist);
        const QSignalBlocker blockAct(form->dsActDist);
        form->dsReqDist->setValue(requested);
        form->dsActDist->setValue(actual);
    }
    const QString description = axisDescriptions.value(axis);
    form->lblCurStepsHeader->setText(tr("Current ") + description);
    form->lblNewStepsHeader->setText(tr("New ") + description);
    // Called by hand because the blocked boxes sent no signal.
    Recompute();
}

void CalibrateAxis::Recompute()
{
    const double requested = form->dsReqDist->value();
    const double actual = form->dsActDist->value();
    measuredDistances[axis] = actual;
    if (axisMap.contains(axis)) {
        const bool stepLength = protocol && protocol->AxisValueIsStepLength();
        // Asked for 200 and moved 190, the axis falls short. A value of 80 steps per unit becomes
        // 200 / 190 * 80 = 84.21; a step length of 0.0125 is divided by the same ratio and becomes
        // 0.011875.
        newValues[axis] = stepLength ? currentStepValue / (requested / actual) : requested / actual * currentStepValue;
    }
    // Runs on selecting an axis too, so a default distance is also remembered from then on.
    if (PreferenceValues* prefs = CurrentPreferenceValues())
        prefs->CalibrateRequestedDistances.insert(axis, requested);
    UpdateChangeList();
}

void CalibrateAxis::UpdateChangeList()
{
    form->lblCurSteps->setText(FormatValue(currentValues.value(axis)));
    form->lblNewSteps->setText(FormatValue(newValues.value(axis)));
    form->listChanges->clear();
    bool any = false;
    for (auto it = currentValues.constBegin(); it != currentValues.constEnd(); ++it) {
        const double now = newValues.value(it.key());
        // An exact comparison works here, because an untouched axis holds a copy of the same
        // double.
        if (now == it.value())
            continue;
        any = true;
        form->listChanges->addItem(it.key() + QStringLiteral(": ") + FormatValue(it.value()) +
                                   QStringLiteral(" -> ") + FormatValue(now));
    }
    form->pbWrite->setEnabled(any);
    if (!any)
        form->listChanges->addItem(tr("No Current Calibration Changes"));
}

QMap<int, QVariant> CalibrateAxis::ChangesToWrite() const
{
    // Keyed by the setting number from axisMap, as WriteFirmwareSettings takes it, and not by the
    // axis name.
    QMap<int, QVariant> out;
    for (auto it = currentValues.constBegin(); it != currentValues.constEnd(); ++it)
        if (newValues.value(it.key()) != it.value())
            out.insert(axisMap.value(it.key()), newValues.value(it.key()));
    return out;
}

void CalibrateAxis::RememberAxis()
{
    if (PreferenceValues* prefs = CurrentPreferenceValues())
        prefs->CalibrateLastAxis = axis;
}

void CalibrateAxis::on_cbAxis_currentIndexChanged(int index)
{
    // The index is -1 when the box has no current item.
    if (index >= 0)
        SelectAxis(form->cbAxis->itemText(index));
}

void CalibrateAxis::on_dsReqDist_valueChanged(double) { Recompute(); }

void CalibrateAxis::on_dsActDist_valueChanged(double) { Recompute(); }

void CalibrateAxis::on_pbWrite_clicked()
{
    RememberAxis();
    // With no changes nothing is sent and the dialog is simply accepted. A null protocol counts as
    // a refused write.
    const QMap<int, QVariant> changes = ChangesToWrite();
    // A refused write leaves the controller as it was: the dialog stays, so
    // the user can try again or cancel, and the editor does not back up and
    // re-read as if the values had changed.
    if (!changes.isEmpty() && (!protocol || !protocol->WriteFirmwareSettings(changes))) {
        MessageBoxWarning(tr("Calibrate Axis"), tr("Writing the new step values failed"), false, false, this);
        return;
    }
    accept();
}

void CalibrateAxis::on_pbCancel_clicked()
{
    RememberAxis();
    reject();
}
