#pragma once

#include <QDialog>
#include <QList>

#include "foundation/matrix2x3.h"

class CutBuilder;
class DeviceProfile;
class Protocol;
class Shape;

// Runs a rotary job on a galvo marker slice by slice. No galvo protocol
// drives a rotary axis yet, so the dialog only says so and the job is not
// marked (it is rejected).
class RotaryRunner_Galvo : public QDialog
{
    Q_OBJECT

public:
    explicit RotaryRunner_Galvo(QWidget* parent = nullptr);

    void Setup(Protocol* protocol, DeviceProfile* device, CutBuilder* plan, const QList<Shape*>& shapes,
               const Matrix2x3& outputTransform);

private:
    Protocol* protocol = nullptr;      // not owned
    DeviceProfile* device = nullptr;   // not owned
    CutBuilder* plan = nullptr;        // not owned
    QList<Shape*> shapes;              // owned by the document
    Matrix2x3 transform;
};
