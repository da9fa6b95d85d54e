#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CutSettingEdit;
}

// The layer settings editor for gantry machines (G-code and DSP controllers): edits one
// layer's cut settings and its sub-layers. The whole form comes from
// forms/cutsettingedit.ui; the dialog owns it and reaches the widgets through it.
class CutSettingEdit : public QDialog
{
    Q_OBJECT

public:
    explicit CutSettingEdit(QWidget* parent = nullptr);
    ~CutSettingEdit() override;

protected:
    // Fits the dialog to its contents, at most kLayerEditorMaxWidth wide.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::CutSettingEdit> ui;
};
