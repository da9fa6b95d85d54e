#pragma once

#include <QString>
#include <QtGlobal>

class CutSetting;
struct SubLayerField;

// One editable layer field as the layer records address it by its field id
// (0 to 54, the numbering of CutSetting::GetChangedFields). Sub-layer fields
// come from the sub-layer field table, the fields of the setting itself from
// one table of their own; ids without a field (27, 46 to 50, above 54,
// negative) have no descriptor.
struct CutSettingField
{
    enum Kind { Int, Float, Bool, String };

    int id;
    Kind kind;
    // The sub-layer member, or null for a field of the setting itself.
    const SubLayerField* subLayerField;
    qint32 CutSetting::*intMember;
    float CutSetting::*floatMember;
    bool CutSetting::*boolMember;
    QString CutSetting::*stringMember;

    // The descriptor of the id, or null when the id names no field.
    static const CutSettingField* Find(int id);
    // The undo text of the id; for the library link (54) it depends on
    // whether the new link path is empty.
    static QString UndoText(int id, bool linking);

    // Values of sub-layer n (ignored for fields of the setting itself). The
    // frequency is stored as an integer and read and written as a real, the
    // written value truncated toward zero.
    qint32 ReadInt(const CutSetting& s, int n) const;
    float ReadFloat(const CutSetting& s, int n) const;
    bool ReadBool(const CutSetting& s, int n) const;
    QString ReadString(const CutSetting& s) const;
    void WriteInt(CutSetting& s, int n, qint32 v) const;
    void WriteFloat(CutSetting& s, int n, float v) const;
    void WriteBool(CutSetting& s, int n, bool v) const;
    void WriteString(CutSetting& s, const QString& v) const;
};
