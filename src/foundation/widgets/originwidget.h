#pragma once

#include "foundation/align.h"

#include <QFrame>

class QGroupBox;
class QHBoxLayout;
class QRadioButton;

// Nine radio buttons choosing the anchor a job or a shape is placed by.
class OriginWidget : public QFrame
{
    Q_OBJECT

public:
    explicit OriginWidget(QWidget* parent = nullptr);

    void GetOrigin(ALIGN_H& h, ALIGN_V& v) const;
    // Values outside 0 to 2 are stored and leave the buttons as they were.
    void SetOrigin(ALIGN_H h, ALIGN_V v);
    void SetCompact();
    void Retranslate();

signals:
    void originChanged(ALIGN_H AlignH, ALIGN_V AlignV);

private slots:
    void on_rb_UL_clicked();
    void on_rb_UM_clicked();
    void on_rb_UR_clicked();
    void on_rb_ML_clicked();
    void on_rb_MM_clicked();
    void on_rb_MR_clicked();
    void on_rb_BL_clicked();
    void on_rb_BM_clicked();
    void on_rb_BR_clicked();

private:
    void Choose(int h, int v);

    QGroupBox* grpOrigin = nullptr;
    QRadioButton* buttons[3][3] = {}; // [row = ALIGN_V][column = ALIGN_H]
    ALIGN_H alignH = ALIGN_LEFT;
    ALIGN_V alignV = ALIGN_BOTTOM;
    bool compact = false;
    bool titleHidden = false;
};
