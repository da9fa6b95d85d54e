/*
 * Builds a two by two grid of radio buttons and keeps the chosen corner as a pair of alignments,
 * which clicks and SetCorner write and GetCorner returns without looking at the buttons.
 */
#include "foundation/widgets/cornerwidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

CornerWidget::CornerWidget(QWidget* parent) : QWidget(parent)
{
    resize(56, 57);
    setWindowTitle(tr("Form"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    grpCorner = new QGroupBox(tr("Corner"), this);
    grpCorner->setObjectName(QStringLiteral("grpCorner"));
    auto* grid = new QGridLayout(grpCorner);
    grid->setSpacing(3);
    grid->setContentsMargins(4, 2, 2, 2);
    static const char* const names[2][2] = {{"rb_UL", "rb_UR"}, {"rb_BL", "rb_BR"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* b = new QRadioButton(grpCorner);
            b->setObjectName(QString::fromLatin1(names[r][c]));
            grid->addWidget(b, r, c);
            buttons[r][c] = b;
        }
    column->addWidget(grpCorner);
    // Matches the initial left and bottom alignments, so buttons and stored pair agree from the
    // start.
    buttons[1][0]->setChecked(true);
    // Connects by object name, so the buttons must already exist and be named as in the
    // on_..._clicked slots.
    QMetaObject::connectSlotsByName(this);
}

void CornerWidget::GetCorner(ALIGN_H& h, ALIGN_V& v) const
{
    h = alignH;
    v = alignV;
}

void CornerWidget::SetCorner(ALIGN_H h, ALIGN_V v)
{
    alignH = h;
    alignV = v;
    // For example h = 2 and v = 0 check buttons[0][1], the upper right. setChecked emits no
    // clicked signal, so the slots below do not run.
    if ((h == 0 || h == 2) && (v == 0 || v == 2))
        buttons[v / 2][h / 2]->setChecked(true);
}

void CornerWidget::SetTitle(const QString& text)
{
    grpCorner->setTitle(text);
}

void CornerWidget::on_rb_UL_clicked() { alignH = ALIGN_LEFT; alignV = ALIGN_TOP; }
void CornerWidget::on_rb_UR_clicked() { alignH = ALIGN_RIGHT; alignV = ALIGN_TOP; }
void CornerWidget::on_rb_BL_clicked() { alignH = ALIGN_LEFT; alignV = ALIGN_BOTTOM; }
void CornerWidget::on_rb_BR_clicked() { alignH = ALIGN_RIGHT; alignV = ALIGN_BOTTOM; }
