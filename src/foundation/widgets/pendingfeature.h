#pragma once

#include <QString>

class QWidget;

// A control whose work is not built yet is shown disabled with this tool tip,
// so that nothing a user can reach silently does nothing.
QString PendingFeatureToolTip();
void MarkPending(QWidget* control);
