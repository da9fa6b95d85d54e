#pragma once

#include <QByteArray>

#include "undo/undonode.h"

class BarCodeShape;

// The symbol settings of a barcode as the barcode dialog edits them.
struct BarCodeSettingsBlock
{
    qint32 barcodeType = 58;
    qint32 option1 = -1;
    qint32 option2 = 0;
    qint32 option3 = 0;
    bool showText = true;
    bool processControlChars = false;

    static BarCodeSettingsBlock From(const BarCodeShape& shape);
    void ApplyTo(BarCodeShape& shape) const;
};

// The barcode dialog closed with OK: content, variable mode and offset and
// the symbol settings in one step.
class UndoChangeBarCodeSettings : public UndoNode
{
public:
    UndoChangeBarCodeSettings(BarCodeShape* barcode, const QByteArray& content, qint32 variableMode,
                              qint32 variableOffset, const BarCodeSettingsBlock& settings);
    ~UndoChangeBarCodeSettings() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    struct State
    {
        QByteArray content;
        qint32 variableMode = 0;
        qint32 variableOffset = 0;
        BarCodeSettingsBlock settings;
    };
    void Apply(const State& state);

    BarCodeShape* barcode;
    State oldState;
    State newState;
};
