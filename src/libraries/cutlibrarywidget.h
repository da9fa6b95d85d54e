#pragma once

#include <QDockWidget>

// The cut (material) library panel. Until its work is built it shows
// only that it is not available yet.
class CutLibraryWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CutLibraryWidget(QWidget* parent = nullptr);
};
