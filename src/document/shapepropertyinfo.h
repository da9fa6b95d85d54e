#pragma once

#include <QString>
#include <QtGlobal>

#include "document/shapepropertyvalue.h"

// One 32-bit number of a descriptor: integer for Bool and Int, float for
// Float and Length.
union PropertyNumber {
    qint32 i;
    float f;
};

// The descriptor of one editable shape property.
struct ShapePropertyInfo {
    qint32 index = -1;
    QString name;
    QString toolTip;
    qint32 kind = PropertyKind::Int;
    PropertyNumber minimum{0};
    PropertyNumber maximum{0};
    PropertyNumber step{0};

    void SetIntRange(qint32 lo, qint32 hi, qint32 by)
    {
        minimum.i = lo;
        maximum.i = hi;
        step.i = by;
    }
    void SetFloatRange(float lo, float hi, float by)
    {
        minimum.f = lo;
        maximum.f = hi;
        step.f = by;
    }
};
