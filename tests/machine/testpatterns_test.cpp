// The focus and interval test dialogs: values per device, the patterns they
// build and the output switches around their job output.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "machine/focustest.h"
#include "machine/intervaltest.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"

namespace {

// Everything a dialog needs around it, plus a record of what it did. The lambdas capture this, so
// a rig must stay where it was built and outlive its dialogs; the tests declare it before them.
struct PatternRig {
    AppState state;
    DeviceProfile device;
    QStringList boxes;
    MessageBoxResponder oldBoxes;
    // What the window hooks saw: the output calls with the switches' state
    // at that moment, and the two window switches.
    QStringList outputs;
    // Both window switches start on, so a dialog that turns one off and fails to put it back is
    // noticed.
    bool cutSelected = true;
    bool optimizeBox = true;
    TestPatternHooks hooks;

    PatternRig()
    {
        state.preferences = MakeOwned<Preferences>();
        // The bed on which the patterns are centred: 600 x 400 puts the middle of the focus lines
        // at (300, 200).
        state.workArea.altWidth = 600;
        state.workArea.altHeight = 400;
        // Answers each message box at once with 0 and notes its title, so no box waits for a
        // click. The former responder is kept because the setting outlives the rig.
        oldBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return 0;
        });
        // The preferences are read while the output call runs, which shows their state during the
        // job and not before or after it. Booleans appear in the text as 0 or 1.
        hooks.outputShapeList = [this](QList<Shape*>& shapes, const Rect2&, int mode, QWidget*) {
            const PreferenceValues* p = state.preferences.Values();
            outputs << QStringLiteral("mode %1 shapes %2 opt %3 pos %4 simple %5 sel %6 box %7")
                           .arg(mode)
                           .arg(shapes.size())
                           .arg(p->Optimize_OptimizeCuts)
                           .arg(p->ShowLaserPosition)
                           .arg(p->SimpleMode)
                           .arg(cutSelected)
                           .arg(optimizeBox);
        };
        // Each switch hook sets the new state and returns the old one, which is what the caller
        // needs to put the switch back later.
        hooks.setCutSelectedChecked = [this](bool on) { return std::exchange(cutSelected, on); };
        hooks.setOptimizeChecked = [this](bool on) { return std::exchange(optimizeBox, on); };
    }
    ~PatternRig()
    {
        // The responder captures this rig and the display units are shared by the whole program,
        // so both are reset here; otherwise the next test would call into a dead object or start
        // in another unit.
        SetMessageBoxResponder(oldBoxes);
        SetDisplayUnits(0);
    }
};

template <typename T>
T* Child(QWidget* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Keeps the order of the shapes, so the first label belongs to the first line or square.
QStringList Labels(const std::vector<std::unique_ptr<Shape>>& shapes)
{
    QStringList texts;
    for (const auto& s : shapes)
        if (s->GetType() == ShapeType::Text)
            texts << static_cast<TextShape*>(s.get())->text;
    return texts;
}

} // namespace

// Values of a device without stored ones, and with some of the wrong type,
// in millimetres, mm/min and inches; Cancel writes nothing, OK every key.
TEST(TestPatterns, FocusValuesPerDevice)
{
    // The stored speed is in mm/s and the field follows the display unit: 50 stored is shown as
    // 3000 in mm/min, 50 * 60. A stored value of the wrong type, such as the text "fast" for the
    // speed or true for the steps, counts as absent and gives the defaults 50 and 20.
    struct Case {
        const char* name;
        int units;
        QJsonObject stored;
        double start, end, speed, minPower, maxPower;
        int steps;
        bool highPower;
    } cases[] = {
        {"defaults", 0, {{"EnableZ", true}}, 0, 10, 50, 10, 20, 20, false},
        {"wrong types", 0, {{"EnableZ", true}, {"FocusTest_Speed", "fast"}, {"FocusTest_Steps", true}}, 0, 10, 50, 10,
         20, 20, false},
        {"mm/min", 1, {{"EnableZ", true}, {"FocusTest_Speed", 50}, {"FocusTest_HPLaser", true}}, 0, 10, 3000, 10, 20,
         20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternRig rig;
        SetDisplayUnits(c.units);
        rig.device.Settings = c.stored;
        RecordingProtocol gcode; // has a console: no step limit
        // Cancel has to come first. OK stores 7 steps in the same device, so in the other order
        // the second dialog would open with 7 and miss the expected 20.
        for (int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
            FocusTest dialog(nullptr, rig.hooks);
            dialog.SetProtocol(&gcode);
            dialog.SetDevice(&rig.device);
            dialog.show();
            EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(&dialog, "sbStart")->value(), c.start);
            EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(&dialog, "sbEnd")->value(), c.end);
            EXPECT_NEAR(Child<QDoubleSpinBox>(&dialog, "sbSpeed")->value(), c.speed, 1e-3);
            EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(&dialog, "sbMinPower")->value(), c.minPower);
            EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(&dialog, "sbMaxPower")->value(), c.maxPower);
            EXPECT_EQ(Child<QSpinBox>(&dialog, "sbSteps")->value(), c.steps);
            EXPECT_EQ(Child<QCheckBox>(&dialog, "cbHighPowerLaser")->isChecked(), c.highPower);
            // A G-code machine has a console: no minimum power.
            EXPECT_TRUE(Child<QDoubleSpinBox>(&dialog, "sbMinPower")->isHidden());
            EXPECT_EQ(Child<QPushButton>(&dialog, "pbSave")->text(), QStringLiteral("Save GCode"));
            // A value that differs from the expected 20, so the stored number shows whether the
            // edit was written.
            Child<QSpinBox>(&dialog, "sbSteps")->setValue(7);
            const QJsonObject before = rig.device.Settings;
            if (answer == QDialog::Accepted)
                dialog.accept();
            else
                dialog.reject();
            if (answer == QDialog::Rejected) {
                EXPECT_EQ(rig.device.Settings, before);
            } else {
                EXPECT_EQ(rig.device.Settings.value(QStringLiteral("FocusTest_Steps")).toInt(), 7);
                // Whatever unit is displayed, the speed goes back in mm/s: the 3000 of the mm/min
                // case is stored as 50.
                EXPECT_NEAR(rig.device.Settings.value(QStringLiteral("FocusTest_Speed")).toDouble(), 50, 1e-3);
                for (const char* key : {"FocusTest_StartZ", "FocusTest_EndZ", "FocusTest_MinPower",
                                        "FocusTest_MaxPower", "FocusTest_HPLaser"})
                    EXPECT_TRUE(rig.device.Settings.contains(QLatin1String(key))) << key;
            }
        }
        // With EnableZ set, neither opening nor closing the dialog may raise a message; on failure
        // the titles are printed.
        EXPECT_TRUE(rig.boxes.isEmpty()) << rig.boxes.join(QLatin1Char('|')).toStdString();
    }
}

TEST(TestPatterns, FocusRefusesWithoutZAndLimitsStepsWithoutConsole)
{
    PatternRig rig;
    RecordingProtocol dsp;
    // Makes the recording protocol answer that it has no console, which is the condition for the
    // step limit below.
    dsp.answers[QStringLiteral("SupportsConsole")] = false;
    FocusTest dialog(nullptr, rig.hooks);
    dialog.SetProtocol(&dsp);
    dialog.SetDevice(&rig.device);
    dialog.show();
    // The device has no EnableZ value at all, which counts as not enabled. The message comes up as
    // soon as the dialog is shown.
    EXPECT_EQ(rig.boxes, QStringList{QStringLiteral("Z axis is not enabled")});
    // The dialog may close only once events are handled, so this keeps the event loop running and
    // waits up to 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    // Without a console the high-power mode allows at most 15 steps.
    auto* steps = Child<QSpinBox>(&dialog, "sbSteps");
    // 30 lies above the coming limit, so ticking the box must lower the value to 15 as well as the
    // maximum. Clearing the box raises the maximum to 30 again. The widgets can still be used
    // after the dialog was closed.
    steps->setValue(30);
    Child<QCheckBox>(&dialog, "cbHighPowerLaser")->setChecked(true);
    EXPECT_EQ(steps->maximum(), 15);
    EXPECT_EQ(steps->value(), 15);
    Child<QCheckBox>(&dialog, "cbHighPowerLaser")->setChecked(false);
    EXPECT_EQ(steps->maximum(), 30);
}

// Start 0, end 10, 20 steps: 21 lines 3 mm apart centred on the work area,
// Z 0 to -10, labels full at each whole millimetre and fractions between.
TEST(TestPatterns, FocusPattern)
{
    PatternRig rig;
    rig.device.Settings = QJsonObject{{"EnableZ", true}};
    FocusTest dialog(nullptr, rig.hooks);
    dialog.SetDevice(&rig.device);
    dialog.show();
    // BuildPattern returns the extent and leaves the shapes and layers in the dialog, where the
    // getters below read them.
    const Rect2 bounds = dialog.BuildPattern();
    std::vector<float> xs, zs;
    for (const auto& s : dialog.PatternShapes()) {
        if (s->GetType() != ShapeType::Path)
            continue;
        // Each line is upright, 20 mm long and centred on y 200, so it runs from 190 to 210. Its
        // bounds have no slant to allow for, and b.x is the position of the line itself.
        const Rect2 b = s->GetBounds();
        xs.push_back(b.x);
        EXPECT_NEAR(b.h, 20.0f, 1e-3);
        EXPECT_NEAR(b.y, 190.0f, 1e-3);
        // The height travels with the line's own layer, not with the shape, so each line needs a
        // separate layer.
        zs.push_back(s->layer->GetSubLayer().zOffset);
    }
    ASSERT_EQ(xs.size(), 21u);
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(xs[i], 270.0f + 3.0f * float(i), 1e-3) << i;
        EXPECT_NEAR(zs[i], -0.5f * float(i), 1e-5) << i;
    }
    EXPECT_NEAR((xs.front() + xs.back()) / 2, 300.0f, 1e-3);
    // The returned extent has to hold the full lines; it may be larger, so only the limits are
    // checked.
    EXPECT_LE(bounds.y, 190.0f);
    EXPECT_GE(bounds.y + bounds.h, 210.0f);
    const QStringList labels = Labels(dialog.PatternShapes());
    ASSERT_EQ(labels.size(), 21);
    EXPECT_EQ(labels.mid(0, 5), (QStringList{"0.0", ".5", "1.0", ".5", "2.0"}));
    EXPECT_EQ(labels.last(), QStringLiteral("10.0"));
    EXPECT_EQ(dialog.PatternLayers().size(), 21u);

    // High power: each label on a perforated copy of its line's layer.
    Child<QCheckBox>(&dialog, "cbHighPowerLaser")->setChecked(true);
    Child<QSpinBox>(&dialog, "sbSteps")->setValue(2);
    // Building again replaces the earlier pattern. Two steps make three lines, and each line and
    // each label has its own layer, so there are six and not the 21 from before plus these.
    dialog.BuildPattern();
    ASSERT_EQ(dialog.PatternLayers().size(), 6u);
    const auto& shapes = dialog.PatternShapes();
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_FALSE(shapes[0]->layer->GetSubLayer().perforate);
    EXPECT_TRUE(shapes[1]->layer->GetSubLayer().perforate);
    // Lines and labels alternate in the shape list, but the layer numbers do not follow it: the
    // first label has index 0 and the first line index 3, which is the number of lines. The
    // label's priority is checked apart from its index.
    EXPECT_EQ(shapes[1]->layer->GetLayerEntry()->index, 0);
    EXPECT_EQ(shapes[0]->layer->GetLayerEntry()->index, 3);
    EXPECT_EQ(shapes[1]->layer->priority, 3);

    // Inch labels: two decimals.
    SetDisplayUnits(2);
    int whole = 0;
    // The sign of Z is dropped: -25.4 mm reads 1.00 inch. The second height is -31.75 mm or 1.25
    // inches, and a label that is not full leaves out the whole part and shows .25.
    EXPECT_EQ(FocusTest::LabelText(-25.4f, true, whole), QStringLiteral("1.00"));
    EXPECT_EQ(FocusTest::LabelText(-25.4f * 1.25f, false, whole), QStringLiteral(".25"));
}

// The output runs with the three preferences and the two window switches
// off and puts all five back, also when nothing could be sent (no device).
TEST(TestPatterns, OutputSwitchesComeBack)
{
    PatternRig rig;
    PreferenceValues* p = rig.state.preferences.Values();
    // All three start on, because a preference that was off beforehand could not show whether it
    // was restored.
    p->Optimize_OptimizeCuts = p->ShowLaserPosition = p->SimpleMode = true;
    rig.device.Settings = QJsonObject{{"EnableZ", true}};
    {
        FocusTest dialog(nullptr, rig.hooks);
        dialog.SetDevice(&rig.device);
        dialog.show();
        // The start button sends mode 1 with 42 shapes, which are 21 lines and their 21 labels.
        Child<QPushButton>(&dialog, "pbStart")->click();
        // A failed output (the window refused it) and a missing hook.
        dialog.RunOutput(dialog.BuildPattern(), 3);
        // With no hook set, the run must get through without calling one, and it adds no entry to
        // the record.
        TestPatternHooks none;
        FocusTest bare(nullptr, none);
        bare.RunOutput(bare.BuildPattern(), 1);
        // Preview without a device is refused before anything changes.
        FocusTest noDevice(nullptr, rig.hooks);
        Child<QPushButton>(&noDevice, "pbPreview")->click();
    }
    // The two entries are the start button and the direct call with mode 3. The dialog without
    // hooks and the refused preview leave none. The dialogs are already destroyed here, so the
    // checks below also cover their closing.
    ASSERT_EQ(rig.outputs.size(), 2);
    EXPECT_EQ(rig.outputs[0], QStringLiteral("mode 1 shapes 42 opt 0 pos 0 simple 0 sel 0 box 0"));
    EXPECT_TRUE(rig.boxes.contains(QStringLiteral("No device selected")));
    EXPECT_TRUE(p->Optimize_OptimizeCuts && p->ShowLaserPosition && p->SimpleMode);
    EXPECT_TRUE(rig.cutSelected && rig.optimizeBox);

    // This dialog gets no device, yet its send button still produces output: ten squares and ten
    // labels make the 20 shapes, in mode 2. The three preferences are off during the call just as
    // in the focus test.
    IntervalTest interval(nullptr, rig.hooks);
    interval.show();
    Child<QPushButton>(&interval, "pbSend")->click();
    // The interval test leaves the window's switches alone.
    EXPECT_EQ(rig.outputs.last(), QStringLiteral("mode 2 shapes 20 opt 0 pos 0 simple 0 sel 1 box 1"));
    EXPECT_TRUE(p->Optimize_OptimizeCuts && p->ShowLaserPosition && p->SimpleMode);
}

TEST(TestPatterns, IntervalValuesPerDevice)
{
    // Defaults are kept in millimetres and converted for display: in inches 0.07 becomes 0.0028,
    // 0.15 becomes 0.0059 and the size 15 becomes 0.5906. A stored step count of 40 is cut to the
    // limit of 25, while a power that is text falls back to 20.
    struct Case {
        const char* name;
        int units;
        QJsonObject stored;
        double speed, power, minI, maxI, size;
        int steps;
    } cases[] = {
        {"defaults", 0, {}, 70, 20, 0.07, 0.15, 15, 10},
        {"steps clamped, wrong type", 0, {{"IntervalTest_Steps", 40}, {"IntervalTest_Power", "x"}}, 70, 20, 0.07,
         0.15, 15, 25},
        {"inches", 2, {}, 70 / 25.4, 20, 0.0028, 0.0059, 0.5906, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternRig rig;
        SetDisplayUnits(c.units);
        rig.device.Settings = c.stored;
        IntervalTest dialog(nullptr, rig.hooks);
        dialog.SetDevice(&rig.device);
        dialog.show();
        // The wide tolerance leaves room for the rounding of the field: 70 / 25.4 is 2.7559.
        EXPECT_NEAR(Child<QDoubleSpinBox>(&dialog, "sbSpeed")->value(), c.speed, 0.06);
        EXPECT_NEAR(Child<QDoubleSpinBox>(&dialog, "sbPower")->value(), c.power, 1e-6);
        EXPECT_NEAR(Child<QDoubleSpinBox>(&dialog, "sbMinInterval")->value(), c.minI, 1e-4);
        EXPECT_NEAR(Child<QDoubleSpinBox>(&dialog, "sbMaxInterval")->value(), c.maxI, 1e-4);
        EXPECT_NEAR(Child<QDoubleSpinBox>(&dialog, "sbSize")->value(), c.size, 2e-3);
        EXPECT_EQ(Child<QSpinBox>(&dialog, "sbSteps")->value(), c.steps);
        const QJsonObject before = rig.device.Settings;
        dialog.reject();
        EXPECT_EQ(rig.device.Settings, before);
    }
    PatternRig rig;
    IntervalTest dialog(nullptr, rig.hooks);
    dialog.SetDevice(&rig.device);
    dialog.show();
    dialog.accept();
    // Even untouched defaults are written on OK, one key for each of the six fields, with the size
    // in millimetres.
    EXPECT_EQ(rig.device.Settings.size(), 6);
    EXPECT_NEAR(rig.device.Settings.value(QStringLiteral("IntervalTest_Size")).toDouble(), 15, 1e-4);
}

// 12 steps of 15 mm on a 600 x 400 bed: rows of 5, 5 and 2 centred on
// x 300 and y 185; intervals spread linearly; plain or gradient squares.
TEST(TestPatterns, IntervalPattern)
{
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "plain");
        PatternRig rig;
        IntervalTest dialog(nullptr, rig.hooks);
        dialog.show();
        // Here steps counts the squares themselves, so 12 steps give 12 squares, whereas 20 steps
        // of the focus test give 21 lines.
        Child<QSpinBox>(&dialog, "sbSteps")->setValue(12);
        Child<QDoubleSpinBox>(&dialog, "sbMinInterval")->setValue(0.05);
        Child<QDoubleSpinBox>(&dialog, "sbMaxInterval")->setValue(0.16);
        Child<QRadioButton>(&dialog, dither ? "rbDither" : "rbFill")->setChecked(true);
        dialog.BuildPattern();
        std::vector<Point2> centres;
        std::vector<float> intervals;
        for (const auto& s : dialog.PatternShapes()) {
            if (s->GetType() == ShapeType::Text)
                continue;
            EXPECT_EQ(s->GetType(), dither ? ShapeType::Bitmap : ShapeType::Rect);
            const Rect2 b = s->GetBounds();
            EXPECT_NEAR(b.w, 15.0f, 1e-3);
            centres.push_back(Point2(b.x + b.w / 2, b.y + b.h / 2));
            intervals.push_back(s->layer->GetSubLayer().interval);
            // Gradient squares are pictures cut as images, so the layer's dpi must agree with its
            // interval: 25.4 / 0.05 is 508 dpi for the first square.
            if (dither) {
                EXPECT_EQ(s->layer->GetCutType(), int(CutType::Image));
                EXPECT_NEAR(s->layer->dpi, 25.4f / intervals.back(), 1e-2);
            }
        }
        ASSERT_EQ(centres.size(), 12u);
        // Squares of 15 mm with gaps of 15 mm have their centres 30 mm apart, so five of them
        // around x 300 run from 240 to 360.
        EXPECT_NEAR(centres[0].x, 240.0f, 1e-3);
        EXPECT_NEAR(centres[2].x, 300.0f, 1e-3);
        EXPECT_NEAR(centres[4].x, 360.0f, 1e-3);
        EXPECT_NEAR(centres[5].y - centres[0].y, 30.0f, 1e-3);
        // The short last row starts at the left edge like the full ones and is not centred by
        // itself: its two squares are at 240 and 270.
        EXPECT_NEAR(centres[11].x, 270.0f, 1e-3);
        // Three rows 30 mm apart lie at 155, 185 and 215, so the sixth square, the first of the
        // middle row, has the centre height of the grid.
        EXPECT_NEAR(centres[5].y, 185.0f, 1e-3);
        // Both ends are included: (0.16 - 0.05) / 11 gives a step of 0.01 between the 12
        // intervals.
        for (size_t i = 0; i < intervals.size(); ++i)
            EXPECT_NEAR(intervals[i], 0.05f + 0.01f * float(i), 1e-5);
        const QStringList labels = Labels(dialog.PatternShapes());
        ASSERT_EQ(labels.size(), 12);
        EXPECT_EQ(labels.first(), QStringLiteral("0.05"));
        EXPECT_EQ(labels.last(), QStringLiteral("0.16"));
    }
}

// Every label names its own interval: the values typed into the dialog, and
// Preview clicked, give labels with the digits that tell neighbours apart
// (the defaults step by 0.0089 mm, so two decimals read "0.11" twice), and
// no more digits than that; equal intervals read alike.
TEST(TestPatterns, IntervalLabelsTellEveryIntervalApart)
{
    // The step is the range divided by steps - 1. The defaults give 0.08 / 9, so the fifth and
    // sixth values are 0.1056 and 0.1144 and need three decimals. In inches 0.0003 / 6 is 0.00005,
    // which takes five. The limits are texts because they are typed in as a user would.
    struct Case {
        const char* name;
        int units;
        const char *minI, *maxI;
        int steps;
        QStringList labels;
    } cases[] = {
        {"defaults", 0, "0.07", "0.15", 10,
         {"0.070", "0.079", "0.088", "0.097", "0.106", "0.114", "0.123", "0.132", "0.141", "0.150"}},
        {"even steps", 0, "0.05", "0.09", 5, {"0.05", "0.06", "0.07", "0.08", "0.09"}},
        {"fine steps", 0, "0.10", "0.11", 11,
         {"0.100", "0.101", "0.102", "0.103", "0.104", "0.105", "0.106", "0.107", "0.108", "0.109", "0.110"}},
        {"one interval", 0, "0.10", "0.10", 5, {"0.10", "0.10", "0.10", "0.10", "0.10"}},
        {"inches", 2, "0.0030", "0.0033", 7, {"0.00300", "0.00305", "0.00310", "0.00315", "0.00320", "0.00325", "0.00330"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternRig rig;
        SetDisplayUnits(c.units);
        QStringList seen;
        // Replaces the rig's recording hook before the dialog is given the hooks. The texts are
        // copied during the call, since the shapes belong to the dialog.
        rig.hooks.outputShapeList = [&seen](QList<Shape*>& shapes, const Rect2&, int, QWidget*) {
            for (Shape* s : shapes)
                if (s->GetType() == ShapeType::Text)
                    seen << static_cast<TextShape*>(s)->text;
        };
        IntervalTest dialog(nullptr, rig.hooks);
        dialog.SetDevice(&rig.device);
        dialog.show();
        // Ctrl+A selects the old content so that the typed text replaces it, and Tab leaves the
        // field, which ends the edit. The common base class lets the same code serve whole-number
        // and decimal fields.
        const auto type = [&dialog](const char* box, const QString& text) {
            QAbstractSpinBox* spin = Child<QAbstractSpinBox>(&dialog, box);
            spin->setFocus();
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, text);
            QTest::keyClick(spin, Qt::Key_Tab);
        };
        type("sbMaxInterval", QString::fromLatin1(c.maxI));
        type("sbMinInterval", QString::fromLatin1(c.minI));
        type("sbSteps", QString::number(c.steps));
        QTest::mouseClick(Child<QPushButton>(&dialog, "pbPreview"), Qt::LeftButton);
        // The labels are compared as one string, so a failure shows both complete rows side by
        // side.
        EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), c.labels.join(QLatin1Char(' ')).toStdString());
    }
}
