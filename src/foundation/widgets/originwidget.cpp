/*
 * Lays out nine mutually exclusive radio buttons in a grid and keeps the chosen anchor as a column
 * and a row value. A click runs the slot bound to that button's object name, which passes fixed
 * numbers to Choose, and Choose stores them and emits originChanged. SetOrigin stores first and
 * then checks the matching button; setChecked raises no clicked signal, so nothing is emitted.
 * GetOrigin reads the stored pair, not the buttons.
 */
#include "foundation/widgets/originwidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

OriginWidget::OriginWidget(QWidget* parent) : QFrame(parent)
{
    resize(53, 56);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(2, 0, 2, 0);
    grpOrigin = new QGroupBox(this);
    grpOrigin->setObjectName(QStringLiteral("grpOrigin"));
    auto* grid = new QGridLayout(grpOrigin);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    static const char* const names[3][3] = {{"rb_UL", "rb_UM", "rb_UR"},
                                            {"rb_ML", "rb_MM", "rb_MR"},
                                            {"rb_BL", "rb_BM", "rb_BR"}};
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h) {
            auto* b = new QRadioButton(grpOrigin);
            b->setObjectName(QString::fromLatin1(names[v][h]));
            grid->addWidget(b, v, h);
            buttons[v][h] = b;
        }
    row->addWidget(grpOrigin);
    Retranslate();
    buttons[ALIGN_BOTTOM][ALIGN_LEFT]->setChecked(true);
    // Binds the clicked slots by object name, so the buttons must have their names before this
    // call.
    QMetaObject::connectSlotsByName(this);
}

void OriginWidget::Retranslate()
{
    setWindowTitle(tr("Frame"));
    grpOrigin->setTitle(tr("Origin"));
    // The translated title was just put back, so compact mode has to blank it again on every call.
    if (compact) {
        grpOrigin->setTitle(QString());
        setFrameShape(QFrame::NoFrame);
    } else if (titleHidden) {
        grpOrigin->setTitle(QString());
    }
}

void OriginWidget::SetCompact()
{
    compact = true;
    titleHidden = true;
    grpOrigin->setTitle(QString());
    setFrameShape(QFrame::NoFrame);
}

void OriginWidget::GetOrigin(ALIGN_H& h, ALIGN_V& v) const
{
    h = alignH;
    v = alignV;
}

void OriginWidget::SetOrigin(ALIGN_H h, ALIGN_V v)
{
    alignH = h;
    alignV = v;
    if (h >= 0 && h <= 2 && v >= 0 && v <= 2)
        buttons[v][h]->setChecked(true);
}

void OriginWidget::Choose(int h, int v)
{
    alignH = ALIGN_H(h);
    alignV = ALIGN_V(v);
    emit originChanged(alignH, alignV);
}

// The arguments are column, then row, while buttons is indexed row first: rb_UR passes 2, 0 and
// sits at buttons[0][2].
void OriginWidget::on_rb_UL_clicked() { Choose(0, 0); }
void OriginWidget::on_rb_UM_clicked() { Choose(1, 0); }
void OriginWidget::on_rb_UR_clicked() { Choose(2, 0); }
void OriginWidget::on_rb_ML_clicked() { Choose(0, 1); }
void OriginWidget::on_rb_MM_clicked() { Choose(1, 1); }
void OriginWidget::on_rb_MR_clicked() { Choose(2, 1); }
void OriginWidget::on_rb_BL_clicked() { Choose(0, 2); }
void OriginWidget::on_rb_BM_clicked() { Choose(1, 2); }
void OriginWidget::on_rb_BR_clicked() { Choose(2, 2); }
