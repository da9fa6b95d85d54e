/*
 * Pairs two numeric entries with captions and unit labels and reports finished edits per axis to a
 * listener. xValue and yValue hold what was last set or reported, in millimetres even while the
 * entries show inches; Finished converts an entry's number the same way and compares it with them.
 * The methods that set the range, units or text of the entries raise updating meanwhile, and
 * Finished ignores signals during that time, so such changes are not reported back.
 */
#include "foundation/widgets/qxycontrol.h"

#include "foundation/widgets/clickablelabel.h"
#include "foundation/widgets/qnumentry.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>

#include <cmath>

namespace {

constexpr float kXyMmPerInch = 25.4f;

// A value given in `unit` (0 mm, 1 in, 2 the entry's own) as millimetres.
float ToMillimetres(float v, int unit, int entryUnits)
{
    // 2 inches give 50.8; an entry that is itself unitless passes its number through unchanged.
    if (unit == 2)
        unit = entryUnits;
    return unit == 1 ? v * kXyMmPerInch : v;
}

} // namespace

QXYControl::QXYControl(QWidget* parent, QXYControlChange* l) : QWidget(parent), listener(l)
{
    resize(123, 37);
    setWindowTitle(tr("Form"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(1);
    grid->setContentsMargins(2, 0, 0, 0);

    auto makeLabel = [this](const char* name, const QString& text, bool caption) {
        auto* label = new ClickableLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        if (caption)
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else
            label->setSizePolicy(QSizePolicy::Fixed, label->sizePolicy().verticalPolicy());
        return label;
    };
    auto makeEntry = [this](const char* name) {
        auto* entry = new QNumEntry(this);
        entry->setObjectName(QString::fromLatin1(name));
        entry->setMinimumHeight(18);
        entry->setKeyboardTracking(false);
        return entry;
    };
    lblX = makeLabel("lblX", tr("X Label"), true);
    sbX = makeEntry("sbX");
    lblXPostfix = makeLabel("lblXPostfix", QString(), false);
    lblY = makeLabel("lblY", tr("Y Label"), true);
    sbY = makeEntry("sbY");
    lblYPostfix = makeLabel("lblYPostfix", QString(), false);
    grid->addWidget(lblX, 0, 0);
    grid->addWidget(sbX, 0, 1);
    grid->addWidget(lblXPostfix, 0, 2);
    grid->addWidget(lblY, 1, 0);
    grid->addWidget(sbY, 1, 1);
    grid->addWidget(lblYPostfix, 1, 2);
    setTabOrder(sbX, sbY);

    connect(lblX, &ClickableLabel::clicked, this, &QXYControl::XClicked);
    connect(lblXPostfix, &ClickableLabel::clicked, this, &QXYControl::XClicked);
    connect(lblY, &ClickableLabel::clicked, this, &QXYControl::YClicked);
    connect(lblYPostfix, &ClickableLabel::clicked, this, &QXYControl::YClicked);
    // Binds the editingFinished slots through the names sbX and sbY, so it must follow the
    // makeEntry calls.
    QMetaObject::connectSlotsByName(this);
    firstShow = true;
}

void QXYControl::XClicked()
{
    sbX->setFocus(Qt::OtherFocusReason);
    // Selected so that typing replaces the old number.
    sbX->selectAll();
}

void QXYControl::YClicked()
{
    sbY->setFocus(Qt::OtherFocusReason);
    sbY->selectAll();
}

void QXYControl::Finished(QNumEntry* entry, float& stored, bool isX)
{
    if (updating || !listener)
        return;
    // Rewrites the text if it had to be clamped; text that does not evaluate yields the entry's
    // previous value.
    float v = entry->GetValue(true);
    if (entry->Units() == 1)
        v *= kXyMmPerInch;
    // 10 mm shown as 0.3937 in reads back as about 9.99998 mm, within the tolerance, and is not
    // reported; 10.01 mm is.
    if (std::fabs(v - stored) > 5e-4f) {
        // Stored before the call, so that another editingFinished for the same text, even one
        // raised from within the listener, compares equal.
        stored = v;
        listener->XYControlChanged(this, isX, v);
    }
}

void QXYControl::on_sbX_editingFinished()
{
    Finished(sbX, xValue, true);
}

void QXYControl::on_sbY_editingFinished()
{
    Finished(sbY, yValue, false);
}

void QXYControl::SetRange(float min, float max, float step, int decimals, int system)
{
    updating = true;
    sbX->SetRange(min, max, step, decimals, system);
    sbY->SetRange(min, max, step, decimals, system);
    updating = false;
}

void QXYControl::SetUnits(int units)
{
    // Switching between millimetres and inches needs no change to xValue and yValue, which are in
    // millimetres either way.
    updating = true;
    sbX->SetUnits(units);
    sbY->SetUnits(units);
    const QString label = units == 0 ? QStringLiteral("mm")
                          : units == 1 ? QStringLiteral("in")
                                       : QString();
    SetUnitLabels(label);
    updating = false;
}

void QXYControl::SetUnitLabels(const QString& text)
{
    lblXPostfix->setText(text);
    lblYPostfix->setText(text);
}

void QXYControl::SetAxisLabels(const QString& xText, const QString& yText)
{
    lblX->setText(xText);
    lblY->setText(yText);
}

void QXYControl::SetValues(float x, float y, int unit)
{
    updating = true;
    sbX->SetValueInUnits(x, unit);
    sbY->SetValueInUnits(y, unit);
    // Kept in millimetres, the unit they are compared with after an edit.
    xValue = ToMillimetres(x, unit, sbX->Units());
    yValue = ToMillimetres(y, unit, sbY->Units());
    updating = false;
}

void QXYControl::SetAxisValue(float value, bool isY)
{
    updating = true;
    QNumEntry* entry = isY ? sbY : sbX;
    // The value must be in millimetres: it is passed as unit 0 here and stored below without
    // conversion.
    entry->SetValueInUnits(value, 0);
    (isY ? yValue : xValue) = value;
    updating = false;
}

void QXYControl::Clear()
{
    // Only the texts go; xValue and yValue keep their numbers for the next comparison.
    updating = true;
    sbX->lineEdit()->clear();
    sbY->lineEdit()->clear();
    updating = false;
}

void QXYControl::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Measured once, on the first show, when the label has a laid-out width.
    if (!firstShow)
        return;
    // Room for "mm" plus whatever the label's frame and padding take.
    const QFontMetrics fm(lblXPostfix->font());
    // For example, a label 14 pixels wide around a 10 pixel text has 4 to spare; with "mm" 16 wide
    // the minimum becomes 20.
    const int width = fm.horizontalAdvance(QStringLiteral("mm"))
                      + (lblXPostfix->width() - fm.horizontalAdvance(lblXPostfix->text()));
    lblXPostfix->setMinimumWidth(width);
    lblYPostfix->setMinimumWidth(width);
    firstShow = false;
}
