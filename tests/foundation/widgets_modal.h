#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>

#include "foundation/modaldriver.h"

// The button of a box whose text is exactly the given one, or null.
inline QAbstractButton* ButtonByText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}
