#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the program's log lines while it lives (the capture service
// writes its log through Qt's message handler).
class CameraTestLog
{
public:
    CameraTestLog();
    ~CameraTestLog();
    QStringList Lines() const;
    bool Has(const QString& start) const;

private:
    QtMessageHandler previous_;
};
