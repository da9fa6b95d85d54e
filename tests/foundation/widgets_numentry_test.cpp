#include "foundation/appstate.h"
#include "foundation/widgets/qnumentry.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Opens the protected parts of the entry that a user reaches through the
// arrow buttons.
class ProbeEntry : public QNumEntry
{
public:
    using QNumEntry::stepEnabled;
};

struct ExpressionCase
{
    QString text;
    int units = 0;
    bool evaluates = false;
    double expected = 0;
};

QList<ExpressionCase> ReadExpressionTable()
{
    QList<ExpressionCase> cases;
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/numentry_expressions.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return cases;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 3)
            continue;
        ExpressionCase c;
        c.text = f[0];
        c.units = f[1].toInt();
        c.evaluates = f[2] != QLatin1String("fail");
        c.expected = c.evaluates ? f[2].toDouble() : 0;
        cases << c;
    }
    return cases;
}

} // namespace

// Expected values come from Python's eval of the same arithmetic (see the
// script beside the table).
TEST(QNumEntry, ExpressionTable)
{
    const QList<ExpressionCase> cases = ReadExpressionTable();
    ASSERT_GE(cases.size(), 30) << "expression table missing or cut short";
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text.toStdString() << "' in units " << c.units);
        QNumEntry entry;
        entry.SetRange(-1e6f, 1e6f, 1, 2, 0);
        entry.SetRange(-1e5f, 1e5f, 0.0625f, 4, 1);
        entry.SetUnits(c.units);
        float value = -123;
        int errorPos = 0;
        const bool ok = entry.EvaluateExpression(c.text, value, errorPos);
        ASSERT_EQ(ok, c.evaluates);
        if (ok) {
            EXPECT_NEAR(value, c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)));
            EXPECT_EQ(errorPos, -1);
            continue;
        }
        EXPECT_GE(errorPos, 1);
        // A text that does not evaluate leaves the value that was there.
        entry.SetValue(7);
        entry.lineEdit()->setText(c.text);
        EXPECT_EQ(entry.GetValue(true), 7.0f);
        EXPECT_FALSE(entry.HasValue());
        EXPECT_EQ(entry.lineEdit()->text(), c.text);
    }
}

TEST(QNumEntry, ErrorPositionsAreOneBased)
{
    QNumEntry entry;
    float value = 0;
    int pos = 0;
    struct Case
    {
        const char* text;
        int pos;
    };
    for (const Case& c : {Case{"in", 1}, Case{"1,000", 2}, Case{"12+abc", 4}, Case{"(2*3),1", 6}}) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(entry.EvaluateExpression(c.text, value, pos));
        EXPECT_EQ(pos, c.pos);
    }
}

// The same text asked for again, as the style does on every paint, gives
// what a fresh evaluation gives: the value in the entry's present units, and
// a failure that leaves the value alone with its position.
TEST(QNumEntry, ARepeatedTextFollowsTheUnitsAndKeepsItsFailure)
{
    QNumEntry entry;
    float value = 0;
    int pos = 0;
    for (int units : {0, 1, 0, 1}) {
        SCOPED_TRACE(units);
        entry.SetUnits(units);
        for (int again = 0; again < 2; ++again) {
            ASSERT_TRUE(entry.EvaluateExpression("1in+1", value, pos));
            EXPECT_NEAR(value, units == 0 ? 26.4 : 2.0, 1e-5);
            EXPECT_EQ(pos, -1);
            value = 3;
            EXPECT_FALSE(entry.EvaluateExpression("12+abc", value, pos));
            EXPECT_EQ(pos, 4);
            EXPECT_EQ(value, 3.0f);
        }
    }
}

TEST(QNumEntry, GetValueClampsToTheRangeOfItsSystem)
{
    struct Case
    {
        int units;
        const char* typed;
        bool rewrite;
        float expected;
        const char* shownAfter;
    };
    const Case cases[] = {
        {0, "-5", true, 0.0f, "0.00"},
        {0, "-5", false, 0.0f, "-5"},
        {0, "12.345", true, 12.345f, "12.345"}, // in range: the typed text stays
        {0, "1/0", true, 1e7f, "10000000.00"},  // an infinite result is clamped
        {1, "2000000", true, 1e6f, "1000000.0000"},
        {1, "1/16", true, 0.0625f, "1/16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " units " << c.units << " rewrite " << c.rewrite);
        QNumEntry entry;
        entry.SetUnits(c.units);
        entry.lineEdit()->setText(c.typed);
        EXPECT_FLOAT_EQ(entry.GetValue(c.rewrite), c.expected);
        EXPECT_TRUE(entry.HasValue());
        EXPECT_EQ(entry.lineEdit()->text(), QString(c.shownAfter));
    }
}

TEST(QNumEntry, StepsInTheStepOfItsSystem)
{
    ProbeEntry entry;
    QSignalSpy finished(&entry, &QAbstractSpinBox::editingFinished);
    entry.SetUnits(1);
    entry.lineEdit()->setText("1/16");
    EXPECT_FLOAT_EQ(entry.GetValue(), 0.0625f);
    entry.stepBy(1);
    EXPECT_EQ(entry.lineEdit()->text(), "0.1250");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(entry.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);

    entry.stepBy(-5); // stops at the bottom of the range
    EXPECT_EQ(entry.lineEdit()->text(), "0.0000");
    EXPECT_EQ(entry.stepEnabled(), QAbstractSpinBox::StepUpEnabled);

    entry.SetUnits(0);
    entry.SetValue(1e7f);
    EXPECT_EQ(entry.stepEnabled(), QAbstractSpinBox::StepDownEnabled);
    entry.stepBy(-3);
    EXPECT_EQ(entry.lineEdit()->text(), "9999997.00");

    // Text that does not evaluate blocks the arrows and is left as typed.
    entry.lineEdit()->setText("12+");
    EXPECT_EQ(entry.stepEnabled(), QAbstractSpinBox::StepNone);
    const int before = finished.count();
    entry.stepBy(1);
    EXPECT_EQ(entry.lineEdit()->text(), "12+");
    EXPECT_EQ(finished.count(), before);
}

TEST(QNumEntry, SwitchingUnitsKeepsTheMeaning)
{
    QNumEntry entry;
    QSignalSpy changed(&entry, &QNumEntry::textChanged);
    entry.SetValue(25.4f);
    EXPECT_EQ(entry.lineEdit()->text(), "25.40");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), "25.40");

    entry.SetUnits(1);
    EXPECT_EQ(entry.lineEdit()->text(), "1.0000");
    entry.SetUnits(2); // unitless keeps the number, shown with the metric decimals
    EXPECT_EQ(entry.lineEdit()->text(), "1.00");
    entry.SetUnits(0);
    EXPECT_EQ(entry.lineEdit()->text(), "1.00");

    // A typed expression is read in the old system before the switch.
    entry.lineEdit()->setText("2in");
    entry.SetUnits(1);
    EXPECT_EQ(entry.lineEdit()->text(), "2.0000");

    entry.SetValueInUnits(50.8f, 0);
    EXPECT_EQ(entry.lineEdit()->text(), "2.0000");
    EXPECT_NEAR(entry.GetValueInUnits(0), 50.8f, 1e-4);
    EXPECT_NEAR(entry.GetValueInUnits(1), 2.0f, 1e-6);
    EXPECT_NEAR(entry.GetValueInUnits(2), 2.0f, 1e-6);
    entry.SetValueInUnits(3, 2);
    EXPECT_EQ(entry.lineEdit()->text(), "3.0000");
}

TEST(QNumEntry, SetRangeKeepsTheOtherSystemAndFitsAllBounds)
{
    QNumEntry entry;
    entry.SetRange(-5, 5, 0.5f, 1, 0);
    const int narrow = entry.minimumWidth();
    entry.SetRange(0, 123456789, 1, 3, 1);
    const int wide = entry.minimumWidth();
    EXPECT_GT(wide, narrow);
    const QFontMetrics fm(entry.lineEdit()->font());
    EXPECT_GE(wide, fm.horizontalAdvance("123456792.000"));

    // The metric set is untouched: its range still clamps.
    entry.lineEdit()->setText("7");
    EXPECT_FLOAT_EQ(entry.GetValue(), 5.0f);
    entry.lineEdit()->setText("0.5");
    entry.stepBy(1);
    EXPECT_EQ(entry.lineEdit()->text(), "1.0");

    // A metric range wider than the inch one still sets the width.
    entry.SetRange(0, 1e9f, 1, 2, 0);
    EXPECT_GE(entry.minimumWidth(), fm.horizontalAdvance("1000000000.00"));
}

TEST(QNumEntry, BacktabAndShortcutRequests)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* entry = new QNumEntry(&window);
    auto* plain = new QDoubleSpinBox(&window);
    layout->addWidget(before);
    layout->addWidget(entry);
    layout->addWidget(plain);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    entry->SetBacktabTarget(before);
    entry->setFocus();
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::sendEvent(entry, &backtab));
    EXPECT_TRUE(before->hasFocus());

    // A plain spin box keeps Delete for its text; the entry leaves it to the
    // window's shortcuts unless told to claim it.
    int deletes = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++deletes; });
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Delete);
    EXPECT_EQ(deletes, 0);
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    entry->SetClaimShortcuts(true);
    QTest::keyClick(entry, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
}

TEST(QNumEntry, TypedSeparatorsFollowTheApplication)
{
    AppState state;
    struct Case
    {
        QChar decimalPoint, groupSeparator;
        const char* typed;
        bool evaluates;
        float expected;
    };
    const Case cases[] = {
        {',', '.', "1,5mm", true, 1.5f},
        {',', '.', "10mm+2,5cm", true, 35.0f},
        {',', '.', "max(1;2)", false, 0},     // ";" is no separator here
        {',', '.', "1.000,5", false, 0},      // digit groups must not become a different number
        {',', '.', "1.5", false, 0},
        {',', QChar(0x00A0), "2,25in", true, 57.15f},
        {',', QChar(0x00A0), "1\xc2\xa0" "000", false, 0},
        {'.', ',', "1,000", false, 0},
        {'.', ',', "1.5", true, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed);
        state.DecimalPoint = c.decimalPoint;
        state.GroupSeparator = c.groupSeparator;
        QNumEntry entry;
        entry.SetValue(7);
        entry.lineEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_NEAR(entry.GetValue(), c.evaluates ? c.expected : 7.0f, 1e-4);
        EXPECT_EQ(entry.HasValue(), c.evaluates);
    }
}
