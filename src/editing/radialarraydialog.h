#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "geometry/radialarray.h"

class QShowEvent;
class Shape;

namespace Ui {
class RadialArrayDialog;
}

// Copies the selected shapes around a centre over an angle range. The
// copies stand in the document while the window is open and follow every
// change of the form; the main window's close handler keeps them as one
// undo step (OK) or the window removes them (any other close).
class RadialArrayDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RadialArrayDialog(QWidget* parent);
    ~RadialArrayDialog() override;

    // The generator with the sources it copies.
    const RadialArray& Generator() const { return radial; }
    // The copies standing in the document.
    const QVector<Shape*>& PreviewCopies() const { return previewCopies; }
    // Takes the copies out of the document and hands them over.
    std::vector<std::unique_ptr<Shape>> TakePreviewCopies();
    // Takes the copies out of the document and deletes them.
    void RemovePreview();

    Ui::RadialArrayDialog* Form() const { return ui.get(); }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_sbStart_valueChanged(double);
    void on_sbEnd_valueChanged(double value);
    void on_sbStep_valueChanged(double value);
    void on_sbCopies_valueChanged(int value);
    void on_sbCenterX_valueChanged(double);
    void on_sbCenterY_valueChanged(double);
    void on_cbUseLastSelected_clicked(bool);
    void on_cbRotateObjects_clicked(bool);
    void on_cbIncVariableText_stateChanged(int);
    void on_sbIncrementBy_valueChanged(int);
    void on_buttonBox_rejected();

private:
    void RebuildPreview();

    std::unique_ptr<Ui::RadialArrayDialog> ui;
    RadialArray radial;
    QVector<Shape*> previewCopies; // owned by the document while shown
    bool filling = false;
};
