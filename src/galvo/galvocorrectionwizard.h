#pragma once

#include <QWizard>

#include <memory>

namespace Ui {
class GalvoCorrectionWizard;
}

// The lens calibration of galvo marking machines. Its first page takes the
// lens field and the size of the test box; marking the test pattern, the
// orientation and measurement pages and writing the correction into the
// device come with the galvo tools, and until then the wizard cannot go on:
// Cancel closes it and nothing is changed on the machine or the device.
class GalvoCorrectionWizard : public QWizard
{
    Q_OBJECT

public:
    explicit GalvoCorrectionWizard(QWidget* parent = nullptr);
    ~GalvoCorrectionWizard() override;

    // The smallest multiple of 10 mm above 85 % of the field.
    static int ProposedBoxSize(int fieldSize);

    int FieldSize() const { return fieldSize; }
    int BoxSize() const { return boxSize; }
    Ui::GalvoCorrectionWizard* Form() const { return ui.get(); }

private slots:
    void on_sbFieldSize_valueChanged(int value);
    void on_sbBoxSize_valueChanged(int value);

private:
    std::unique_ptr<Ui::GalvoCorrectionWizard> ui;
    int fieldSize = 300;
    int boxSize = 280;
};
