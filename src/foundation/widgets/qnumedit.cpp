/*
 * Builds a caption beside a spin box and passes finished edits to the listener. The owner must
 * refresh lastText through SetLastText after handling a report, since nothing here updates it and
 * the same text would be reported again on the next finish.
 */
#include "foundation/widgets/qnumedit.h"

#include "foundation/widgets/kxspinbox.h"

#include <QHBoxLayout>
#include <QLabel>

QNumEdit::QNumEdit(QWidget* parent, QNumEditChange* l) : QFrame(parent), listener(l)
{
    settingUp = true;
    resize(101, 20);
    setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(2);
    row->setContentsMargins(2, 0, 1, 0);
    lblName = new QLabel(QStringLiteral("Name"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sbValue = new KXSpinBox(this);
    sbValue->setObjectName(QStringLiteral("sbValue"));
    sbValue->setDecimals(3);
    sbValue->setRange(0, 99);
    sbValue->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    row->addWidget(lblName);
    row->addWidget(sbValue);
    // Needs the object name sbValue set above to bind the slots.
    QMetaObject::connectSlotsByName(this);
    settingUp = false;
}

void QNumEdit::on_sbValue_valueChanged(double) {}

void QNumEdit::on_sbValue_editingFinished()
{
    if (settingUp || !listener)
        return;
    // With lastText "1.000", ending on "1.000" is silent, while ending on "1.500" reports 1.5.
    if (sbValue->text() != lastText)
        listener->NumEditChanged(this, float(sbValue->value()));
}
