#pragma once

#include <QDockWidget>

// The camera control panel. Until its work is built it shows
// only that it is not available yet.
class CameraControlWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CameraControlWidget(QWidget* parent = nullptr);
};
