/*
 * Turns typed arithmetic with unit suffixes into one number in the entry's unit, clamps it and
 * shows it. Text flows from the line edit through PrepareExpression, which makes suffixes into
 * multiplications by one-letter variables, to Evaluate, which runs muParser with the unit factors
 * behind those variables. GetValue, stepBy and stepEnabled start from the text, whereas SetValue
 * writes it. The factors and the active range follow units, so SetUnits must change units first,
 * then the factors, then the value. EvaluateExpression remembers its last outcome, keyed by the
 * prepared text and the four factors.
 */
#include "foundation/widgets/qnumentry.h"

#include "foundation/appstate.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kMmPerInch = 25.4;

// The characters the user types as decimal point and digit-group separator;
// the C locale's while no application record exists.
void TypedSeparators(QChar& decimalPoint, QChar& groupSeparator)
{
    const AppState* state = AppState::Current();
    decimalPoint = state ? state->DecimalPoint : QLatin1Char('.');
    groupSeparator = state ? state->GroupSeparator : QLatin1Char(',');
}

// 1-based position of the first comma outside any parentheses, or 0. The
// evaluator treats such a comma as separating several results.
int TopLevelCommaPosition(const std::string& s)
{
    // "max(1,2)" yields 0 and "1,000" yields 2. Depth stops at 0 so that a stray closing bracket
    // cannot hide a later comma: "1),2" yields 3.
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(')
            ++depth;
        else if (s[i] == ')')
            depth = std::max(0, depth - 1);
        else if (s[i] == ',' && depth == 0)
            return int(i) + 1;
    }
    return 0;
}

} // namespace

QNumEntry::QNumEntry(QWidget* parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textChanged, this, &QNumEntry::lineEdit_textChanged);
}

QNumEntry::~QNumEntry() = default;

void QNumEntry::lineEdit_textChanged(QString t)
{
    emit textChanged(t);
}

QValidator::State QNumEntry::validate(QString&, int&) const
{
    // Anything may be typed; the text is judged only when it is read.
    return QValidator::Acceptable;
}

void QNumEntry::fixup(QString&) const {}

void QNumEntry::PrepareExpression(QString& s) const
{
    if (units == 2)
        return;
    // Each suffix becomes a factor: "10mm+1in" ends as "10*m+1*i", and 3/8" becomes 3/8*i, which
    // is 0.375 * 25.4 = 9.525 in a millimetre entry.
    s.replace(QLatin1String("mm"), QLatin1String("*m"));
    s.replace(QLatin1String("cm"), QLatin1String("*c"));
    s.replace(QLatin1String("ft"), QLatin1String("*f"));
    s.replace(QLatin1Char('\''), QLatin1String("*f"));
    s.replace(QLatin1Char('"'), QLatin1String("*i"));

    // "in" as a unit only after something that is not a letter, so that
    // sin(), min() and a lone leading "in" are left alone.
    int start = 0;
    for (int p = s.indexOf(QLatin1String("in"), start); p >= 0;
         p = s.indexOf(QLatin1String("in"), start)) {
        // In "12in" the character before is a digit, giving "12*i"; in "sin(1)" it is a letter, so
        // the text stays. The replacement has the same length, which keeps p + 2 the right place
        // to go on.
        if (p > start && !s.at(p - 1).isLetter()) {
            s[p] = QLatin1Char('*');
            s[p + 1] = QLatin1Char('i');
        }
        start = p + 2;
    }

    QChar decimalPoint, groupSeparator;
    TypedSeparators(decimalPoint, groupSeparator);
    if (decimalPoint == QLatin1Char('.') && groupSeparator == QLatin1Char(','))
        return;
    // Both characters are mapped in one pass: swapping "," and "." one after
    // the other would turn every separator into the same character.
    for (QChar& ch : s) {
        if (ch == decimalPoint)
            ch = QLatin1Char('.');
        else if (ch == groupSeparator)
            ch = QLatin1Char(',');
    }
}

bool QNumEntry::EvaluateExpression(const QString& input, float& result, int& errorPos) const
{
    QString prepared = input;
    PrepareExpression(prepared);
    const std::string expr = prepared.toLatin1().toStdString();
    Evaluation& last = lastEvaluation;
    // The factors belong to the key because the same text changes value with the unit: "1*i" is
    // 25.4 in a millimetre entry and 1 in an inch entry.
    if (last.valid && last.expr == expr && last.m == factorM && last.c == factorC && last.i == factorI
        && last.f == factorF) {
        result = last.ok ? last.result : result;
        errorPos = last.errorPos;
        return last.ok;
    }
    const bool ok = Evaluate(expr, result, errorPos);
    last.expr = expr;
    last.m = factorM;
    last.c = factorC;
    last.i = factorI;
    last.f = factorF;
    last.valid = true;
    last.ok = ok;
    last.result = ok ? result : 0;
    last.errorPos = errorPos;
    return ok;
}

bool QNumEntry::Evaluate(const std::string& expr, float& result, int& errorPos) const
{
    // The evaluator gets its own copies: an assignment typed into the text
    // must not change the entry's factors.
    double m = factorM, c = factorC, i = factorI, f = factorF;
    try {
        mu::Parser parser;
        parser.DefineVar("m", &m);
        parser.DefineVar("c", &c);
        parser.DefineVar("i", &i);
        parser.DefineVar("f", &f);
        parser.DefineConst("pi", M_PI);
        parser.DefineConst("e", M_E);
        parser.SetExpr(expr);
        int count = 0;
        const double* values = parser.Eval(count);
        // A comma outside a function call separates several results; taking
        // the last one would read "1,000" as 0. Refuse instead.
        if (count != 1) {
            // For "1,000" this is 2, the comma itself; 1 is the fallback when no top-level comma
            // is found.
            errorPos = std::max(1, TopLevelCommaPosition(expr));
            return false;
        }
        if (std::isnan(values[0])) {
            errorPos = int(expr.size()) + 1;
            return false;
        }
        result = float(values[0]);
        errorPos = -1;
        return true;
    } catch (const mu::Parser::exception_type& e) {
        // Turns the evaluator's zero-based position into a 1-based one; a negative position
        // becomes 1.
        errorPos = std::max(0, e.GetPos()) + 1;
        return false;
    }
}

void QNumEntry::UpdateUnitFactors()
{
    // Unitless entries keep the previous factors. "10*m+1*i" gives 35.4 in a millimetre entry and
    // 10 / 25.4 + 1, about 1.3937, in an inch entry.
    if (units == 0) {
        factorM = 1;
        factorC = 10;
        factorI = kMmPerInch;
        factorF = 12 * kMmPerInch;
    } else if (units == 1) {
        factorM = 1 / kMmPerInch;
        factorC = 10 * (1 / kMmPerInch);
        factorI = 1;
        factorF = 12;
    }
}

float QNumEntry::Clamped(float x) const
{
    if (Min() > x)
        return Min();
    return std::min(Max(), x);
}

void QNumEntry::SetValue(float x)
{
    settingText = true;
    value = Clamped(x);
    hasValue = true;
    // The text holds only Decimals() places and GetValue evaluates that text, so finer digits can
    // be lost: 1.006 shows as 1.01 with two decimals.
    text = QString::number(double(value), 'f', Decimals());
    lineEdit()->setText(text);
    settingText = false;
}

void QNumEntry::SetValueInUnits(float x, int unit)
{
    // Converted before SetValue clamps, since the bounds are in the entry's unit: 50.8 mm into an
    // inch entry becomes 2. Unit 2 on either side means no conversion.
    if (unit != units && unit != 2 && units != 2)
        x = unit == 0 ? float(x / kMmPerInch) : float(x * kMmPerInch);
    SetValue(x);
}

float QNumEntry::GetValue(bool rewrite)
{
    // Stays false if the text does not evaluate; value then still holds the last good number.
    hasValue = false;
    float result = 0;
    int errorPos = 0;
    if (!EvaluateExpression(lineEdit()->text(), result, errorPos))
        return value;
    value = result;
    hasValue = true;
    const float clamped = Clamped(result);
    // Text within the range keeps its wording, so "1+1" is not replaced by "2.00"; "500" with a
    // maximum of 100 is replaced if rewrite is set.
    if (std::fabs(double(clamped) - double(result)) > 1e-7 && rewrite)
        SetValue(clamped);
    value = clamped;
    return value;
}

float QNumEntry::GetValueInUnits(int unit, bool rewrite)
{
    float v = GetValue(rewrite);
    if (unit != units && unit != 2 && units != 2)
        v = units == 0 ? float(v / kMmPerInch) : float(v * kMmPerInch);
    return v;
}

void QNumEntry::SetUnits(int newUnits)
{
    if (newUnits == units)
        return;
    float x = value;
    if (units != 2 && newUnits != 2) {
        // Reads the text first, so an edit not yet finished is carried over, clamped to the old
        // range. 25.4 mm then becomes 1 inch, and SetValue clamps that to the inch range.
        x = GetValue(true);
        x = units == 1 ? float(x * kMmPerInch) : float(x / kMmPerInch);
    }
    units = newUnits;
    UpdateUnitFactors();
    SetValue(x);
}

void QNumEntry::SetRange(float min, float max, float step, int decimals, int system)
{
    if (system == 1) {
        inchMin = min;
        inchMax = max;
        inchStep = step;
        inchDecimals = decimals;
    } else {
        metricMin = min;
        metricMax = max;
        metricStep = step;
        metricDecimals = decimals;
    }

    QStringList bounds{QString::number(double(metricMin), 'f', metricDecimals),
                       QString::number(double(metricMax), 'f', metricDecimals)};
    // A unitless entry does not use the inch bounds, so they must not widen it.
    if (system != 2)
        bounds << QString::number(double(inchMin), 'f', inchDecimals)
               << QString::number(double(inchMax), 'f', inchDecimals);
    const QFontMetrics fm(lineEdit()->font());
    int widest = 0;
    for (const QString& b : bounds)
        widest = std::max(widest, fm.horizontalAdvance(b));
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize content(widest + 4, lineEdit()->sizeHint().height());
    setMinimumWidth(style()->sizeFromContents(QStyle::CT_SpinBox, &opt, content, this).width());
    settingText = false;
}

void QNumEntry::stepBy(int steps)
{
    float current = 0;
    int errorPos = 0;
    // Steps start from the evaluated text, not from value: "10mm" stepped by 2 with a step of 1
    // gives 12 in a millimetre entry. Text that fails to evaluate is left alone.
    if (!EvaluateExpression(lineEdit()->text(), current, errorPos))
        return;
    SetValue(Clamped(current + float(steps) * Step()));
    // Lets owners handle a step like a finished typed edit.
    emit editingFinished();
}

QAbstractSpinBox::StepEnabled QNumEntry::stepEnabled() const
{
    float current = 0;
    int errorPos = 0;
    if (!EvaluateExpression(lineEdit()->text(), current, errorPos))
        return StepNone;
    StepEnabled enabled = StepNone;
    // The unclamped number is compared, so 12 over a maximum of 10 offers only the down arrow.
    if (current > Min())
        enabled |= StepDownEnabled;
    if (current < Max())
        enabled |= StepUpEnabled;
    return enabled;
}

bool QNumEntry::event(QEvent* e)
{
    // Taken here because the base class would move the focus by tab order instead.
    if (e->type() == QEvent::KeyPress && backtabTarget
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Backtab) {
        backtabTarget->setFocus(Qt::TabFocusReason);
        return true;
    }
    // Answered without the base class, which would let the line edit take
    // keys that the window's shortcuts use.
    if (e->type() == QEvent::ShortcutOverride) {
        // An accepted override arrives as an ordinary key press in the entry; an ignored one
        // leaves the key to the shortcuts.
        e->setAccepted(claimShortcuts);
        return claimShortcuts;
    }
    return QAbstractSpinBox::event(e);
}
