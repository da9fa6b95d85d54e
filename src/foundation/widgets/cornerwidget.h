#pragma once

#include "foundation/align.h"

#include <QWidget>

class QGroupBox;
class QRadioButton;

// Four radio buttons choosing a corner; the owner reads it when needed.
class CornerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CornerWidget(QWidget* parent = nullptr);

    void GetCorner(ALIGN_H& h, ALIGN_V& v) const;
    // Only 0 and 2 name a corner; other values are stored and leave the
    // buttons as they were.
    void SetCorner(ALIGN_H h, ALIGN_V v);
    void SetTitle(const QString& text);

private slots:
    void on_rb_UR_clicked();
    void on_rb_UL_clicked();
    void on_rb_BR_clicked();
    void on_rb_BL_clicked();

private:
    QGroupBox* grpCorner = nullptr;
    QRadioButton* buttons[2][2] = {}; // [upper 0 / bottom 1][left 0 / right 1]
    ALIGN_H alignH = ALIGN_LEFT;
    ALIGN_V alignV = ALIGN_BOTTOM;
};
