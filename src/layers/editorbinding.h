#pragma once

#include <QString>
#include <QVector>

class CutSetting;
struct SubLayer;
struct SubLayerField;

// One row of the layer settings editors' binding table: which field a widget
// shows, how its value converts, and when it is filled and written back.
// The field is named by its key: a sub-layer key (SubLayer::FindField) or a
// key of the layer fields below, reached by member pointer. Both forms have
// their own rows; the engine walks them in order, so a later row that writes
// the same field wins.
struct EditorBinding {
    enum class Conv {
        Bool,       // check box, radio button or checkable group
        NotBool,    // shows the opposite flag; filled only
        Raw,        // unchanged
        Length,     // millimetres times the distance factor
        Speed,      // mm/s times the speed factor
        Interval,   // like Length, but millimetres in the unit modes 4 and 5
        KHz,        // hertz shown in kilohertz
        Index,      // combo box index
        Radio,      // the radio of `value`; the checked one writes it
        Text,       // line edit
        DpiInterval, // shows 25.4 / the layer's dpi; written as Interval
        Const,      // writes `value` on its page, shows nothing
    };
    // The page whose widgets supply the value on OK, by the sub-layer type
    // before OK: Line (Line and Tool), Scan (Fill, Offset Fill), Image.
    enum class Page { Any, Line, Scan, Image, LineScan, Fill, NotImage };
    enum class When {
        Always,
        Never,
        UOffset,        // the machine has a U axis
        Frequency,      // per-layer frequency (the galvo form: and a protocol)
        PPI,
        DotMode,
        TarnixPro,
        NotTarnixPro,
        AirAssistPower, // the override of the air-assist power
        AirAssistPowerShown, // the same outside Beginner Mode
        TabsShown,      // the gantry tab group outside Beginner Mode; galvo always
        PerforationShown, // the gantry perforation outside Beginner Mode; galvo always
        PerforateChecked,
        QPulseDevice,   // the device setting "EnableQPulse"
        MultiLaser,     // more than one laser and a laser mask other than 1
        QPulseWidth,    // galvo: the protocol sets a Q-pulse width
        SecondSource,   // galvo: a second source exists and is configured
        TimingOverride, // galvo: the override is on or being switched
    };

    const char* key;
    const char* widget;
    Conv conv;
    Page page;
    When fill;
    When commit;
    float value; // the radio's value, or the constant written
};

// A layer field of CutSetting, by member pointer; exactly one pointer is set.
struct EditorLayerField {
    const char* key;
    qint32 CutSetting::*intMember;
    float CutSetting::*floatMember;
    bool CutSetting::*boolMember;
    QString CutSetting::*stringMember;

    static const EditorLayerField* Find(const QString& key);
};

// The field a row names, found once: a sub-layer field or a layer field.
struct EditorFieldRef {
    const SubLayerField* sub = nullptr;
    const EditorLayerField* layer = nullptr;

    static EditorFieldRef Find(const char* key);
    bool IsValid() const { return sub || layer; }
    bool IsText() const;
    double Number(const CutSetting& setting, const SubLayer& s) const;
    QString Text(const CutSetting& setting, const SubLayer& s) const;
    // Stores a number (rounded for integer fields, non-zero for flags).
    void SetNumber(CutSetting& setting, SubLayer& s, double v) const;
    void SetText(CutSetting& setting, SubLayer& s, const QString& v) const;
};

// The rows of each form, in the form's top-to-bottom order.
const QVector<EditorBinding>& GantryBindings();
const QVector<EditorBinding>& GalvoBindings();
