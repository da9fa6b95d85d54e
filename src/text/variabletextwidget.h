#pragma once

#include <QDockWidget>

// The variable text panel. Until its work is built it shows
// only that it is not available yet.
class VariableTextWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit VariableTextWidget(QWidget* parent = nullptr);
};
