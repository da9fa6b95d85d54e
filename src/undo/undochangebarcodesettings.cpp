/*
 * Holds a barcode's content, variable mode, offset and symbol settings as two complete states, old
 * and new. The constructor captures the old one, fills the new one from its arguments and applies
 * it. Undo and Redo differ only in which state they pass to Apply.
 */
#include "undo/undochangebarcodesettings.h"

#include "document/barcodeshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

// Reads the same six fields that ApplyTo writes. A field added to one must be added to the other,
// or undo would not bring it back.
BarCodeSettingsBlock BarCodeSettingsBlock::From(const BarCodeShape& shape)
{
    BarCodeSettingsBlock b;
    b.barcodeType = shape.barcodeType;
    b.option1 = shape.option1;
    b.option2 = shape.option2;
    b.option3 = shape.option3;
    b.showText = shape.showText;
    b.processControlChars = shape.processControlChars;
    return b;
}

void BarCodeSettingsBlock::ApplyTo(BarCodeShape& shape) const
{
    shape.barcodeType = barcodeType;
    shape.option1 = option1;
    shape.option2 = option2;
    shape.option3 = option3;
    shape.showText = showText;
    shape.processControlChars = processControlChars;
}

UndoChangeBarCodeSettings::UndoChangeBarCodeSettings(BarCodeShape* shape, const QByteArray& content,
                                                     qint32 variableMode, qint32 variableOffset,
                                                     const BarCodeSettingsBlock& settings)
    : barcode(shape)
{
    // The old state has to be read before the Redo below overwrites the shape. With a null barcode
    // it keeps its defaults, and Apply then only sends the event.
    if (barcode) {
        oldState.content = barcode->data;
        oldState.variableMode = barcode->variableMode;
        oldState.variableOffset = barcode->variableOffset;
        oldState.settings = BarCodeSettingsBlock::From(*barcode);
    }
    newState.content = content;
    newState.variableMode = variableMode;
    newState.variableOffset = variableOffset;
    newState.settings = settings;
    Redo();
}

UndoChangeBarCodeSettings::~UndoChangeBarCodeSettings() = default;

QString UndoChangeBarCodeSettings::GetName() const
{
    return QStringLiteral("Edit BarCode Settings");
}

void UndoChangeBarCodeSettings::Apply(const State& state)
{
    if (barcode) {
        // Each value is announced on its own so that the symbol is encoded
        // again from what it now holds.
        barcode->data = state.content;
        UndoShapeMarks::MarkResized(barcode);
        barcode->SetVariableTextMode(state.variableMode);
        UndoShapeMarks::MarkResized(barcode);
        barcode->variableOffset = state.variableOffset;
        UndoShapeMarks::MarkResized(barcode);
        // The symbol settings go in as one block under a single mark, so the symbol is never
        // marked with only some of them replaced.
        state.settings.ApplyTo(*barcode);
        UndoShapeMarks::MarkResized(barcode);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoChangeBarCodeSettings::Redo()
{
    Apply(newState);
}

void UndoChangeBarCodeSettings::Undo()
{
    Apply(oldState);
}
