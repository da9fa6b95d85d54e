// The layer settings editors' binding: what a typed value stores, what OK on
// an untouched form leaves alone, and the boxes that follow each other.
#include "editortestsupport.h"

#include "document/cuttypes.h"
#include "document/sublayer.h"

#include <QListWidget>

#include <cmath>

namespace {

using BindingTest = EditorTest;

// Hands the editor back through its base class, so the tests below run one body for both editors
// and `galvo` alone picks the type.
std::unique_ptr<CutSettingEditBase> MakeEditor(bool galvo)
{
    if (galvo)
        return std::make_unique<CutSettingEditGalvo>();
    return std::make_unique<CutSettingEdit>();
}

// Makes a fresh layer for a test. An image layer gets its values from MakeImageStartValues(); for
// another type just the type of the first sub-layer changes, and the rest stays as the constructor
// left it. That relies on a new CutSetting already holding a sub-layer at index 0.
CutSetting LayerOfType(int type)
{
    CutSetting s;
    s.name = QStringLiteral("C01");
    if (type == CutType::Image)
        s.MakeImageStartValues();
    else
        s.subLayers[0].type = type;
    return s;
}

// Guards the binding tables against misspelt names: keys and widget names are plain strings, so a
// wrong one would still compile.
TEST_F(BindingTest, EveryRowNamesAFieldAndAWidgetOfItsForm)
{
    for (bool galvo : {false, true}) {
        SCOPED_TRACE(galvo ? "galvo" : "gantry");
        auto editor = MakeEditor(galvo);
        for (const EditorBinding& row : galvo ? GalvoBindings() : GantryBindings()) {
            EXPECT_TRUE(EditorFieldRef::Find(row.key).IsValid()) << row.key;
            // A Const row is tested by its key alone; its widget column is not looked up.
            if (row.conv != EditorBinding::Conv::Const) {
                EXPECT_TRUE(editor->findChild<QWidget*>(QString::fromLatin1(row.widget))) << row.widget;
            }
        }
    }
}

// One row of the table test: in the given editor and unit mode `typed` goes into `widget`, and
// after OK the field `key` must hold `stored` to within `tolerance`.
struct TypedCase {
    bool galvo;
    int unitMode;
    int type;
    const char* widget;
    const char* typed; // "click" clicks, "down" steps a combo box down
    // "name" is compared as text against `typed`, so `stored` and `tolerance` have no effect in
    // that row.
    const char* key;
    double stored;
    // Zero asks for the exact number, as for counts, switches and whole frequencies. The other
    // rows leave room for float rounding after a unit conversion.
    double tolerance;
};

TEST_F(BindingTest, TypedValuesAreStoredAndShownAgain)
{
    // Speeds in mode 1 are typed per minute, 600 / 60 = 10, and in mode 3 in inches per minute, 60
    // * 25.4 / 60 = 25.4. Lengths in mode 2 are inches, 0.1 * 25.4 = 2.54. Lines per inch turn
    // into an interval, 25.4 / 127 = 0.2. For 300 dpi the quotient is 0.084667, but the tolerance
    // of 1e-6 accepts just the rounded 0.0847. A typed frequency counts thousands, and 30.0004
    // must end as 30000, not 30000.4.
    const TypedCase cases[] = {
        {false, 0, CutType::Line, "sbSpeed", "50", "speed", 50, 1e-4},
        {false, 1, CutType::Line, "sbSpeed", "600", "speed", 10, 1e-4},
        {false, 3, CutType::Line, "sbSpeed", "60", "speed", 25.4, 1e-3},
        {false, 2, CutType::Line, "sbKerf", "0.1", "kerf", 2.54, 1e-4},
        {false, 2, CutType::Line, "sbZOffset", "0.5", "zOffset", 12.7, 1e-4},
        {false, 0, CutType::Fill, "sbZOffset_Scan", "3", "zOffset", 3, 1e-4},
        {false, 0, CutType::OffsetFill, "sbUOffset_Scan", "7", "uOffset", 7, 1e-4},
        {false, 0, CutType::OffsetFill, "sbNumPasses_Scan", "4", "numPasses", 4, 0},
        {false, 0, CutType::Image, "sbNumPasses_Image", "2", "numPasses", 2, 0},
        {false, 4, CutType::Fill, "sbInterval", "0.2", "interval", 0.2, 1e-5},
        {false, 2, CutType::Fill, "sbInterval", "0.01", "interval", 0.254, 1e-5},
        {false, 0, CutType::Fill, "sbLinesPerInch", "127", "interval", 0.2, 1e-5},
        {false, 0, CutType::Line, "sbFrequency", "30.0004", "frequency", 30000, 0},
        {false, 0, CutType::Fill, "sbFrequency_Scan", "25", "frequency", 25000, 0},
        {false, 0, CutType::Image, "sbImgDPI", "300", "dpi", 300, 0},
        {false, 0, CutType::Image, "sbImgDPI", "300", "interval", 0.0847, 1e-6},
        {false, 0, CutType::Image, "sbImgInterval", "0.1", "dpi", 254, 0},
        {false, 0, CutType::Image, "cbImgMode", "down", "ditherMode", 5, 0},
        {false, 2, CutType::Line, "sbTabSize", "0.1", "tabSize", 2.54, 1e-4},
        {false, 0, CutType::Line, "rbLeadLine", "click", "leadStyle", 0, 0},
        {false, 0, CutType::Fill, "rbMergeGroups", "click", "scanOpt", 1, 0},
        {false, 0, CutType::Image, "rbIndependent_Image", "click", "scanOpt", 0, 0},
        {false, 0, CutType::Line, "cbAirAssist", "click", "runBlower", 0, 0},
        {false, 0, CutType::Line, "rbLaser2", "click", "enableLaser2", 1, 0},
        {false, 0, CutType::Line, "cbDotMode", "click", "dotMode", 1, 0},
        {false, 0, CutType::Line, "leLayerName", "Cut out", "name", 0, 0},
        {true, 0, CutType::Line, "sbSpeed", "3000", "speed", 3000, 1e-3},
        {true, 1, CutType::Line, "sbSpeed", "6000", "speed", 100, 1e-3},
        {true, 0, CutType::Line, "sbFrequency", "30", "frequency", 30000, 0},
        {true, 0, CutType::Line, "sbQPulseWidth", "150", "QPulseWidth", 150, 1e-4},
        {true, 0, CutType::Line, "sbNumPasses_global", "3", "globalRepeat", 3, 0},
        {true, 0, CutType::Line, "sbWobbleStep", "0.2", "wobbleStep", 0.2, 1e-5},
        {true, 0, CutType::Fill, "sbWobbleSize_Scan", "0.3", "wobbleSize", 0.3, 1e-5},
        {true, 0, CutType::Fill, "sbAnglePerPass", "15", "anglePerPass", 15, 1e-4},
        {true, 2, CutType::Fill, "sbInterval", "0.001", "interval", 0.0254, 1e-5},
        {true, 0, CutType::Line, "cbUseLaser2", "click", "useAltSource", 1, 0},
        {true, 0, CutType::Image, "cbImgMode", "down", "ditherMode", 5, 0},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.galvo ? "galvo " : "gantry ") + c.widget + " " + c.typed + " mode " +
                     std::to_string(c.unitMode));
        // Set before the editor exists, so that it is filled and read in the mode of this row.
        SetDisplayUnits(c.unitMode);
        auto protocol = c.galvo ? EveryOptionGalvo() : EveryOptionGantry();
        // Built anew for each row, so no row sees the edits of an earlier one.
        CutSetting layer = LayerOfType(c.type);
        // Boxes that only work with their switch on.
        layer.subLayers[0].overrideFrequency = true;
        layer.subLayers[0].tabsEnabled = true;
        layer.subLayers[0].leadIn = true;
        layer.subLayers[0].wobbleEnable = true;
        auto editor = MakeEditor(c.galvo);
        // The layer goes in by address, but the result is read from editedLayers after OK, not
        // from `layer`.
        editor->SetupLayers({&layer}, 0, protocol.get());
        QWidget* w = editor->findChild<QWidget*>(QString::fromLatin1(c.widget));
        // The pointer is used right below, so a missing widget ends the test here; the rows after
        // it do not run.
        ASSERT_TRUE(w);
        // The wrapper compares the characters; == on two const char pointers would compare
        // addresses.
        if (QLatin1String(c.typed) == QLatin1String("click"))
            Click(*editor, c.widget);
        else if (QLatin1String(c.typed) == QLatin1String("down"))
            QTest::keyClick(w, Qt::Key_Down);
        else
            Type(*editor, c.widget, QString::fromLatin1(c.typed));
        // Taken before OK, and from the control, not from `typed`, because a box may round what
        // was typed. The property goes by class, and what is neither a line edit, a button nor a
        // combo box is read as a spin box.
        const QVariant shown = w->property(qobject_cast<QLineEdit*>(w) ? "text"
                                          : qobject_cast<QAbstractButton*>(w) ? "checked"
                                          : qobject_cast<QComboBox*>(w) ? "currentIndex"
                                                                          : "value");
        PressOk(*editor);
        // Calling first() on an empty list is invalid, so this has to stop the test.
        ASSERT_EQ(editor->editedLayers.size(), 1);
        const CutSetting& stored = editor->editedLayers.first();
        if (QLatin1String(c.key) == QLatin1String("name"))
            EXPECT_EQ(stored.name, QString::fromLatin1(c.typed));
        else
            EXPECT_NEAR(Field(stored, c.key), c.stored, c.tolerance);

        // Opened again on the result, the control shows what was typed.
        CutSetting again = stored;
        // Opened in the same units and with the same protocol, so a difference from `shown` points
        // at storing or loading the value.
        auto reopened = MakeEditor(c.galvo);
        reopened->SetupLayers({&again}, 0, protocol.get());
        QWidget* w2 = reopened->findChild<QWidget*>(QString::fromLatin1(c.widget));
        const char* prop = qobject_cast<QLineEdit*>(w2) ? "text"
                           : qobject_cast<QAbstractButton*>(w2) ? "checked"
                           : qobject_cast<QComboBox*>(w2) ? "currentIndex"
                                                            : "value";
        // A spin box value has gone through its field and back, perhaps with a unit factor each
        // way, so it may be off by a little. Texts, switches and indexes must match exactly.
        if (QByteArray(prop) == "value")
            EXPECT_NEAR(w2->property(prop).toDouble(), shown.toDouble(), 1e-3);
        else
            EXPECT_EQ(w2->property(prop), shown);
    }
}

// Values a box cannot show exactly or at all, in every part of a layer.
CutSetting AwkwardLayer(int type)
{
    CutSetting s = LayerOfType(type);
    SubLayer& sub = s.subLayers[0];
    // A box with two decimals would show 33.33, and writing that back would change the layer. Per
    // minute it is no rounder: 33.3333 * 60 = 1999.998.
    sub.speed = 33.3333f;
    sub.kerf = 0.0123f;
    sub.interval = 0.0333f;
    sub.zOffset = 1.23456f;
    // Shown in thousands this is 20.001, so a box with fewer than three decimals cannot hold it.
    sub.frequency = 20001;
    sub.overrideFrequency = true;
    sub.maxPower = 33.333f;
    sub.minPower = 11.111f;
    sub.leadLength = 1.234f;
    sub.perforate = true;
    sub.perfLen = 1.234f;
    sub.blowerSpeedPercent = 33.33f;
    sub.blowerSpeedOverride = true;
    sub.uOffset = 2.5f;
    sub.JumpSpeed = 4000.5f;
    sub.OverrideGalvoTimings = true;
    sub.overscanPercent = 2.345f;
    sub.angle = 12.5f;
    s.tabSpacing = 12.3456f;
    s.tabSize = 0.333f;
    s.manualTabs = false;
    s.dpi = 333.3f;
    // A copy that differs in type and speed, so a value written into the wrong sub-layer shows as
    // a change. An image layer keeps its single sub-layer.
    SubLayer second = sub;
    second.type = CutType::Fill;
    second.speed = 77.777f;
    if (type != CutType::Image)
        s.subLayers.append(second);
    return s;
}

// Runs 2 editors * 2 beginner settings * 6 unit modes * 3 types = 72 combinations. In each of them
// the form is opened and closed with OK, and the stored values must come through without the
// rounding of the boxes.
TEST_F(BindingTest, OkOnAnUntouchedFormChangesNothing)
{
    // The test of the pulse box below needs the same switch; with it on, that box too has to leave
    // the frequency alone.
    device.SetBool(QStringLiteral("EnableQPulse"), true);
    for (bool galvo : {false, true}) {
        for (bool beginner : {false, true}) {
            for (int mode = 0; mode <= 5; ++mode) {
                for (int type : {int(CutType::Line), int(CutType::Fill), int(CutType::Image)}) {
                    SCOPED_TRACE(QStringLiteral("%1 beginner %2 mode %3 type %4")
                                     .arg(galvo ? "galvo" : "gantry")
                                     .arg(beginner)
                                     .arg(mode)
                                     .arg(type)
                                     .toStdString());
                    SetBeginner(beginner);
                    SetDisplayUnits(mode);
                    auto protocol = galvo ? EveryOptionGalvo() : EveryOptionGantry();
                    CutSetting layer = AwkwardLayer(type);
                    // A stored image mode without an item of its own.
                    layer.ditherMode = galvo ? 11 : 12;
                    auto editor = MakeEditor(galvo);
                    editor->SetupLayers({&layer}, 0, protocol.get());
                    PressOk(*editor);
                    ASSERT_EQ(editor->editedLayers.size(), 1);
                    // An empty list means that no field differs.
                    EXPECT_EQ(layer.GetChangedFields(editor->editedLayers.first()), QVector<int>());
                    const CutSetting& e = editor->editedLayers.first();
                    // Compares field by field as well, so that a failure names the key and the
                    // sub-layer instead of a bare field number.
                    for (int f = 0; f < SubLayer::FieldCount(); ++f)
                        for (int n = 0; n < layer.subLayers.size(); ++n)
                            if (SubLayer::Fields()[f].Differs(layer.subLayers[n], e.subLayers[n]))
                                ADD_FAILURE() << SubLayer::Fields()[f].key << " of sub-layer " << n;
                    EXPECT_FLOAT_EQ(e.tabSpacing, layer.tabSpacing);
                    EXPECT_FLOAT_EQ(e.tabSize, layer.tabSize);
                    EXPECT_EQ(e.tabCount, layer.tabCount);
                    EXPECT_EQ(e.tabCountMax, layer.tabCountMax);
                    // The combo box has no item to select for this mode, so reading the mode back
                    // from the box would lose it.
                    EXPECT_EQ(editor->editedLayers.first().ditherMode, layer.ditherMode);
                }
            }
        }
    }
}

// Opens two layers, switches from the first to the second and presses OK. The first has values the
// form does not show, and neither may they change nor may they turn up in the second layer.
TEST_F(BindingTest, BeginnerModeLeavesFieldsItDoesNotShowAlone)
{
    SetBeginner(true);
    auto protocol = EveryOptionGantry();
    // Without this support the U offsets 3 and 9 must survive in their layers with no help from
    // the form.
    protocol->answers["SupportsUAxis"] = false;
    CutSetting shown = LayerOfType(CutType::Line);
    shown.subLayers[0].perforate = true;
    shown.subLayers[0].perfLen = 5.0f;
    shown.subLayers[0].uOffset = 3.0f;
    shown.tabSize = 4.0f;
    CutSetting other = LayerOfType(CutType::Line);
    other.name = QStringLiteral("C02");
    // Differs from the 3 of the first layer, so a value carried over would be noticed.
    other.subLayers[0].uOffset = 9.0f;

    CutSettingEdit editor;
    editor.SetupLayers({&shown, &other}, 0, protocol.get());
    // The boxes of a layer shown first must not reach the next one.
    Child<QListWidget>(editor, "lwPalette")->setCurrentRow(1);
    PressOk(editor);
    ASSERT_EQ(editor.editedLayers.size(), 2);
    EXPECT_EQ(shown.GetChangedFields(editor.editedLayers[0]), QVector<int>());
    EXPECT_EQ(other.GetChangedFields(editor.editedLayers[1]), QVector<int>());
    // The first layer has this switched on; true here would mean it leaked across the change of
    // row.
    EXPECT_FALSE(editor.editedLayers[1].subLayers[0].perforate);
    EXPECT_FLOAT_EQ(editor.editedLayers[1].subLayers[0].uOffset, 9.0f);
}

// Two boxes write the same field, `frequency`. The pulse box may store its value only if someone
// typed into it, or it would overwrite what went into the other box.
TEST_F(BindingTest, AnUntouchedPulseBoxLeavesATypedFrequency)
{
    device.SetBool(QStringLiteral("EnableQPulse"), true);
    auto protocol = EveryOptionGantry();
    CutSetting layer = LayerOfType(CutType::Line);
    layer.subLayers[0].overrideFrequency = true;
    CutSettingEdit editor;
    editor.SetupLayers({&layer}, 0, protocol.get());
    Type(editor, "sbFrequency", "30");
    PressOk(editor);
    EXPECT_EQ(editor.editedLayers.first().subLayers[0].frequency, 30000);

    // Typed into the pulse box, the pulse frequency wins.
    CutSettingEdit second;
    second.SetupLayers({&layer}, 0, protocol.get());
    Type(second, "sbFrequency", "30");
    // With both boxes edited the field gets 45 * 1000 = 45000, not the 30000 of the other box.
    Type(second, "sbPulseFrequency", "45");
    PressOk(second);
    EXPECT_EQ(second.editedLayers.first().subLayers[0].frequency, 45000);
}

// Interval and lines per inch are two views of one value, so typing into one box must update the
// other at once, before OK.
TEST_F(BindingTest, IntervalBoxesFollowEachOther)
{
    auto protocol = EveryOptionGantry();
    CutSetting fill = LayerOfType(CutType::Fill);
    CutSettingEdit editor;
    editor.SetupLayers({&fill}, 0, protocol.get());
    Type(editor, "sbInterval", "0.1");
    // 25.4 / 0.1 = 254 lines per inch.
    EXPECT_NEAR(Child<QDoubleSpinBox>(editor, "sbLinesPerInch")->value(), 254.0, 1e-6);

    CutSetting image = LayerOfType(CutType::Image);
    CutSettingEdit imageEditor;
    imageEditor.SetupLayers({&image}, 0, protocol.get());
    Type(imageEditor, "sbImgDPI", "300");
    // 25.4 / 300 = 0.084667. The text is compared because the rounding to four decimals is part of
    // what is tested.
    EXPECT_EQ(Child<QDoubleSpinBox>(imageEditor, "sbImgInterval")->text(), "0.0847");

    // In inch units with metric speeds the interval stays in millimetres.
    SetDisplayUnits(4);
    CutSettingEdit metric;
    metric.SetupLayers({&fill}, 0, protocol.get());
    // Converted to inches the box would show 0.1 / 25.4 = 0.0039.
    EXPECT_NEAR(Child<QDoubleSpinBox>(metric, "sbInterval")->value(), 0.1, 1e-6);
    EXPECT_NEAR(Child<QDoubleSpinBox>(metric, "sbKerf")->value(), 0.0, 1e-6);
    // Unlike the interval, the kerf is typed in inches in this mode: 0.1 * 25.4 = 2.54.
    Type(metric, "sbKerf", "0.1");
    PressOk(metric);
    EXPECT_NEAR(metric.editedLayers.first().subLayers[0].kerf, 2.54, 1e-4);
}

// Keeps the rule that the minimum power never exceeds the maximum: the box being edited wins and
// the other one follows it.
TEST_F(BindingTest, PowerBoxesPullEachOtherAlong)
{
    auto protocol = EveryOptionGantry();
    CutSetting layer = LayerOfType(CutType::Line);
    layer.subLayers[0].minPower = 20.0f;
    layer.subLayers[0].maxPower = 40.0f;
    CutSettingEdit editor;
    editor.SetupLayers({&layer}, 0, protocol.get());
    // 10 lies below the minimum of 20, so the minimum drops to 10 as well.
    Type(editor, "sbMaxPower", "10");
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(editor, "sbMinPower")->value(), 10.0);
    // Now the other way round: 80 lies above the maximum of 10 and lifts it to 80.
    Type(editor, "sbMinPower", "80");
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(editor, "sbMaxPower")->value(), 80.0);
    PressOk(editor);
    EXPECT_FLOAT_EQ(editor.editedLayers.first().subLayers[0].minPower, 80.0f);
    EXPECT_FLOAT_EQ(editor.editedLayers.first().subLayers[0].maxPower, 80.0f);
}

// The exception to leaving untouched values alone: a value beyond the limit is shown clamped, and
// OK stores the clamped value although nothing was typed.
TEST_F(BindingTest, GalvoBoxesClampToTheDevice)
{
    device.SetFloat(QStringLiteral("MaxSpeed"), 5000.0f);
    auto protocol = EveryOptionGalvo();
    CutSetting layer = LayerOfType(CutType::Line);
    layer.subLayers[0].speed = 6000.0f;
    layer.subLayers[0].frequency = 100000;
    CutSettingEditGalvo editor;
    editor.SetupLayers({&layer}, 0, protocol.get());
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(editor, "sbSpeed")->value(), 5000.0);
    // The box counts in thousands: 100000 would be 100, which is cut to 80 and stored as 80000.
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(editor, "sbFrequency")->value(), 80.0);
    PressOk(editor);
    EXPECT_FLOAT_EQ(editor.editedLayers.first().subLayers[0].speed, 5000.0f);
    EXPECT_EQ(editor.editedLayers.first().subLayers[0].frequency, 80000);
}

} // namespace
