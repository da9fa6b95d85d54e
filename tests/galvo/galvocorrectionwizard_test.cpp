/*
 * Runs the galvo correction wizard against a fake protocol, from the field size it takes from the
 * device to the settings it writes back. A WizardRig fills an AppState with preferences, a device
 * profile and the fake. The wizard is created afterwards and is handed none of these, so the rig
 * has to exist first and outlive it. The tests work the real form widgets, step through the pages
 * with the helpers, and then compare the profile, the fake's recorded calls, the caught message
 * boxes or the output given to the job hooks. Where the wizard's destructor matters, an inner
 * scope ends the wizard before the last checks.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <utility>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/shape.h"
#include "document/sublayer.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/galvocorrectionwizard.h"
#include "services/preferences.h"
#include "support/fakegalvoprotocol.h"
#include "ui_galvocorrectionwizard.h"

namespace {

// An application record with preferences, a galvo device of the given
// field and the fake marker on it.
struct WizardRig {
    AppState state;
    DeviceProfile profile;
    // state.protocol owns this object and its deleter frees it; the raw pointer stays here only so
    // that tests can read the recorded calls.
    FakeGalvoProtocol* galvo = new FakeGalvoProtocol;
    QStringList boxes;
    MessageBoxResponder previousBox;

    explicit WizardRig(float field = 300)
    {
        state.preferences = MakeOwned<Preferences>();
        profile.Width = profile.Height = field;
        state.deviceProfile = &profile;
        galvo->SetDeviceProfile(&profile);
        state.protocol = Owned<Protocol>(galvo, [](Protocol* p) { delete p; });
        // Answering 0 at once keeps a message box from waiting for a user, and the text is kept as
        // "title: text" for the tests to search.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + QStringLiteral(": ") + call.text;
            return 0;
        });
    }
    // The responder captures this rig, so it must be taken out before the rig is gone.
    ~WizardRig() { SetMessageBoxResponder(previousBox); }
};

QDoubleSpinBox* WizardPoint(GalvoCorrectionWizard& w, char axis, int n)
{
    // Axis 'H' and n = 3 give "sb_HPoint3". findChild returns null for an unknown name and the
    // callers use the result unchecked, so n has to stay within 1 to 6.
    return w.findChild<QDoubleSpinBox*>(QStringLiteral("sb_%1Point%2").arg(QLatin1Char(axis)).arg(n));
}

// Walks to the page, running each page's entry as Next does.
void WizardGoTo(GalvoCorrectionWizard& w, int page)
{
    // A QWizard that was not started yet has no current page and reports -1; restart() enters the
    // first one.
    if (w.currentId() == -1)
        w.restart();
    // Goes forward only: a page at or before the current one leaves the wizard where it is. The
    // loop relies on every next() being accepted by the page it leaves.
    while (w.currentId() < page)
        w.next();
}

// Gives all six points of each direction the same distance, which describes a pure scale error
// with no bulge or trapezoid. The distances are half widths: on a box of 260 the ideal is 130, so
// 125 means a scale of 130 / 125 = 1.04.
void WizardMeasure(GalvoCorrectionWizard& w, double h, double v)
{
    for (int n = 1; n <= 6; ++n) {
        WizardPoint(w, 'H', n)->setValue(h);
        WizardPoint(w, 'V', n)->setValue(v);
    }
}

// Makes a profile comparable before and after a wizard run. The size is appended because Width and
// Height are fields of their own beside Settings; a JSON object keeps its keys sorted, so equal
// settings give equal text.
QString ProfileText(const DeviceProfile& p)
{
    return QString::fromUtf8(QJsonDocument(p.Settings).toJson()) + QString::number(double(p.Width)) +
           QLatin1Char('x') + QString::number(double(p.Height));
}

} // namespace

TEST(GalvoLensWizard, FieldAndBoxFromTheDevice)
{
    struct Case {
        float device;
        int field, box;
        const char* percent;
    };
    // The percentage is box over field with one decimal: 260 / 300 gives 86.7 and 180 / 200 gives
    // 90.0.
    for (const Case& c : {Case{300, 300, 260, "86.7"}, Case{200, 200, 180, "90.0"}, Case{100, 100, 90, "90.0"}}) {
        WizardRig rig(c.device);
        GalvoCorrectionWizard w;
        EXPECT_EQ(w.FieldSize(), c.field);
        EXPECT_EQ(w.BoxSize(), c.box);
        EXPECT_EQ(w.Form()->lblBoxPercent->text(),
                  QStringLiteral("%1% of field.  (About 85% to 90% is ideal)").arg(QLatin1String(c.percent)));
        // The marks from now on are made without correction.
        EXPECT_EQ(rig.galvo->calls, QStringList{QStringLiteral("ResetFieldCalibration")});
    }
    // The text follows the box only: 305 proposes the same 260.
    WizardRig rig;
    GalvoCorrectionWizard w;
    w.Form()->sbFieldSize->setValue(305);
    EXPECT_EQ(w.BoxSize(), 260);
    // 260 of 305 would be 85.2%, but the box did not change, so the text still shows the share of
    // the earlier field of 300.
    EXPECT_TRUE(w.Form()->lblBoxPercent->text().startsWith(QLatin1String("86.7%")));
    w.Form()->sbFieldSize->setValue(110);
    EXPECT_EQ(w.BoxSize(), 100);
}

TEST(GalvoLensWizard, MeasurementsSolveAndDoneWritesTheDevice)
{
    // Orientation index -> axis keys and where the X results go; horizontal
    // distances of 125 on a box of 260 make scale X 1.04, the rest 1.
    struct Case {
        // The index is read as three bits: 1 makes sign1 negative, 2 makes sign2 negative and 4
        // puts galvo 1 on Y. With the axes swapped the scales move to the other galvo but the
        // signs do not: index 5 stores -1 as Galvo_1_Sign, while the "(reversed)" label stands at
        // galvo 2, which then carries X.
        int orientation;
        bool galvo1IsX;
        float sign1, sign2;
        const char* axis1;
        const char* axis2;
    };
    const Case cases[] = {
        {0, true, 1, 1, "X axis", "Y axis"},
        {1, true, -1, 1, "X axis (reversed)", "Y axis"},
        {2, true, 1, -1, "X axis", "Y axis (reversed)"},
        {3, true, -1, -1, "X axis (reversed)", "Y axis (reversed)"},
        {4, false, 1, 1, "Y axis", "X axis"},
        {5, false, -1, 1, "Y axis", "X axis (reversed)"},
        {6, false, 1, -1, "Y axis (reversed)", "X axis"},
        {7, false, -1, -1, "Y axis (reversed)", "X axis (reversed)"},
    };
    // The digits in each name are the index in binary, so the position in this array has to match
    // the orientation number.
    static const char* const kButtons[8] = {"pb_Orient_000", "pb_Orient_001", "pb_Orient_010", "pb_Orient_011",
                                            "pb_Orient_100", "pb_Orient_101", "pb_Orient_110", "pb_Orient_111"};
    for (const Case& c : cases) {
        WizardRig rig;
        {
            GalvoCorrectionWizard w;
            WizardGoTo(w, 1);
            // Before anything is typed, each distance is half the box of 260, the value that means
            // no correction.
            for (int n = 1; n <= 6; ++n) {
                EXPECT_DOUBLE_EQ(WizardPoint(w, 'H', n)->value(), 130.0);
                EXPECT_DOUBLE_EQ(WizardPoint(w, 'V', n)->value(), 130.0);
            }
            WizardGoTo(w, 2);
            w.findChild<QPushButton*>(QLatin1String(kButtons[c.orientation]))->setChecked(true);
            EXPECT_EQ(w.GetOrientation(), c.orientation);
            WizardGoTo(w, 4);
            // The measurements go in before page 5 is entered, since the solver's result is read
            // only after that step.
            WizardMeasure(w, 125, 130);
            WizardGoTo(w, 5);
            const GalvoCorrectionSolver& s = w.Solver();
            EXPECT_NEAR(s.scaleX, 1.04, 1e-5);
            for (float one : {s.scaleY, s.bulgeX, s.bulgeY, s.trapezoidX, s.trapezoidY})
                EXPECT_NEAR(one, 1.0, 1e-5);
            EXPECT_EQ(w.Form()->lblG1Axis->text(), QLatin1String(c.axis1)) << c.orientation;
            EXPECT_EQ(w.Form()->lblG2Axis->text(), QLatin1String(c.axis2)) << c.orientation;
            // The labels show the scale as a percentage with four decimals, so 1.04 reads
            // 104.0000.
            const char* x = "104.0000";
            const char* y = "100.0000";
            EXPECT_EQ(w.Form()->lblG1Scale->text(), QLatin1String(c.galvo1IsX ? x : y)) << c.orientation;
            EXPECT_EQ(w.Form()->lblG2Scale->text(), QLatin1String(c.galvo1IsX ? y : x)) << c.orientation;
            EXPECT_EQ(w.Form()->lblG1Skew->text(), QStringLiteral("1.000"));
            // Drops the ResetFieldCalibration recorded when the wizard was created, so that only
            // the calls from accept() onwards are counted.
            rig.galvo->calls.clear();
            w.accept();
            EXPECT_EQ(rig.galvo->calls, QStringList{QStringLiteral("LoadSettings")});
        }
        // The destructor reloads the device's correction once more.
        EXPECT_EQ(rig.galvo->calls.size(), 2);
        const DeviceProfile& p = rig.profile;
        // Starts as the opposite of the expected value, so a lookup that leaves it alone cannot
        // pass.
        bool isX = !c.galvo1IsX;
        EXPECT_TRUE(p.GetBool(QStringLiteral("Galvo_1_is_X"), isX));
        EXPECT_EQ(isX, c.galvo1IsX) << c.orientation;
        float v = 0;
        const auto key = [&](const char* k) {
            // GetFloat leaves v as it is when the key is missing, so -99 stands for "not written".
            // The skew check below depends on this.
            v = -99;
            p.GetFloat(QLatin1String(k), v);
            return v;
        };
        EXPECT_FLOAT_EQ(key("Galvo_1_Sign"), c.sign1) << c.orientation;
        EXPECT_FLOAT_EQ(key("Galvo_2_Sign"), c.sign2) << c.orientation;
        EXPECT_NEAR(key("Galvo_1_Scale"), c.galvo1IsX ? 1.04 : 1.0, 1e-5) << c.orientation;
        EXPECT_NEAR(key("Galvo_2_Scale"), c.galvo1IsX ? 1.0 : 1.04, 1e-5) << c.orientation;
        for (const char* k : {"Galvo_1_Bulge", "Galvo_1_Trapezoid", "Galvo_2_Bulge", "Galvo_2_Trapezoid"})
            EXPECT_NEAR(key(k), 1.0, 1e-5) << k;
        EXPECT_FLOAT_EQ(key("Galvo_1_Skew"), -99); // skew is not touched
        EXPECT_FLOAT_EQ(p.Width, 300);
        EXPECT_FLOAT_EQ(p.Height, 300);
    }
}

// Widening the field from 300 to 314 multiplies both scales by 314 / 300: 0.95 becomes 0.99433 and
// 0.90 becomes 0.942. The larger scale sets the limit, as it would reach 1 at 300 / 0.95 = 315.8.
// Without the option the field stays at 300 and the solved scales are written unchanged.
TEST(GalvoLensWizard, MaximizeWidensTheFieldToTheLargerScale)
{
    // Half-widths that make scale X 0.95 and Y 0.90 on a box of 260.
    const double h = 260.0 / 0.95 / 2.0;
    const double v = 260.0 / 0.90 / 2.0;
    for (bool maximize : {true, false}) {
        WizardRig rig;
        {
            GalvoCorrectionWizard w;
            WizardGoTo(w, 4);
            WizardMeasure(w, h, v);
            WizardGoTo(w, 5);
            EXPECT_NEAR(w.Solver().scaleX, 0.95, 1e-4);
            EXPECT_NEAR(w.Solver().scaleY, 0.90, 1e-4);
            w.Form()->cbMaximizeArea->setChecked(maximize);
            EXPECT_EQ(w.Form()->lblMaxField->text(), maximize ? QStringLiteral("314") : QStringLiteral("300"));
            // The recommended field is the same with the option on or off; only the maximum
            // follows the checkbox.
            EXPECT_EQ(w.Form()->lblRecommended->text(), QStringLiteral("300"));
            w.accept();
        }
        float s1 = 0, s2 = 0;
        rig.profile.GetFloat(QStringLiteral("Galvo_1_Scale"), s1);
        rig.profile.GetFloat(QStringLiteral("Galvo_2_Scale"), s2);
        EXPECT_FLOAT_EQ(rig.profile.Width, maximize ? 314 : 300);
        EXPECT_FLOAT_EQ(rig.profile.Height, maximize ? 314 : 300);
        // No orientation is picked in this test, and galvo 1 receives the X scale.
        EXPECT_NEAR(s1, maximize ? 0.99433 : 0.95, 1e-4);
        EXPECT_NEAR(s2, maximize ? 0.942 : 0.90, 1e-4);
    }
}

TEST(GalvoLensWizard, CancelAndUnusableScalesWriteNothing)
{
    {
        // This rig has a scope of its own, so its message box responder is put back before the
        // second rig installs another.
        WizardRig rig;
        // A stored value that differs from the 1.04 solved below, so writing the result would show
        // up in the profile text.
        rig.profile.SetFloat(QStringLiteral("Galvo_1_Scale"), 0.98f);
        const QString before = ProfileText(rig.profile);
        {
            GalvoCorrectionWizard w;
            WizardGoTo(w, 4);
            WizardMeasure(w, 125, 125);
            WizardGoTo(w, 5);
            w.reject();
            EXPECT_EQ(ProfileText(rig.profile), before);
        }
        // Checked again once the wizard is destroyed, because its destructor does work of its own
        // and must not write the profile either.
        EXPECT_EQ(ProfileText(rig.profile), before);
        // Cancel still restores the device's correction on the board.
        EXPECT_EQ(rig.galvo->calls, (QStringList{"ResetFieldCalibration", "LoadSettings"}));
    }
    // A middle line far longer than the outer ones bends the solution past
    // any usable scale: Done says so and writes nothing.
    WizardRig rig;
    const QString before = ProfileText(rig.profile);
    {
        GalvoCorrectionWizard w;
        WizardGoTo(w, 4);
        WizardMeasure(w, 50, 130);
        // Points 3 and 4 are the middle line: 125 there against 50 at the other four.
        WizardPoint(w, 'H', 3)->setValue(125);
        WizardPoint(w, 'H', 4)->setValue(125);
        WizardGoTo(w, 5);
        const float sx = w.Solver().scaleX;
        // Confirms that the input really gives an unusable scale, which may be NaN, infinite, zero
        // or negative; otherwise the checks after it would prove nothing.
        ASSERT_FALSE(std::isfinite(sx) && sx > 0) << sx;
        EXPECT_EQ(w.Form()->lblMaxField->text(), QStringLiteral("not usable"));
        w.Form()->cbMaximizeArea->setChecked(true);
        EXPECT_EQ(w.Form()->lblMaxField->text(), QStringLiteral("not usable"));
        w.accept();
    }
    EXPECT_EQ(ProfileText(rig.profile), before);
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_TRUE(rig.boxes[0].contains(QLatin1String("no usable galvo scale")));
}

TEST(GalvoLensWizard, StartMarksThePatternAndRestoresTheSwitches)
{
    WizardRig rig;
    PreferenceValues* prefs = rig.state.preferences.Values();
    // Every switch starts on, and the work area starts at a size other than 100 x 100, so both the
    // change during output and the restoring afterwards can be seen.
    prefs->SimpleMode = true;
    prefs->Optimize_OptimizeCuts = true;
    rig.state.workArea.altWidth = 300;
    rig.state.workArea.altHeight = 200;
    bool cutSelected = true, optimize = true;

    // A snapshot taken inside the output hook, since the switches and the work area are back to
    // their old values by the time Start returns.
    struct Output {
        int mode;
        Rect2 bounds;
        std::vector<Rect2> shapeBounds;
        bool simple, optimizeCuts, cutSelected, optimize;
        float altW, altH;
        float speed, power;
        int frequency;
        float qpulse;
    };
    std::vector<Output> outputs;
    GalvoJobHooks hooks;
    // Returns the old state while setting the new one, which gives the wizard the value it later
    // has to put back.
    hooks.setCutSelectedChecked = [&](bool on) { return std::exchange(cutSelected, on); };
    hooks.setOptimizeChecked = [&](bool on) { return std::exchange(optimize, on); };
    hooks.outputShapeList = [&](QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget*) {
        Output o{mode, bounds, {}, prefs->SimpleMode, prefs->Optimize_OptimizeCuts, cutSelected, optimize,
                 rig.state.workArea.altWidth, rig.state.workArea.altHeight, 0, 0, 0, 0};
        for (Shape* s : shapes)
            o.shapeBounds.push_back(s->GetBounds());
        // Shape 2 is the first of the four box lines whose positions are checked below.
        const SubLayer& sub = shapes[2]->layer->GetSubLayer();
        o.speed = sub.speed;
        o.power = sub.maxPower;
        o.frequency = sub.frequency;
        o.qpulse = sub.QPulseWidth;
        outputs.push_back(o);
    };
    int framed = 0;
    hooks.frameShapes = [&](QWidget*, const QList<Shape*>& shapes) {
        ++framed;
        EXPECT_EQ(shapes.size(), 6);
        return false;
    };

    GalvoCorrectionWizard w(nullptr, hooks);
    w.Form()->sbSpeed->setValue(600);
    w.Form()->sbPower->setValue(35);
    w.Form()->sbFreq->setValue(45.5);
    w.Form()->sbQPulse->setValue(120);
    w.Form()->pbStart->click();
    // The second click shows that a Start neither shifts the pattern nor takes switched-off values
    // for the user's own.
    w.Form()->pbStart->click();
    w.Form()->pbFrame->click();
    EXPECT_EQ(framed, 1);
    ASSERT_EQ(outputs.size(), 2u);
    // Box 260 on 300: the box lines stand 6.667 units in from the field edge.
    const float c = 50.0f - 50.0f * 260.0f / 300.0f;
    for (const Output& o : outputs) {
        EXPECT_EQ(o.mode, 1);
        EXPECT_FLOAT_EQ(o.bounds.w, 100);
        EXPECT_FALSE(o.simple || o.optimizeCuts || o.cutSelected || o.optimize);
        // The work area is 100 x 100 only while the pattern is output. The speed shrinks by the
        // same ratio as the field, 100 to 300.
        EXPECT_FLOAT_EQ(o.altW, 100);
        EXPECT_FLOAT_EQ(o.altH, 100);
        EXPECT_FLOAT_EQ(o.speed, 200); // 100 / 300 x 600
        EXPECT_FLOAT_EQ(o.power, 35);
        // The form's 45.5 is stored in the sublayer multiplied by 1000.
        EXPECT_EQ(o.frequency, 45500);
        EXPECT_FLOAT_EQ(o.qpulse, 120);
        ASSERT_EQ(o.shapeBounds.size(), 6u);
        // Shapes 2 to 5 run low y, low x, high y, high x, each at the same distance c from its
        // edge.
        EXPECT_NEAR(o.shapeBounds[2].y, c, 1e-4);
        EXPECT_NEAR(o.shapeBounds[3].x, c, 1e-4);
        EXPECT_NEAR(o.shapeBounds[4].y, 100 - c, 1e-4);
        EXPECT_NEAR(o.shapeBounds[5].x, 100 - c, 1e-4);
    }
    // The second Start marks the same pattern: nothing adds up.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(outputs[0].shapeBounds[i].x, outputs[1].shapeBounds[i].x) << i;
        EXPECT_FLOAT_EQ(outputs[0].shapeBounds[i].w, outputs[1].shapeBounds[i].w) << i;
    }
    EXPECT_TRUE(prefs->SimpleMode);
    EXPECT_TRUE(prefs->Optimize_OptimizeCuts);
    EXPECT_TRUE(cutSelected);
    EXPECT_TRUE(optimize);
    EXPECT_FLOAT_EQ(rig.state.workArea.altWidth, 300);
    EXPECT_FLOAT_EQ(rig.state.workArea.altHeight, 200);
}

// The eight orientation pictures differ from each other, so only one can
// match the mark; the guide pages draw over the guide picture.
TEST(GalvoLensWizard, OrientationPicturesAreAllDifferent)
{
    WizardRig rig;
    GalvoCorrectionWizard w;
    const QPixmap figure(QStringLiteral(":/res/graphics/OrientationDragon.png"));
    ASSERT_FALSE(figure.isNull());
    std::vector<QImage> seen;
    for (int o = 0; o < 8; ++o) {
        // One common format makes the comparison depend on the pixels and not on how each picture
        // happens to be stored.
        const QImage image = GalvoCorrectionWizard::Oriented(figure, o).toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QImage& other : seen)
            EXPECT_NE(image, other) << o;
        seen.push_back(image);
    }
    WizardGoTo(w, 3);
    // A label without a picture returns a pixmap of width 0, so the width also proves that
    // entering the page drew something.
    EXPECT_GE(w.Form()->lblMeasure_H->pixmap(Qt::ReturnByValue).width(), 445);
    WizardGoTo(w, 4);
    EXPECT_GE(w.Form()->lblMeasure_V->pixmap(Qt::ReturnByValue).width(), 445);
}
