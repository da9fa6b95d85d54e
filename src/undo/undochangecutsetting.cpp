/*
 * Changes one field of a layer and can put the former value back. Each public constructor first
 * delegates to the private one, which checks the sub-layer, the field id and the value kind, then
 * saves the old value and applies the new one through Redo. The field pointer is the switch for
 * everything after that: while it is null, no value is read or written and no event is sent. Redo
 * and Undo share Write, which picks the value pair by the kind of the field.
 */
#include "undo/undochangecutsetting.h"

#include <QDebug>

#include "document/cutsetting.h"
#include "foundation/laserevent.h"
#include "undo/cutsettingfield.h"

UndoChangeCutSetting::UndoChangeCutSetting(CutSetting* target, int id, int n, Given given)
    : setting(target), fieldId(id), subLayer(n)
{
    const int count = setting ? setting->subLayers.size() : 0;
    // An index out of range falls back to the first sub-layer: with 3 sub-layers, 5 is logged
    // against a maximum of 2 and becomes 0. A null layer counts as having none.
    if (subLayer < 0 || subLayer >= count) {
        qDebug().noquote() << QStringLiteral("Sub layer %1 specified, but max is %2").arg(subLayer).arg(count - 1);
        subLayer = 0;
    }
    const CutSettingField* f = CutSettingField::Find(fieldId);
    bool matches = false;
    if (f) {
        switch (given) {
        case Given::Int: matches = f->kind == CutSettingField::Int; break;
        case Given::Float: matches = f->kind == CutSettingField::Float; break;
        case Given::Bool: matches = f->kind == CutSettingField::Bool; break;
        case Given::String: matches = f->kind == CutSettingField::String; break;
        }
    }
    // An int given for a float field, or an id that is not found, ends here with the field still
    // null.
    if (!matches) {
        const char* kind = "";
        switch (given) {
        case Given::Int: kind = "int"; break;
        case Given::Float: kind = "float"; break;
        case Given::Bool: kind = "bool"; break;
        case Given::String: kind = "string"; break;
        }
        qDebug().noquote() << QStringLiteral("UndoCutSetting constructor invalid %1 of type %2")
                                      .arg(QLatin1String(kind))
                                      .arg(fieldId);
        return;
    }
    // A non-null field therefore guarantees that the layer can be dereferenced and that the
    // sub-layer index is valid.
    if (setting && !setting->subLayers.isEmpty())
        field = f;
}

UndoChangeCutSetting::UndoChangeCutSetting(CutSetting* target, int id, const QString& value, int n)
    : UndoChangeCutSetting(target, id, n, Given::String)
{
    newText = value;
    // The old value must be read before Redo overwrites it. String fields are read and written
    // without a sub-layer.
    if (field)
        oldText = field->ReadString(*setting);
    Redo();
}

UndoChangeCutSetting::UndoChangeCutSetting(CutSetting* target, int id, qint32 value, int n)
    : UndoChangeCutSetting(target, id, n, Given::Int)
{
    newInt = value;
    if (field)
        oldInt = field->ReadInt(*setting, subLayer);
    Redo();
}

UndoChangeCutSetting::UndoChangeCutSetting(CutSetting* target, int id, float value, int n)
    : UndoChangeCutSetting(target, id, n, Given::Float)
{
    newFloat = value;
    if (field)
        oldFloat = field->ReadFloat(*setting, subLayer);
    Redo();
}

UndoChangeCutSetting::UndoChangeCutSetting(CutSetting* target, int id, bool value, int n)
    : UndoChangeCutSetting(target, id, n, Given::Bool)
{
    newFlag = value;
    if (field)
        oldFlag = field->ReadBool(*setting, subLayer);
    Redo();
}

UndoChangeCutSetting::~UndoChangeCutSetting() = default;

QString UndoChangeCutSetting::GetName() const
{
    // The second argument is true only for a string record whose new text is not empty; the other
    // kinds leave the text empty.
    return CutSettingField::UndoText(fieldId, !newText.isEmpty());
}

void UndoChangeCutSetting::Write(bool forward)
{
    if (!field)
        return;
    switch (field->kind) {
    case CutSettingField::Int:
        field->WriteInt(*setting, subLayer, forward ? newInt : oldInt);
        break;
    case CutSettingField::Float:
        field->WriteFloat(*setting, subLayer, forward ? newFloat : oldFloat);
        break;
    case CutSettingField::Bool:
        field->WriteBool(*setting, subLayer, forward ? newFlag : oldFlag);
        break;
    case CutSettingField::String:
        field->WriteString(*setting, forward ? newText : oldText);
        // A new library link is resolved again before it is used.
        if (field->stringMember == &CutSetting::LinkPath)
            setting->changed = true;
        break;
    }
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEventArg(LaserEventId::CutSettingChanged, setting);
    // Only a change of text also announces the layer list; numbers and flags stop at the two
    // events above.
    if (field->kind == CutSettingField::String)
        SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoChangeCutSetting::Redo()
{
    Write(true);
}

void UndoChangeCutSetting::Undo()
{
    Write(false);
}
