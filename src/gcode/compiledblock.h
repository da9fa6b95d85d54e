#pragma once

#include "gcode/templateelement.h"

#include <QString>
#include <QVector>

// A template block compiled into its elements.
struct CompiledBlock {
    QVector<TemplateElement> elements;
    QString source;        // the text that was compiled
    QString defaultText;   // the flavour's default text of the block
    bool isValid = false;
    QString error;         // the first error's message; empty when valid

    // 1-based line of the error; 0 when valid or when the error has no line.
    int errorLine = 0;
    // Some element is starred: only then is the per-line bookkeeping done.
    bool hasStarred = false;
    // Upper bound of the bytes one expansion writes, restores included.
    qint64 maxExpandedSize = 0;
};
