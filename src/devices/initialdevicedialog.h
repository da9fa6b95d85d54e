#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class InitialDeviceDialog;
}

// Shown at start-up when no usable device is configured: go back to the
// device list (0, also for Escape and closing), create a placeholder device
// (1) or quit (2). The result code is exec()'s.
class InitialDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice
    {
        GoBack = 0,
        NoDevice = 1,
        Quit = 2,
    };

    explicit InitialDeviceDialog(QWidget* parent = nullptr);
    ~InitialDeviceDialog() override;

    Ui::InitialDeviceDialog* Form() const { return ui.get(); }

private slots:
    void on_pbGoBack_clicked();
    void on_pbNoDevice_clicked();
    void on_pbQuit_clicked();

private:
    std::unique_ptr<Ui::InitialDeviceDialog> ui;
};
