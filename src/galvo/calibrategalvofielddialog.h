#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CalibrateGalvoFieldDialog;
}

// Changes the nominal field of a galvo lens and rescales both galvo scales
// in the same proportion, so that scale / field, and with it the size of
// the marks, stays the same. The largest field offered is the one at which
// the larger scale reaches 100 %. The opening dialog sets the fields below
// directly, runs Open, and on OK takes newField and the adjusted scales back.
class CalibrateGalvoFieldDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CalibrateGalvoFieldDialog(QWidget* parent = nullptr);
    ~CalibrateGalvoFieldDialog() override;

    // Fills the dialog from a field and two scales (factors): the maximum
    // field, the new-field box's range and value, the shown scales. A scale
    // of 0 or less, or one that is not finite, gives no maximum: the dialog
    // then offers the current field only.
    void Prepare(float field, float g1Scale, float g2Scale);
    // Shows the fields in the boxes (the new field without a new signal).
    void UpdateControls();

    Ui::CalibrateGalvoFieldDialog* Form() const { return ui.get(); }

    float currentField = 100;
    float newField = 100;
    float maximumField = 100;
    float g1ScaleStart = 1, g1Scale = 1;
    float g2ScaleStart = 1, g2Scale = 1;

private slots:
    void on_sbNewField_valueChanged(double value);

private:
    std::unique_ptr<Ui::CalibrateGalvoFieldDialog> ui;
};
