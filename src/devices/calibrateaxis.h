#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

namespace Ui {
class CalibrateAxis;
}

class Protocol;

// Corrects an axis's step value from a measured move: the distance the
// machine was told to move and the distance it really moved give the new
// value (steps per unit grow when the axis moved too little, a length per
// step shrinks). Corrections of several axes collect in a list and are
// written together; the dialog stays open when the controller refuses them.
class CalibrateAxis : public QDialog
{
    Q_OBJECT

public:
    CalibrateAxis(const QMap<int, QVariant>& values, const QMap<QString, int>& axisMap,
                  const QMap<QString, QString>& axisDescriptions, Protocol* protocol, QWidget* parent = nullptr);
    ~CalibrateAxis() override;

    void SelectAxis(const QString& name);
    void Recompute();
    void UpdateChangeList();

    // For the window's checks.
    Ui::CalibrateAxis* Form() const { return form.get(); }
    double NewValue(const QString& axis) const { return newValues.value(axis); }
    // The ids and step values Write hands to the protocol now.
    QMap<int, QVariant> ChangesToWrite() const;
    // A step value as the dialog shows it: 6 significant digits.
    static QString FormatValue(double value);

private slots:
    void on_cbAxis_currentIndexChanged(int index);
    void on_dsReqDist_valueChanged(double value);
    void on_dsActDist_valueChanged(double value);
    void on_pbWrite_clicked();
    void on_pbCancel_clicked();

private:
    void FillAxes();
    void RememberAxis();

    std::unique_ptr<Ui::CalibrateAxis> form;
    double currentStepValue = 0;
    QMap<QString, double> currentValues;
    QMap<QString, double> newValues;
    QMap<QString, double> measuredDistances;
    QString axis;
    Protocol* protocol = nullptr;   // not owned
    QMap<int, QVariant> values;
    QMap<QString, int> axisMap;
    QMap<QString, QString> axisDescriptions;
};
