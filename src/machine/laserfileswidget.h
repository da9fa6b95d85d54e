#pragma once

#include <QDockWidget>

// The controller files panel: the job files stored on the controller. Empty
// and disabled until files can be listed.
class LaserFilesWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit LaserFilesWidget(QWidget* parent = nullptr);
};
