#pragma once

#include <QDockWidget>

// The shape-properties panel. Until its work is built it shows
// only that it is not available yet.
class ShapePropertiesWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit ShapePropertiesWidget(QWidget* parent = nullptr);

    // Follows a change of the display units. The panel shows no values yet,
    // so there is nothing to convert.
    void UpdateUnits() {}
};
