#pragma once

#include <string>

#include <QAbstractSpinBox>
#include <QPointer>
#include <QString>

// A spin box for lengths and other quantities. It shows millimetres, inches or
// a plain number, keeps a range, step and precision for the metric and the
// imperial system, and accepts arithmetic with unit suffixes such as
// "10mm+1in" or "3/8\"". Values are kept in the entry's own unit.
class QNumEntry : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit QNumEntry(QWidget* parent = nullptr);
    ~QNumEntry() override;

    // system 0 or 2 sets the metric (and unitless) set, 1 the imperial one.
    void SetRange(float min, float max, float step, int decimals, int system);
    // 0 millimetres, 1 inches, 2 unitless.
    void SetUnits(int units);
    void SetValue(float x);
    // unit of x: 0 millimetres, 1 inches, 2 the entry's own.
    void SetValueInUnits(float x, int unit);
    // Evaluates the text; on failure the previous value is returned. With
    // rewrite set, a value that had to be clamped replaces the typed text.
    float GetValue(bool rewrite = false);
    float GetValueInUnits(int unit, bool rewrite = false);

    // True when text evaluates to one finite-or-infinite number; otherwise
    // errorPos is the 1-based position of the fault.
    bool EvaluateExpression(const QString& text, float& value, int& errorPos) const;
    // Rewrites unit words and the locale's separators for the evaluator.
    void PrepareExpression(QString& text) const;
    void UpdateUnitFactors();

    // Owners type into and select the text of the entry.
    using QAbstractSpinBox::lineEdit;

    int Units() const { return units; }
    bool HasValue() const { return hasValue; }
    QWidget* BacktabTarget() const { return backtabTarget; }
    void SetBacktabTarget(QWidget* target) { backtabTarget = target; }
    void SetClaimShortcuts(bool claim) { claimShortcuts = claim; }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

signals:
    void textChanged(QString text);

private slots:
    void lineEdit_textChanged(QString text);

protected:
    bool event(QEvent* e) override;
    StepEnabled stepEnabled() const override;

private:
    // Evaluates a prepared expression with a fresh evaluator.
    bool Evaluate(const std::string& expr, float& result, int& errorPos) const;
    float Clamped(float x) const;
    float Min() const { return units == 1 ? inchMin : metricMin; }
    float Max() const { return units == 1 ? inchMax : metricMax; }
    float Step() const { return units == 1 ? inchStep : metricStep; }
    int Decimals() const { return units == 1 ? inchDecimals : metricDecimals; }

    float metricMin = 0, metricMax = 10000000.0f, metricStep = 1;
    int metricDecimals = 2;
    float inchMin = 0, inchMax = 1000000.0f, inchStep = 0.0625f;
    int inchDecimals = 4;
    float value = 0;
    bool hasValue = false;
    QString text;
    bool settingText = false;
    bool claimShortcuts = false;
    int units = 0;
    double factorM = 1, factorC = 10, factorI = 25.4, factorF = 12 * 25.4;
    QPointer<QWidget> backtabTarget;

    // The last evaluation: the style asks whether the arrows are enabled on
    // every size query and paint, and building an evaluator costs far more
    // than the comparison.
    struct Evaluation {
        std::string expr;
        double m = 0, c = 0, i = 0, f = 0;
        bool valid = false;
        bool ok = false;
        float result = 0;
        int errorPos = 0;
    };
    mutable Evaluation lastEvaluation;
};
