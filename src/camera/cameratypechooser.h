#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CameraTypeChooser;
}

// "Choose your camera mounting position": a fixed camera over the work area
// (choice 1) or a camera on the laser head (choice 2). Closing the window
// rejects it and leaves the choice 0.
class CameraTypeChooser : public QDialog
{
    Q_OBJECT

public:
    enum Choice { None = 0, Overhead = 1, HeadMounted = 2 };

    explicit CameraTypeChooser(QWidget* parent = nullptr);
    ~CameraTypeChooser() override;

    int MountingChoice() const { return mountingChoice; }
    Ui::CameraTypeChooser* Form() const { return ui.get(); }

public slots:
    void on_pbOverhead_clicked();
    void on_pbHeadMounted_clicked();

private:
    std::unique_ptr<Ui::CameraTypeChooser> ui;
    int mountingChoice = None;
};
