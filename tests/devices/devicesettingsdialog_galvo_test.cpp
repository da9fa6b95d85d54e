// The galvo device settings: what a profile shows and what OK writes back,
// the lens correction file and its refusals, the laser-source and port
// enabling rules, and the live input strip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPlainTextEdit>
#include <QProcess>
#include <QDialogButtonBox>
#include <QTimer>
#include <QApplication>

#include <cstring>

#include "devicecore/deviceprofile.h"
#include "devices/calibratesingleaxisdialog.h"
#include "devices/devicesettingsdialog_galvo.h"
#include "devicestestsupport.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"

namespace {

// A galvo machine whose inputs come from a list (one word a tick; the last
// one stays) and which may offer a second laser source.
class GalvoTestProtocol : public RecordingProtocol
{
public:
    // Answers a galvo that is connected by default. A test that needs an offline board flips the
    // "IsConnected" answer later, as the input strip test does.
    GalvoTestProtocol()
    {
        name = QStringLiteral("JCZFiber");
        answers[QStringLiteral("IsGalvo")] = true;
        answers[QStringLiteral("IsConnected")] = true;
    }
    // Works as a queue that each read shortens until one word is left, so the count and order of
    // reads decide what a test sees.
    QList<quint16> inputs;
    bool second = false;
    // With {5, 5, 4} three calls return 5, 5 and 4, and further calls keep returning 4, because
    // the last word is never taken out. An empty list reads as 0, so no input is on.
    quint16 GetInputPortBits() override
    {
        if (inputs.size() > 1)
            return inputs.takeFirst();
        return inputs.isEmpty() ? 0 : inputs.first();
    }
    bool SupportsSecondSource() override { return second; }
};

// Looks through the whole widget tree for a child that matches both the name and the type T. A
// miss is recorded with the name in the message, but EXPECT does not leave the function, so the
// null pointer still goes back to the caller.
template <typename T>
T* GalvoFind(QWidget* root, const char* name)
{
    T* w = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A table file of the marking board in `dir`: scale value 595.78 gives a
// field of 110 mm. Its path; empty when it could not be written.
QString WriteTableCorFile(const QTemporaryDir& dir)
{
    const QString cor = dir.filePath(QStringLiteral("lens.cor"));
    // The header takes 36 bytes: the magic text from byte 0 and the scale as an 8-byte double in
    // bytes 28 to 35. What follows is table space left at zero.
    QByteArray data(36 + 8 * 16, '\0');
    std::memcpy(data.data(), "JCZ_COR_2_1", 11);
    const double scale = 595.78;
    // Byte 28 is not a multiple of 8, so the double is copied as bytes instead of being stored
    // through a double pointer.
    std::memcpy(data.data() + 28, &scale, 8);
    QFile f(cor);
    const bool written = f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    EXPECT_TRUE(written) << cor.toStdString();
    // The QFile closes as the function returns, which flushes the data before a caller hands the
    // path to the dialog. An empty result makes a caller that checks for it leave the
    // "CorrectionFile" key out.
    return written ? cor : QString();
}

// Every test gets its own profile, protocol and list of message boxes. A dialog is opened on them,
// changed through its widgets and closed, and then the test reads the profile directly, since the
// dialog works on the fixture's own object through a pointer.
class GalvoSettings : public ::testing::Test
{
protected:
    // Starts from a 110 x 110 field and empty Settings, so what a fresh dialog shows beyond that
    // is its own default. The responder answers message boxes in place of the user and keeps each
    // as "title | text", so a refusal can be checked without blocking the run.
    GalvoSettings()
    {
        profile.Name = QStringLiteral("JCZFiber");
        profile.DisplayName = QStringLiteral("Marker");
        profile.Width = 110;
        profile.Height = 110;
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + QLatin1String(" | ") + call.text;
            return 0;
        });
    }
    ~GalvoSettings() override
    {
        // The responder installed by the constructor captures this fixture, so it must be replaced
        // before the fixture is gone.
        SetMessageBoxResponder(previousBoxes);
        // Tests install file responders that capture their local variables. Dropping the responder
        // here, which also happens after a failed ASSERT, keeps a later test from calling into
        // variables that no longer exist.
        SetFileDialogResponder(nullptr);
    }

    // Shows a dialog for the profile (the show step runs).
    std::unique_ptr<DeviceSettingsDialog_Galvo> Open()
    {
        // The profile and the protocol are both set before show, because the show step fills the
        // form from them. Callers own the dialog, and it has to go before the fixture whose
        // members it points to.
        auto dialog = std::make_unique<DeviceSettingsDialog_Galvo>();
        dialog->SetDeviceProfile(&profile);
        dialog->SetProtocol(&protocol);
        dialog->show();
        return dialog;
    }
    // Goes straight to accept without the OK button. Tests that are about the user's own path
    // click the button in the button box instead.
    void Accept(DeviceSettingsDialog_Galvo* dialog) { dialog->accept(); }

    // A missing key or a value that is not a number also reads as 0, so a check against 0 needs a
    // separate test that the key is there.
    double Number(const char* key) const { return profile.Settings.value(QLatin1String(key)).toDouble(); }

    // Holds the preferences that can be saved to a file. The plain profile below is not added to
    // it, so a test that checks saving adds a device of its own here.
    DevicesRecord record;
    DeviceProfile profile;
    // Shared by all dialogs of one test, so a name, an answer or a partly used input list carries
    // over to the next dialog opened.
    GalvoTestProtocol protocol;
    // Grows over the whole test. Clear it before a step whose number of boxes is to be counted.
    QStringList boxes;
    MessageBoxResponder previousBoxes;
};

// Settings is empty here, so the first half pins the defaults of the form and the second half the
// keys and units in which OK stores them. The two differ in places: a scale shown as 100 is stored
// as 1, and an open MO delay shown as 8 is stored as 8000.
TEST_F(GalvoSettings, DefaultsAndKeys)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Device settings for Marker"));
    struct Shown {
        const char* widget;
        double value;
    };
    // The page width is the odd one out: its 110 comes from the profile's Width, not from a
    // default for a missing setting.
    const Shown shown[] = {
        {"sbOffsetX", 0},         {"sbRotAngle", 0},          {"sbG1_Scale", 100},      {"sbG2_Bulge", 1},
        {"sbFrameSpeed", 4000},   {"sbMaxSpeed", 7000},       {"sbJumpSpeed", 4000},    {"sbMinJumpDelay", 200},
        {"sbMaxJumpDelay", 400},  {"sbJumpDistLimit", 10},    {"sbLaserOnTC", 100},     {"sbPolygonTC", 100},
        {"sbPointerScaleX", 1},   {"sbMaxFreq", 80},          {"sbMinFreq", 20},        {"sbOpenMODelay", 8},
        {"sbTicklePulse", 1},     {"sbTickleFreq", 5},        {"sbUVMaxPulse", 20},     {"sbDoneMarkDuration", 50},
        {"sbRedLightDelay", 100}, {"sbMaxSpeedX", 7000},      {"sbAccelY", 1500000},    {"sbScanAccelX", 1500000},
        {"sbRapidSpeed", 7000},   {"sbCornerTolerance", 0.01}, {"sbCornerSpeed", 1},    {"sbCutSpeedScale", 100},
        {"sbGlobalSpeedScale", 100}, {"sbPageWidth", 110},
    };
    for (const Shown& s : shown) {
        QWidget* w = GalvoFind<QWidget>(dialog.get(), s.widget);
        // The two spin box classes have no common value() in their base class, so the cast picks
        // the right one. A name added to the table must belong to one of these two types.
        const double v = qobject_cast<QSpinBox*>(w) ? qobject_cast<QSpinBox*>(w)->value()
                                                     : qobject_cast<QDoubleSpinBox*>(w)->value();
        EXPECT_DOUBLE_EQ(v, s.value) << s.widget;
    }
    EXPECT_TRUE(GalvoFind<QCheckBox>(dialog.get(), "cbGalvo1IsX")->isChecked());
    EXPECT_FALSE(GalvoFind<QCheckBox>(dialog.get(), "cbGalvo2IsX")->isChecked());
    EXPECT_TRUE(GalvoFind<QCheckBox>(dialog.get(), "cbRequireFraming")->isChecked());
    EXPECT_TRUE(GalvoFind<QCheckBox>(dialog.get(), "cbStartMarkPulseMode")->isChecked());
    EXPECT_EQ(GalvoFind<QComboBox>(dialog.get(), "cbLaserType")->currentText(), QStringLiteral("Fiber"));
    EXPECT_EQ(GalvoFind<QComboBox>(dialog.get(), "cbFiberType")->currentText(), QStringLiteral("RAYCUS"));
    EXPECT_EQ(GalvoFind<QComboBox>(dialog.get(), "cbFiberType")->count(), 4);
    EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbMinFreq")->isEnabled());
    // With the default fibre source the frequency limits can be edited while the tickle settings
    // are off. LaserSourceSwitches covers how that changes with the source.
    EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), "sbTicklePulse")->isEnabled());
    for (const char* combo : {"cbReadyPort", "cbDoorProtectPort", "cbRedLightPort", "cbDoneMarkPort"})
        EXPECT_EQ(GalvoFind<QComboBox>(dialog.get(), combo)->currentText(), QStringLiteral("None")) << combo;
    EXPECT_EQ(GalvoFind<QPushButton>(dialog.get(), "pbBusyHiLo")->text(), QStringLiteral("High"));
    // No pins: the blanking and the done-marking duration widgets are off.
    for (const char* off : {"sbRedLightDelay", "cbRedLightBlanking", "sbDoneMarkDuration", "lblDoneMarkDuration"})
        EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), off)->isEnabled()) << off;
    // isHidden asks whether the widget itself was hidden. isVisible would also be false for a
    // widget that merely sits on a tab that is not in front.
    EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), "pbCalibrateField")->isHidden());
    EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "cbChooseLaser2Port")->isHidden());

    Accept(dialog.get());
    struct Written {
        const char* key;
        double value;
    };
    // Expected values are in stored units. A port left at "None" is stored as -1, an unticked
    // reverse box as sign 1, and the cut speed scale of 100 as the factor 1.
    const Written written[] = {
        {"FieldOffsetX", 0},       {"Galvo_1_Sign", 1},          {"Galvo_2_Scale", 1},
        {"Galvo_1_Trapezoid", 1},  {"FrameSpeed", 4000},         {"MaxSpeed", 7000},
        {"Default_JumpSpeed", 4000}, {"Default_MinJumpDelay", 200}, {"Default_MaxJumpDelay", 400},
        {"Default_MaxJumpDistance", 10}, {"Default_LaserOn_TC", 100}, {"Default_End_TC", 100},
        {"Laser_Type", 1},         {"Laser_FiberType", 0},       {"Laser_OpenMODelay", 8000},
        {"Laser_MaxFreq", 80},     {"ReadyPortBit", -1},         {"DoorProtectPortBit", -1},
        {"DoneMarkDuration", 50},  {"RedLightJumpDelay", 100},   {"RedDotScaleY", 1},
        {"Sim_MaxAccelX", 1500000}, {"Sim_SpeedFactor", 1},      {"Sim_RapidSpeed", 7000},
    };
    for (const Written& w : written) {
        // Number gives 0 for a missing key too, so without this check the expected 0 of
        // "FieldOffsetX" would pass even if OK had written nothing.
        ASSERT_TRUE(profile.Settings.value(QLatin1String(w.key)).isDouble()) << w.key;
        EXPECT_DOUBLE_EQ(Number(w.key), w.value) << w.key;
    }
    for (const char* flag : {"Galvo_1_is_X", "RequireFrameBeforeStart", "StartMarkBitHigh", "Laser_PWMEnabled"})
        EXPECT_TRUE(profile.Settings.value(QLatin1String(flag)).toBool()) << flag;
    for (const char* flag : {"CorScaleOverride", "Laser_QPulseWidthEnabled", "Checklist", "PlayCompletionSound"}) {
        // The same trap as with the numbers: toBool is false for a missing key, so the type is
        // checked first to prove that a false was really written.
        ASSERT_TRUE(profile.Settings.value(QLatin1String(flag)).isBool()) << flag;
        EXPECT_FALSE(profile.Settings.value(QLatin1String(flag)).toBool()) << flag;
    }
    // An empty path means no key at all, not a key with an empty string.
    EXPECT_FALSE(profile.Settings.contains(QStringLiteral("CorrectionFile")));
    // The marking-board machine has no second source: its keys are not written.
    EXPECT_FALSE(profile.Settings.contains(QStringLiteral("ChooseLaser2PortBit")));
    EXPECT_FALSE(profile.EnableProcessOffset);
}

// What the form shows and what the profile holds can differ here, and OK may only write back what
// was changed. The stored sign -0.5 shows as nothing more than a ticked box, yet must come back as
// -0.5.
TEST_F(GalvoSettings, SignScaleAndCorrectionOverride)
{
    QTemporaryDir dir;
    const QString cor = WriteTableCorFile(dir);

    struct Case {
        const char* name;
        QString correctionFile;
        // The word override has a special meaning only in certain places of a declaration, so it
        // is a valid field name here.
        bool override;
        double shownScale2;   // percent
        double writtenScale2;
    };
    const Case cases[] = {
        {"plain", QString(), false, 125.0, 1.25},
        // The file governs the scale, which shows 100 %; OK without an edit
        // keeps the stored one.
        {"governed", cor, false, 100.0, 1.25},
        {"governed, overridden", cor, true, 125.0, 1.25},
    };
    for (const Case& c : cases) {
        // The whole object is replaced for each case, because the OK of the case before has filled
        // it with many more keys.
        profile.Settings = QJsonObject{{"Galvo_1_Sign", -0.5}, {"Galvo_2_Scale", 1.25}, {"CorScaleOverride", c.override}};
        if (!c.correctionFile.isEmpty())
            profile.Settings.insert(QStringLiteral("CorrectionFile"), c.correctionFile);
        auto dialog = Open();
        EXPECT_TRUE(GalvoFind<QCheckBox>(dialog.get(), "cbG1_Reverse")->isChecked()) << c.name;
        auto* scale2 = GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Scale");
        // Compares the text and not the value, which also pins the four decimals and the percent
        // sign, such as "125.0000%".
        EXPECT_EQ(scale2->text(), QString::number(c.shownScale2, 'f', 4) + QLatin1String("%")) << c.name;
        // The override frees only the scale from the file: the bulge box stays off whenever a
        // correction file is set, in the overridden case as well.
        EXPECT_EQ(GalvoFind<QWidget>(dialog.get(), "sbG1_Bulge")->isEnabled(), c.correctionFile.isEmpty()) << c.name;
        Accept(dialog.get());
        // The reverse box left alone keeps the stored sign.
        EXPECT_DOUBLE_EQ(Number("Galvo_1_Sign"), -0.5) << c.name;
        EXPECT_DOUBLE_EQ(Number("Galvo_2_Scale"), c.writtenScale2) << c.name;
        EXPECT_EQ(profile.Settings.value(QStringLiteral("CorScaleOverride")).toBool(), c.override) << c.name;
    }
    // Ticked off and on again it is the user's choice, written as -1.
    profile.Settings = QJsonObject{{"Galvo_1_Sign", -0.5}};
    {
        auto dialog = Open();
        // One real change of the box is enough to replace the stored sign. Unticked, it gives a
        // plain 1, and the size 0.5 of the old value is not carried over.
        GalvoFind<QCheckBox>(dialog.get(), "cbG1_Reverse")->setChecked(false);
        Accept(dialog.get());
        EXPECT_DOUBLE_EQ(Number("Galvo_1_Sign"), 1);
    }

    // With a governing file a changed scale sets the override; back at 100 % it clears.
    profile.Settings = QJsonObject{{"CorrectionFile", cor}};
    auto dialog = Open();
    // No scale is stored, so the box starts at 100 under the file. Moving it to 99 is what turns
    // the override on, with no separate switch in the form.
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->setValue(99);
    Accept(dialog.get());
    EXPECT_TRUE(profile.Settings.value(QStringLiteral("CorScaleOverride")).toBool());
    dialog = Open();
    // The stored 99 is visible on reopening only because the override was saved with it; without
    // the override the box would show 100 again.
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->value(), 99.0);
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->setValue(100);
    Accept(dialog.get());
    EXPECT_FALSE(profile.Settings.value(QStringLiteral("CorScaleOverride")).toBool());
}

// A profile made from an imported configuration holds values the form
// cannot show (finer than its boxes, outside their ranges, a scale the lens
// file governs): OK without an edit changes no setting, and an edit changes
// only the settings of the widget edited.
TEST_F(GalvoSettings, OkKeepsImportedValuesTheFormCannotShow)
{
    QTemporaryDir dir;
    const QString cor = WriteTableCorFile(dir);

    // Each value would be damaged by a plain round trip through the form. For example, fibre type
    // 77 is not in a list of four entries, and the scale 0.985 is hidden behind the 100 % shown
    // for the governing file.
    const QJsonObject imported{
        {"CorrectionFile", cor},        {"CorScaleOverride", false},    {"Galvo_1_Scale", 0.985},
        {"Galvo_2_Scale", 1.0123456},   {"Galvo_1_Sign", -0.5},         {"Galvo_1_Bulge", 1.000012},
        {"FieldAngle", 0.12345},        {"FieldOffsetX", 55.5},         {"FieldOffsetY", -0.123},
        {"Default_MaxJumpDelay", 250000}, {"Default_MaxJumpDistance", 12.345}, {"FrameSpeed", 25000},
        {"MaxSpeed", 7000.5},           {"Laser_OpenMODelay", 8000.25}, {"Laser_MinFreq", 1.23456},
        {"Laser_FiberType", 77},        {"Laser_Type", 9},              {"Galvo_1_is_X", false},
    };
    struct Case
    {
        const char* name;
        const char* edited;  // a spin box the user changes, or nothing
        QStringList changed; // the settings that may differ then
    };
    const Case cases[] = {
        {"OK without an edit", nullptr, {}},
        {"frame speed typed", "sbFrameSpeed", {"FrameSpeed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.Settings = imported;
        // The field size lives outside Settings and needs the same care. It is compared exactly
        // further down, so a size written back from a rounded box would be noticed.
        profile.Width = 110.0041f;
        profile.Height = 110.0041f;
        auto dialog = Open();
        if (c.edited) {
            auto* box = GalvoFind<QSpinBox>(dialog.get(), c.edited);
            // Selecting the text first makes the typed digits replace the number instead of being
            // added to it. Leaving with Tab then finishes the edit as a user would, which a
            // setValue call would not show.
            box->selectAll();
            QTest::keyClicks(box, "1500");
            QTest::keyClick(box, Qt::Key_Tab);
        }
        QTest::mouseClick(GalvoFind<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QStringList changed;
        // Walks the imported keys only, so keys that OK adds for settings the import lacked do not
        // count as changes. A key that OK removed does count, since an undefined value differs
        // from the stored one. QJsonObject keeps its keys sorted, so the list has a fixed order.
        for (auto it = imported.begin(); it != imported.end(); ++it)
            if (profile.Settings.value(it.key()) != it.value())
                changed << it.key();
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(profile.Width, 110.0041f);
        EXPECT_EQ(profile.Height, 110.0041f);
        if (c.edited)
            EXPECT_EQ(Number("FrameSpeed"), 1500);
    }
}

TEST_F(GalvoSettings, LoadingCorrectionFiles)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its content is complete on disk before the
    // dialog opens it.
    auto write = [&](const char* name, const QByteArray& data) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        return path;
    };
    // The board's table file: field 65536 / 595.78 = 110 mm.
    QByteArray tables(36 + 8 * 4, '\0');
    std::memcpy(tables.data(), "JCZ_COR_2_1", 11);
    const double scaleValue = 595.78;
    std::memcpy(tables.data() + 28, &scaleValue, 8);
    // The older dialect without tables: six distortion factors, no flags.
    QByteArray factors(68128, '\0');
    const char* magic = "LMC1COR_1.0";
    // Each character of the magic takes two bytes with the second left at zero, so the 11
    // characters cover the first 22 bytes. The other dialect above stores its magic as plain
    // single bytes.
    for (int i = 0; i < 11; ++i)
        factors[2 * i] = magic[i];
    // The factors are 0.90, 0.91 and so on up to 0.95, at bytes 40, 48 and on to 80. As all six
    // differ, a value that lands in the wrong box is caught.
    for (int i = 0; i < 6; ++i) {
        const double v = 0.9 + 0.01 * i;
        std::memcpy(factors.data() + 40 + 8 * i, &v, 8);
    }
    const QString good = write("tables.cor", tables);
    const QString plain = write("factors.cor", factors);
    // Cutting at byte 30 leaves the magic whole but ends inside the scale value, which starts at
    // byte 28. This tests the length check and not the header check.
    const QString truncated = write("short.cor", tables.left(30));
    QByteArray wrongHeader = tables;
    wrongHeader[0] = 'X';
    const QString wrong = write("wrong.cor", wrongHeader);
    QByteArray huge = tables;
    huge.append(QByteArray(200000, '\x7f'));   // a table far past what a board holds
    const QString large = write("huge.cor", huge);

    QString chosen;
    // The responder holds chosen by reference and reads it at the moment of the click, so setting
    // it before each click selects the file for that click.
    SetFileDialogResponder([&](const FileDialogRequest& request, int&) {
        EXPECT_EQ(request.caption, QStringLiteral("Load Correction File"));
        EXPECT_EQ(request.filters, QStringList{QStringLiteral("Correction File (*.cor)")});
        return QStringList{chosen};
    });
    profile.Settings = QJsonObject{{"CorrectionFile", QStringLiteral("/old/lens.cor")}};
    auto dialog = Open();
    auto* path = GalvoFind<QLineEdit>(dialog.get(), "leCorFilePath");
    // A refused file must leave the old path in place and raise exactly one box. The list is
    // cleared on every round, so the count belongs to the file at hand.
    for (const QString& bad : {truncated, wrong, large}) {
        boxes.clear();
        chosen = bad;
        QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbLoadCorFile"), Qt::LeftButton);
        EXPECT_EQ(path->text(), QStringLiteral("/old/lens.cor")) << bad.toStdString();
        ASSERT_EQ(boxes.size(), 1) << bad.toStdString();
        EXPECT_TRUE(boxes.first().endsWith(bad + QLatin1String(" is not a lens correction file this board can use")));
    }
    boxes.clear();
    chosen = plain;
    QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbLoadCorFile"), Qt::LeftButton);
    EXPECT_EQ(path->text(), plain);
    // The second factor, 0.9 + 0.01 x 1 = 0.91, belongs to the bulge of galvo 2 and the sixth,
    // 0.95, to its trapezoid. This kind of file fills the boxes but does not fix the field, so the
    // page width stays open for editing.
    EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Bulge")->value(), 0.91, 1e-9);
    EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Trapezoid")->value(), 0.95, 1e-9);
    EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbPageWidth")->isEnabled());

    chosen = good;
    // Moves the scale away from 100 first; otherwise the check that loading the table file resets
    // it to 100 would pass without any reset.
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->setValue(120);
    QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbLoadCorFile"), Qt::LeftButton);
    EXPECT_EQ(path->text(), good);
    EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageWidth")->value(), 110.0, 0.01);
    EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageHeight")->value(), 110.0, 0.01);
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->value(), 100.0);
    // The 0.91 left by the factor file must not survive under a file that governs the correction
    // itself.
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Bulge")->value(), 1.0);
    EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), "sbPageWidth")->isEnabled());
    EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), "sbG1_Skew")->isEnabled());

    // Clear takes effect in the form at once by unlocking the boxes, but the key leaves the
    // profile only with OK.
    QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbClearCorFile"), Qt::LeftButton);
    EXPECT_TRUE(path->text().isEmpty());
    EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbG1_Skew")->isEnabled());
    Accept(dialog.get());
    EXPECT_FALSE(profile.Settings.contains(QStringLiteral("CorrectionFile")));

    // Cancel after a refused file: the profile keeps its path.
    profile.Settings = QJsonObject{{"CorrectionFile", QStringLiteral("/old/lens.cor")}};
    dialog = Open();
    chosen = wrong;
    QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbLoadCorFile"), Qt::LeftButton);
    dialog->reject();
    EXPECT_EQ(profile.Settings.value(QStringLiteral("CorrectionFile")).toString(), QStringLiteral("/old/lens.cor"));
}

// What Python's own JSON reader finds as the "CardDriverFile" of the one
// device in a saved settings file ("<none>" when the key is absent).
QString CardDriverFileAsPythonReadsIt(const QString& prefsFile)
{
    // Reads the saved file with a second, independent JSON reader, so a mistake shared by the
    // program's own writer and reader cannot hide. It needs python3 on the path. The search goes
    // depth first through nested objects and lists, so it does not depend on where in the device
    // the key is stored. A null value counts as absent.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys\n"
                                 "def find(v):\n"
                                 "    if isinstance(v, dict):\n"
                                 "        if 'CardDriverFile' in v: return v['CardDriverFile']\n"
                                 "        v = list(v.values())\n"
                                 "    if isinstance(v, list):\n"
                                 "        for x in v:\n"
                                 "            r = find(x)\n"
                                 "            if r is not None: return r\n"
                                 "    return None\n"
                                 "devices = json.load(open(sys.argv[1]))['DeviceList']\n"
                                 "assert len(devices) == 1\n"
                                 "r = find(devices[0])\n"
                                 "print('<none>' if r is None else r)\n"),
                  prefsFile});
    EXPECT_TRUE(python.waitForFinished(60000));
    // The script stops with an error if the file is not valid JSON or does not hold exactly one
    // device, and both show up here as a nonzero exit code.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Trimming removes the line end that print adds, so the result can be compared with a path
    // directly.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// The card driver a JCZ board without its program needs is chosen in the
// dialog: a file that does not read whole is refused with its line, a good
// one is saved as the device's "CardDriverFile", Clear removes it.
TEST_F(GalvoSettings, CardDriverFileIsChosenCheckedAndSaved)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& data) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        return path;
    };
    // A valid record and the end record. In the first, 3 data bytes 02 00 0C at address 0 sum with
    // the length to 11 hexadecimal, and the checksum EF brings the total to 00 in its low byte.
    const QString good = write("driver.hex", ":0300000002000CEF\n:00000001FF\n");
    const QString bad = write("broken.hex", ":0300000002000CEF\n:0300000002000XEF\n");
    // This device belongs to the preferences, so saving them writes it out. The fixture's own
    // profile would not appear in the file.
    DeviceProfile* device = record.Add(QJsonObject{{"Name", "JCZFiber"}, {"DisplayName", "Marker"}});
    const QString saved = dir.filePath(QStringLiteral("prefs.ini"));

    QString chosen;
    QStringList captions;
    SetFileDialogResponder([&](const FileDialogRequest& request, int&) {
        captions << request.caption;
        // An empty list is how the file dialog reports Cancel, so an empty chosen stands for that.
        return chosen.isEmpty() ? QStringList() : QStringList{chosen};
    });
    auto openFor = [&] {
        auto dialog = std::make_unique<DeviceSettingsDialog_Galvo>();
        dialog->SetDeviceProfile(device);
        dialog->SetProtocol(&protocol);
        dialog->show();
        return dialog;
    };
    // The name must be set before the click, since the responder runs while the click is being
    // handled.
    auto choose = [&](QWidget* dialog, const QString& file) {
        chosen = file;
        QTest::mouseClick(GalvoFind<QPushButton>(dialog, "pbCardDriverFile"), Qt::LeftButton);
    };
    auto ok = [&](QWidget* dialog) {
        QTest::mouseClick(GalvoFind<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        // OK only changes the device in memory. Saving right after it gives the Python reader a
        // file with the new state.
        ASSERT_TRUE(record.state.preferences->Save(saved));
    };

    auto dialog = openFor();
    auto* shown = GalvoFind<QLineEdit>(dialog.get(), "leCardDriverFile");
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->text().isEmpty());
    choose(dialog.get(), bad);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("broken.hex, line 2: not a hexadecimal digit")))
        << boxes.first().toStdString();
    EXPECT_TRUE(shown->text().isEmpty());
    choose(dialog.get(), good);
    EXPECT_EQ(shown->text(), good);
    choose(dialog.get(), QString()); // the file dialog cancelled
    EXPECT_EQ(shown->text(), good);
    // The refused and the cancelled choice are counted as well, so this shows that each of the
    // three clicks really opened the file dialog.
    EXPECT_EQ(captions, QStringList({"Choose Card Driver File", "Choose Card Driver File", "Choose Card Driver File"}));
    ok(dialog.get());
    EXPECT_EQ(CardDriverFileAsPythonReadsIt(saved), good);

    // Shown again on the next opening; a refused file keeps it; Clear and OK
    // take it out of the device.
    dialog = openFor();
    shown = GalvoFind<QLineEdit>(dialog.get(), "leCardDriverFile");
    EXPECT_EQ(shown->text(), good);
    // The refusal is repeated with a path already set: the first time it had to leave the field
    // empty, now it must keep the good path.
    choose(dialog.get(), bad);
    EXPECT_EQ(shown->text(), good);
    QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbClearCardDriverFile"), Qt::LeftButton);
    EXPECT_TRUE(shown->text().isEmpty());
    ok(dialog.get());
    EXPECT_EQ(CardDriverFileAsPythonReadsIt(saved), QStringLiteral("<none>"));

    // The vendor-library card takes no card driver: the row is not shown.
    profile.Name = QStringLiteral("BSLFiber");
    // Changed together with the profile's name, as the two start out equal in the fixture.
    protocol.name = QStringLiteral("BSLFiber");
    dialog = Open();
    for (const char* hidden : {"lblCardDriverFile", "pbCardDriverFile", "pbClearCardDriverFile", "leCardDriverFile"})
        EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), hidden)->isHidden()) << hidden;
}

TEST_F(GalvoSettings, MarkingCardTakesAnyExistingCorrectionFile)
{
    // The vendor-library card reads the file itself: any existing file is
    // taken unread and governs the field and the scales.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.cor"));
    QFile f(path);
    // The content has none of the headers that the table and factor files carry, so loading it
    // without a message shows that it was not checked as such a file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not read here") > 0);
    f.close();
    profile.Name = QStringLiteral("BSLFiber");
    protocol.name = QStringLiteral("BSLFiber");
    // Stored before the file is chosen, so loading meets a scale that is not 100 % and has
    // something to preserve.
    profile.Settings = QJsonObject{{"Galvo_1_Scale", 1.1}};
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{path}; });
    auto dialog = Open();
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->value(), 110.0);
    QTest::mouseClick(GalvoFind<QPushButton>(dialog.get(), "pbLoadCorFile"), Qt::LeftButton);
    EXPECT_EQ(GalvoFind<QLineEdit>(dialog.get(), "leCorFilePath")->text(), path);
    EXPECT_TRUE(boxes.isEmpty());
    // Here the scale and its calibrate button are locked too, along with the page size and the
    // skew.
    for (const char* off : {"sbG1_Scale", "pbCalibrateG2", "sbPageWidth", "sbG2_Skew"})
        EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), off)->isEnabled()) << off;
    Accept(dialog.get());
    EXPECT_EQ(profile.Settings.value(QStringLiteral("CorrectionFile")).toString(), path);
    // The scale set before the file stays as an override of the file's scale.
    EXPECT_TRUE(profile.Settings.value(QStringLiteral("CorScaleOverride")).toBool());
    dialog = Open();
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->value(), 110.0);
    // The override decides only which number is shown, the stored 110 or the 100 of the file. It
    // does not unlock the box for this card.
    EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), "sbG1_Scale")->isEnabled());
    // Without an override the governing file's scales show 100 %.
    profile.Settings.insert(QStringLiteral("CorScaleOverride"), false);
    dialog = Open();
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->value(), 100.0);
}

// Covers boxes that act on one another: the two jump delays keep minimum <= maximum, only one
// galvo can be the X axis, and the height follows the width.
TEST_F(GalvoSettings, JumpDelaysAxesAndWidth)
{
    auto dialog = Open();
    auto* minDelay = GalvoFind<QSpinBox>(dialog.get(), "sbMinJumpDelay");
    auto* maxDelay = GalvoFind<QSpinBox>(dialog.get(), "sbMaxJumpDelay");
    minDelay->setValue(500);
    // setValue does not send editingFinished, so the test sends it as leaving the box would. The
    // minimum 500 is above the default maximum of 400 and pushes it up to 500.
    emit minDelay->editingFinished();
    EXPECT_EQ(maxDelay->value(), 500);
    minDelay->setValue(200);
    maxDelay->setValue(150);
    // The rule also works the other way: a maximum of 150 is below the minimum of 200 and pulls it
    // down to 150. The box edited last wins.
    emit maxDelay->editingFinished();
    EXPECT_EQ(minDelay->value(), 150);

    GalvoFind<QCheckBox>(dialog.get(), "cbGalvo2IsX")->setChecked(true);
    // Ticking one axis box clears the other, and the setting written below is stored from the side
    // of galvo 1, as false.
    EXPECT_FALSE(GalvoFind<QCheckBox>(dialog.get(), "cbGalvo1IsX")->isChecked());
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageWidth")->setValue(175);
    EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageHeight")->value(), 175.0);
    Accept(dialog.get());
    EXPECT_FALSE(profile.Settings.value(QStringLiteral("Galvo_1_is_X")).toBool());
    EXPECT_FLOAT_EQ(profile.Width, 175.0f);
    EXPECT_FLOAT_EQ(profile.Height, 175.0f);
}

// The enabled widgets depend on the laser source, the fibre type and the PWM box together. Each
// case stores one combination, checks what is enabled and then checks that OK has not disturbed
// the stored choice.
TEST_F(GalvoSettings, LaserSourceSwitches)
{
    struct Case {
        const char* name;
        QJsonObject stored;
        QString fiberShown;
        bool qPulseEnabled;
        bool freqEnabled;
        int fiberWritten;
    };
    // The list has four entries, so type 5 has none to select. The Q-pulse box is on only for type
    // 1 among these cases, even though type 2 stores the flag as true as well. The last case
    // stores no fibre type, so its 0 is what the first entry gives.
    const Case cases[] = {
        // A type the list does not offer shows the first; OK without a
        // choice keeps the stored one.
        {"unoffered fibre type", {{"Laser_FiberType", 5}}, QStringLiteral("RAYCUS"), false, true, 5},
        {"MOPA JPT", {{"Laser_FiberType", 1}, {"Laser_QPulseWidthEnabled", true}}, QStringLiteral("JPT"), true, true, 1},
        {"IPG_YLP", {{"Laser_FiberType", 2}, {"Laser_QPulseWidthEnabled", true}}, QStringLiteral("IPG_YLP"), false, true, 2},
        {"CO2 without PWM", {{"Laser_Type", 0}, {"Laser_PWMEnabled", false}}, QStringLiteral("RAYCUS"), false, false, 0},
    };
    for (const Case& c : cases) {
        profile.Settings = c.stored;
        auto dialog = Open();
        EXPECT_EQ(GalvoFind<QComboBox>(dialog.get(), "cbFiberType")->currentText(), c.fiberShown) << c.name;
        EXPECT_EQ(GalvoFind<QWidget>(dialog.get(), "cbEnableQPulseWidth")->isEnabled(), c.qPulseEnabled) << c.name;
        EXPECT_EQ(GalvoFind<QWidget>(dialog.get(), "sbMaxFreq")->isEnabled(), c.freqEnabled) << c.name;
        Accept(dialog.get());
        EXPECT_EQ(profile.Settings.value(QStringLiteral("Laser_FiberType")).toInt(), c.fiberWritten) << c.name;
        // A Q-pulse box disabled for the source is left alone: OK without an
        // edit keeps what was stored.
        EXPECT_EQ(profile.Settings.value(QStringLiteral("Laser_QPulseWidthEnabled")).toBool(),
                  c.stored.value(QStringLiteral("Laser_QPulseWidthEnabled")).toBool())
            << c.name;
    }

    profile.Settings = QJsonObject{{"Laser_Type", 0}, {"Laser_PWMEnabled", false}};
    auto dialog = Open();
    // With laser type 0 the frequency limits hang on the PWM box, and ticking it must enable them
    // at once, without reopening the dialog.
    GalvoFind<QCheckBox>(dialog.get(), "cbEnablePWM")->setChecked(true);
    EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbMinFreq")->isEnabled());
    // Fiber to UV: UV, tickle and FPK widgets on, fibre widgets off.
    profile.Settings = QJsonObject{};
    dialog = Open();
    auto* type = GalvoFind<QComboBox>(dialog.get(), "cbLaserType");
    // The index in the list equals the stored number: 2 here is written as "Laser_Type" 2, just as
    // the default fibre source is written as 1.
    type->setCurrentIndex(2);
    for (const char* on : {"sbUVMinPulse", "sbTickleFreq", "sbFPKStart", "cbEnablePWM"})
        EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), on)->isEnabled()) << on;
    for (const char* off : {"cbFiberType", "sbOpenMODelay", "sbSPISimmer", "cbEnableQPulseWidth"})
        EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), off)->isEnabled()) << off;
    EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbMaxFreq")->isEnabled());
    // The box is disabled for this source, but a value changed in it is still written: 2.5 x 1000
    // = 2500. Being disabled alone therefore does not exclude a setting from OK.
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbOpenMODelay")->setValue(2.5);
    Accept(dialog.get());
    EXPECT_EQ(profile.Settings.value(QStringLiteral("Laser_Type")).toInt(), 2);
    EXPECT_DOUBLE_EQ(Number("Laser_OpenMODelay"), 2500);
}

TEST_F(GalvoSettings, PortsPolarityAndSecondSource)
{
    // A port list begins with "None" for -1, so a bit sits at its number plus one: bit 3 is index
    // 4.
    profile.Settings = QJsonObject{{"RedLightPortBit", 3}, {"DoorProtectBitHigh", false}, {"DoneMarkPortBit", 2},
                                   {"ChooseLaser2PortBit", 7}, {"ChooseLaser2BitHigh", false}, {"Sim_SpeedFactor", 0.8}};
    // The order matters. The pass without a second source must leave the stored port 7 alone, and
    // the pass with one then expects to find that 7 in its list.
    for (bool second : {false, true}) {
        protocol.second = second;
        auto dialog = Open();
        auto* red = GalvoFind<QComboBox>(dialog.get(), "cbRedLightPort");
        EXPECT_EQ(red->currentIndex(), 4);
        EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbRedLightDelay")->isEnabled());
        EXPECT_TRUE(GalvoFind<QWidget>(dialog.get(), "sbDoneMarkDuration")->isEnabled());
        auto* door = GalvoFind<QPushButton>(dialog.get(), "pbDoorProtectHiLo");
        EXPECT_EQ(door->text(), QStringLiteral("Low"));
        // The factor 0.8 is shown as a percentage, and since nobody edits it, it has to come back
        // as 0.8 at the end.
        EXPECT_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbCutSpeedScale")->text(), QStringLiteral("80.0"));
        EXPECT_EQ(GalvoFind<QWidget>(dialog.get(), "cbChooseLaser2Port")->isHidden(), !second);
        QTest::mouseClick(door, Qt::LeftButton);
        EXPECT_EQ(door->text(), QStringLiteral("High"));
        // Index 0 is "None", and without a pin the blanking box is switched off at once.
        red->setCurrentIndex(0);
        EXPECT_FALSE(GalvoFind<QWidget>(dialog.get(), "cbRedLightBlanking")->isEnabled());
        if (second) {
            EXPECT_EQ(GalvoFind<QComboBox>(dialog.get(), "cbChooseLaser2Port")->currentText(), QStringLiteral("7"));
            // Index 10 stands for bit 9, which is the number expected in the profile after OK.
            GalvoFind<QComboBox>(dialog.get(), "cbChooseLaser2Port")->setCurrentIndex(10);
        }
        Accept(dialog.get());
        EXPECT_EQ(profile.Settings.value(QStringLiteral("RedLightPortBit")).toInt(), -1);
        EXPECT_TRUE(profile.Settings.value(QStringLiteral("DoorProtectBitHigh")).toBool());
        EXPECT_NEAR(Number("Sim_SpeedFactor"), 0.8, 1e-6);
        // Without a second source the keys keep what the profile held.
        EXPECT_EQ(profile.Settings.value(QStringLiteral("ChooseLaser2PortBit")).toInt(), second ? 9 : 7);
        // Puts back the two settings this pass has changed, so that the next pass starts from the
        // same profile.
        profile.Settings.insert(QStringLiteral("RedLightPortBit"), 3);
        profile.Settings.insert(QStringLiteral("DoorProtectBitHigh"), false);
    }
}

TEST_F(GalvoSettings, InputStripRepaintsChangedCells)
{
    // One word is used up by each poll. No event loop runs between the calls below, so the
    // dialog's own timer cannot take a word in between.
    protocol.inputs = {5, 5, 4};
    auto dialog = Open();
    QList<QPair<int, bool>> painted;
    dialog->SetCellPaintObserver([&](int cell, bool on) { painted.append({cell, on}); });
    dialog->PollInputs();   // first tick: all 16 cells, then the changed ones
    // 16 cells for the first full paint plus 2 for the inputs that are on. The word 5 is binary
    // 101, so these are bits 0 and 2, which the next check reads from the end of the list.
    ASSERT_EQ(painted.size(), 18);
    EXPECT_EQ(painted.mid(16), (QList<QPair<int, bool>>{{0, true}, {2, true}}));
    const QImage image = dialog->StatusPixmap().toImage();
    // 16 cells of 14 pixels make the width of 224. The samples below add 14 for each cell to the
    // same spot inside it, so cell i is read at x = 1 + 14 x i + 11.
    EXPECT_EQ(image.size(), QSize(224, 12));
    EXPECT_EQ(QColor(image.pixel(1 + 11, 1)), QColor(0, 192, 0));        // cell 0
    EXPECT_EQ(QColor(image.pixel(1 + 14 + 11, 1)), QColor(192, 0, 0));   // cell 1
    EXPECT_EQ(QColor(image.pixel(1 + 28 + 11, 1)), QColor(0, 192, 0));   // cell 2
    // The pixmap must also have reached the label on the form, not just the dialog's own copy.
    EXPECT_FALSE(GalvoFind<QLabel>(dialog.get(), "lblPortsDebug")->pixmap(Qt::ReturnByValue).isNull());
    painted.clear();
    dialog->PollInputs();   // unchanged: nothing painted
    EXPECT_TRUE(painted.isEmpty());
    dialog->PollInputs();   // 5 -> 4: only cell 0
    EXPECT_EQ(painted, (QList<QPair<int, bool>>{{0, false}}));

    // Not connected: 16 red cells, whatever the board last said.
    protocol.answers[QStringLiteral("IsConnected")] = false;
    // Every bit is on, so a dialog that still used the port word while offline would paint green
    // cells and fail the check below.
    protocol.inputs = {0xFFFF};
    auto offline = Open();
    offline->PollInputs();
    const QImage red = offline->StatusPixmap().toImage();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(QColor(red.pixel(1 + 14 * i + 11, 1)), QColor(192, 0, 0)) << i;
    // The running dialog's own timer paints too.
    auto timed = Open();
    // This dialog is never polled by hand. The macro runs the event loop until the timer has
    // painted, for at most 10 seconds, and goes on as soon as the pixmap exists.
    QTRY_VERIFY_WITH_TIMEOUT(!timed->StatusPixmap().isNull(), 10000);
}

TEST_F(GalvoSettings, TabChecklistHelpAndCalibration)
{
    {
        // The inner block destroys the dialog before the remembered tab is read, so the value has
        // to outlive the dialog that set it.
        auto dialog = Open();
        GalvoFind<QTabWidget>(dialog.get(), "twTabs")->setCurrentIndex(2);
    }
    EXPECT_EQ(DeviceSettingsDialog_Galvo::RememberedTab(), 2);
    auto dialog = Open();
    EXPECT_EQ(GalvoFind<QTabWidget>(dialog.get(), "twTabs")->currentIndex(), 2);
    // The remembered tab is static and so shared by later dialogs in the same process, which is
    // why the test goes back to the first one.
    GalvoFind<QTabWidget>(dialog.get(), "twTabs")->setCurrentIndex(0);

    QList<QUrl> opened;
    // Catches the address instead of opening a browser. The old opener is put back before the
    // first ASSERT, because that can leave the test early while the lambda still refers to the
    // local list.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    SetUrlOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().toString().endsWith(QLatin1String("/galvo/ConfigureGalvoSettings.html")));
    EXPECT_TRUE(dialog->isVisible());

    // A galvo's calibrate button: the dialog gets the axis and the scale, and
    // its adjusted value becomes the scale; a measured 0 changes nothing.
    struct Calibration {
        double measured;
        double scaleAfter;
    };
    QString title;
    // Measuring 80 at a scale of 100 % gives 100 / 80 = 1.25, shown as 125. The second round
    // starts from that 125, and the adjusted value of 0 that comes from measuring 0 must not be
    // taken over.
    for (const Calibration& c : {Calibration{80, 125}, Calibration{0, 125}}) {
        // The click further down does not return until the calibration dialog closes. The timer is
        // therefore queued first and fires in that dialog's event loop, where it fills in the
        // value and accepts.
        QTimer::singleShot(0, [&] {
            CalibrateSingleAxisDialog* open = nullptr;
            // The dialog is created inside the click, so the test has no pointer to it and looks
            // for it among the visible top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CalibrateSingleAxisDialog*>(w); d && d->isVisible())
                    open = d;
            ASSERT_NE(open, nullptr);
            title = open->findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
            open->findChild<QDoubleSpinBox*>(QStringLiteral("sbMeasured"))->setValue(c.measured);
            open->accept();
        });
        GalvoFind<QPushButton>(dialog.get(), "pbCalibrateG2")->click();
        // Galvo 1 is X by default, so galvo 2 has to be offered as the Y axis.
        EXPECT_EQ(title, QStringLiteral("Calibrate Galvo 2 (Y axis)"));
        EXPECT_DOUBLE_EQ(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Scale")->value(), c.scaleAfter);
    }

    // The checklist editor stores its text at once; Cancel on the settings
    // then writes no setting.
    profile.Checklist = QStringLiteral("Door closed");
    // Queued before the click for the same reason as the calibration above. The editor is
    // recognised by its object name, and its own OK button is what ends the wait.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("ChecklistEditDialog") || !w->isVisible())
                continue;
            w->findChild<QPlainTextEdit*>(QStringLiteral("teChecklist"))->setPlainText(QStringLiteral("Goggles on"));
            w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    GalvoFind<QPushButton>(dialog.get(), "pbEditChecklist")->click();
    EXPECT_EQ(profile.Checklist, QStringLiteral("Goggles on"));
    dialog->reject();
    // The scale of galvo 2 was changed to 125 earlier in this dialog, so an empty object proves
    // that Cancel dropped that as well, while the checklist text stayed.
    EXPECT_TRUE(profile.Settings.isEmpty());

    // The scale calibration: 100 / 98 x 1.2; measured 0 gives 0.
    CalibrateSingleAxisDialog calibrate;
    calibrate.SetCurrentValue(1.2);
    GalvoFind<QDoubleSpinBox>(&calibrate, "sbMeasured")->setValue(98);
    // The full value is returned even though the box shows two decimals, so a caller does not take
    // over the rounded 1.22.
    EXPECT_NEAR(calibrate.AdjustedValue(), 1.2244898, 1e-7);
    EXPECT_EQ(GalvoFind<QDoubleSpinBox>(&calibrate, "sbAdjusted")->text(), QStringLiteral("1.22"));
    GalvoFind<QDoubleSpinBox>(&calibrate, "sbMeasured")->setValue(0);
    // A measured 0 would mean dividing by zero. The result 0 marks that there is no usable scale,
    // and the settings dialog leaves its box alone in that case.
    EXPECT_EQ(calibrate.AdjustedValue(), 0.0);
    EXPECT_EQ(calibrate.windowTitle(), QStringLiteral("Calibrate Axis"));
}

} // namespace

// The field button: the field dialog is filled from the field and scale
// boxes, and OK writes the new field into both page boxes and the rescaled
// scales back; Cancel leaves every box as it was.
TEST_F(GalvoSettings, FieldSizeButtonRescalesBothGalvos)
{
    // The width of 300 is copied into the height, so both page boxes start equal. The scales 90
    // and 95 differ on purpose, to show which of them limits the field.
    auto dialog = Open();
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageWidth")->setValue(300);
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->setValue(90);
    GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Scale")->setValue(95);
    struct Case {
        bool ok;
        double field, g1, g2;
    };
    // Cancel comes first because OK changes the starting values. From 300 to 315 is a factor of
    // 1.05, so 90 becomes 94.5 and 95 becomes 99.75.
    for (const Case& c : {Case{false, 300, 90, 95}, Case{true, 315, 94.5, 99.75}}) {
        double maximum = 0;
        // Queued ahead of the click, which blocks until the field dialog closes. An ASSERT that
        // fails in here leaves only the lambda, not the test.
        QTimer::singleShot(0, [&] {
            QDialog* open = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("CalibrateGalvoFieldDialog") && w->isVisible())
                    open = qobject_cast<QDialog*>(w);
            ASSERT_NE(open, nullptr);
            maximum = open->findChild<QDoubleSpinBox*>(QStringLiteral("sbMaximumField"))->value();
            // The new field is entered in the Cancel round too, so that round shows an entry being
            // discarded and not just an untouched dialog.
            open->findChild<QDoubleSpinBox*>(QStringLiteral("sbNewField"))->setValue(315);
            if (c.ok)
                open->accept();
            else
                open->reject();
        });
        GalvoFind<QPushButton>(dialog.get(), "pbCalibrateField")->click();
        // The larger scale reaches 100 % first: 300 / 0.95 = 315.789. The smaller one would allow
        // 300 / 0.90 = 333.3, so 315 fits within the limit for both galvos.
        EXPECT_NEAR(maximum, 315.789, 1e-3);
        EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageWidth")->value(), c.field, 1e-3);
        EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbPageHeight")->value(), c.field, 1e-3);
        EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG1_Scale")->value(), c.g1, 1e-3);
        EXPECT_NEAR(GalvoFind<QDoubleSpinBox>(dialog.get(), "sbG2_Scale")->value(), c.g2, 1e-3);
    }
}
