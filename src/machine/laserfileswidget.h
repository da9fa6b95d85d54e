#pragma once

#include <QDockWidget>

class QListWidget;
class QPushButton;

// The controller files panel: the job files stored on the controller. The
// list stays empty and disabled until files can be listed; Run and Upload
// follow the device.
class LaserFilesWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit LaserFilesWidget(QWidget* parent = nullptr);

    // `container` enabled by the argument; Run and Upload shown and enabled.
    void UpdateControls(bool enabled);
    void RetranslateUi();

    QWidget* Container() const { return container; }
    QPushButton* RunButton() const { return pbRun; }
    QPushButton* UploadButton() const { return pbUpload; }

private:
    QWidget* container = nullptr;
    QListWidget* list = nullptr;
    QPushButton* pbRefresh = nullptr;
    QPushButton* pbRun = nullptr;
    QPushButton* pbUpload = nullptr;
    QPushButton* pbDelete = nullptr;
};
