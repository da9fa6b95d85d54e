#pragma once
// What the layer settings editor tests share: an application record, stand-in
// machines that answer their capabilities from a table, and helpers that type
// into the form and press OK the way a user does.

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "dsp/protocol_ruida.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "controller/protocol_dummy.h"
#include "layers/cutsettingedit.h"
#include "layers/cutsettingeditgalvo.h"
#include "layers/editorbinding.h"
#include "services/preferences.h"

// A machine whose capability answers come from a table: a key present in
// `answers` gives its value, a missing key the base answer.
class StandInProtocol : public Protocol_Dummy
{
public:
    QString name = QStringLiteral("GRBL");
    std::map<std::string, bool> answers;
    int lasers = 1;
    int laserMask = 1;

    QString GetName() override { return name; }
    int GetLaserCount() override { return lasers; }
    int GetLaserMask() override { return laserMask; }
#define KX_STAND_IN(query)                                        \
    bool query() override                                         \
    {                                                             \
        const auto it = answers.find(#query);                     \
        return it != answers.end() ? it->second : Protocol::query(); \
    }
    KX_STAND_IN(IsGalvo)
    KX_STAND_IN(SupportsZAxis)
    KX_STAND_IN(SupportsUAxis)
    KX_STAND_IN(SupportsMinPower)
    KX_STAND_IN(SupportsFrequency)
    KX_STAND_IN(SupportsPPI)
    KX_STAND_IN(SupportsDefaultSpeed)
    KX_STAND_IN(SupportsDefaultPower)
    KX_STAND_IN(SupportsDotMode)
    KX_STAND_IN(SupportsConstantPowerOption)
    KX_STAND_IN(SupportsAutoBlower)
    KX_STAND_IN(SupportsBlowerSpeed)
    KX_STAND_IN(SupportsCutThrough)
    KX_STAND_IN(SupportsStartEndPause)
    KX_STAND_IN(SupportsOverscan)
    KX_STAND_IN(SupportsFloodFill)
    KX_STAND_IN(SupportsQPulseWidth)
    KX_STAND_IN(UsesFinePulseWidth)
    KX_STAND_IN(SupportsPowerSetting)
    KX_STAND_IN(SupportsSecondSource)
    KX_STAND_IN(HasSecondSource)
#undef KX_STAND_IN
};

// A Ruida machine that detected the given controller model.
class StandInRuida : public Protocol_Ruida
{
public:
    explicit StandInRuida(int model) { controllerModel = model; }
};

// A machine that offers every gantry option, so that every bound box is filled.
inline std::unique_ptr<StandInProtocol> EveryOptionGantry()
{
    auto p = std::make_unique<StandInProtocol>();
    for (const char* q : {"SupportsZAxis", "SupportsUAxis", "SupportsMinPower", "SupportsFrequency", "SupportsPPI",
                          "SupportsDefaultSpeed", "SupportsDefaultPower", "SupportsDotMode",
                          "SupportsConstantPowerOption", "SupportsAutoBlower", "SupportsBlowerSpeed",
                          "SupportsCutThrough", "SupportsStartEndPause", "SupportsOverscan"})
        p->answers[q] = true;
    p->lasers = 2;
    p->laserMask = 3;
    return p;
}

inline std::unique_ptr<StandInProtocol> EveryOptionGalvo()
{
    auto p = std::make_unique<StandInProtocol>();
    p->name = QStringLiteral("JCZ Fiber");
    for (const char* q : {"IsGalvo", "SupportsFrequency", "SupportsQPulseWidth", "SupportsSecondSource",
                          "HasSecondSource"})
        p->answers[q] = true;
    return p;
}

class EditorTest : public ::testing::Test
{
protected:
    AppState state;
    DeviceProfile device;

    void SetUp() override
    {
        state.preferences = MakeOwned<Preferences>();
        device.Name = QStringLiteral("Bench laser");
        device.SetBool(QStringLiteral("EnableZ"), true);
        state.deviceProfile = &device;
    }
    void TearDown() override { SetDisplayUnits(0); }

    void SetBeginner(bool on) { state.preferences->SimpleMode = on; }

    template <class T>
    static T* Child(QWidget& editor, const char* name)
    {
        T* w = editor.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Replaces a box's text by typing, then leaves the box as a user does.
    static void Type(QWidget& editor, const char* name, const QString& text)
    {
        QWidget* w = editor.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, text);
            // Leaving the box as Tab does (Return would press OK).
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box, &out);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->selectAll();
            QTest::keyClicks(line, text);
        }
    }

    static void Click(QWidget& editor, const char* name)
    {
        auto* b = editor.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        QTest::keyClick(b, Qt::Key_Space);
    }

    static void PressOk(QDialog& editor)
    {
        auto* box = editor.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(box);
        box->button(QDialogButtonBox::Ok)->click();
    }

    static double Field(const CutSetting& s, const char* key, int sub = 0)
    {
        return EditorFieldRef::Find(key).Number(s, s.subLayers.at(sub));
    }
};
