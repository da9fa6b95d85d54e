#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PortraitToLandscapeChooser;
}

// Asks which way a portrait machine is turned to be worked in landscape:
// -1 counter-clockwise, 0 as it is, +1 clockwise. The pictures show the
// machine with its present origin corner.
class PortraitToLandscapeChooser : public QDialog
{
    Q_OBJECT

public:
    explicit PortraitToLandscapeChooser(QWidget* parent = nullptr);
    ~PortraitToLandscapeChooser() override;

    void SetMirror(bool x, bool y)
    {
        mirrorX = x;
        mirrorY = y;
    }
    int Rotation() const { return rotation; }
    void SetRotation(int value) { rotation = value; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbOrig_clicked(bool checked);
    void on_pbCW_clicked(bool checked);
    void on_pbCCW_clicked(bool checked);
    void on_buttonBox_accepted() {}

private:
    void Choose(int value);

    std::unique_ptr<Ui::PortraitToLandscapeChooser> form;
    int rotation = 0;
    bool mirrorX = false;
    bool mirrorY = false;
};
