#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CutSettingEditGalvo;
}

// The layer settings editor for galvanometer marking machines: edits one
// layer's cut settings and its sub-layers. The whole form comes from
// forms/cutsettingeditgalvo.ui; the dialog owns it and reaches the widgets through it.
class CutSettingEditGalvo : public QDialog
{
    Q_OBJECT

public:
    explicit CutSettingEditGalvo(QWidget* parent = nullptr);
    ~CutSettingEditGalvo() override;

protected:
    // Fits the dialog to its contents, at most kLayerEditorMaxWidth wide.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::CutSettingEditGalvo> ui;
};
