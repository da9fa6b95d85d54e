#pragma once

#include <QString>

#include "undo/undonode.h"

class CutSetting;
struct CutSettingField;

// One field of one layer (or of one of its sub-layers), addressed by its
// field id. Each constructor takes the value kind of its ids; a record built
// with the constructor of another kind, or for an id without a field, logs
// and changes nothing.
class UndoChangeCutSetting : public UndoNode
{
public:
    UndoChangeCutSetting(CutSetting* setting, int fieldId, const QString& value, int subLayer);
    UndoChangeCutSetting(CutSetting* setting, int fieldId, qint32 value, int subLayer);
    UndoChangeCutSetting(CutSetting* setting, int fieldId, float value, int subLayer);
    UndoChangeCutSetting(CutSetting* setting, int fieldId, bool value, int subLayer);
    // A string literal would silently choose the flag constructor.
    UndoChangeCutSetting(CutSetting*, int, const char*, int) = delete;
    ~UndoChangeCutSetting() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    int GetFieldId() const { return fieldId; }
    int GetSubLayer() const { return subLayer; }
    // False when the record changes nothing.
    bool IsActive() const { return field != nullptr; }

private:
    enum class Given { Int, Float, Bool, String };
    UndoChangeCutSetting(CutSetting* setting, int fieldId, int subLayer, Given given);
    void Write(bool forward);

    CutSetting* setting;
    int fieldId;
    int subLayer;
    const CutSettingField* field = nullptr;
    qint32 oldInt = 0;
    qint32 newInt = 0;
    float oldFloat = 0.0f;
    float newFloat = 0.0f;
    bool oldFlag = false;
    bool newFlag = false;
    QString oldText;
    QString newText;
};
