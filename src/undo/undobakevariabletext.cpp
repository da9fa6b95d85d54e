/*
 * Evaluates variable texts and barcodes once, in the constructor, and stores the old and the
 * evaluated content side by side. Redo and Undo then only swap these stored values and the mode. A
 * redo on a later day therefore brings back the same date as the first run instead of evaluating
 * again.
 */
#include "undo/undobakevariabletext.h"

#include "document/barcodeshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

UndoBakeVariableText::UndoBakeVariableText(const QVector<Shape*>& shapes)
{
    // Texts and barcodes evaluate their variable parts only while the switch
    // is set; it gets the value it had back afterwards.
    AppState* state = AppState::Current();
    // Remembered before the switch is forced on; without an application state there is nothing to
    // switch or restore.
    const bool wasEnabled = state && state->VariableTextEnabled;
    if (state)
        state->VariableTextEnabled = true;
    for (Shape* s : shapes) {
        if (!s)
            continue;
        if (s->GetType() == ShapeType::Text) {
            auto* t = static_cast<TextShape*>(s);
            // Mode 0 means nothing is evaluated, so such a shape gets no entry and stays untouched
            // by Undo and Redo.
            if (t->variableMode != 0)
                texts.append({t, t->text, t->GetDisplayText(), t->variableMode});
        } else if (s->GetType() == ShapeType::BarCode) {
            auto* b = static_cast<BarCodeShape*>(s);
            if (b->variableMode != 0)
                barcodes.append({b, b->data, b->GetEncodedData(), b->variableMode});
        }
    }
    // Put back before Redo, which works from the stored results and does not need the switch.
    if (state)
        state->VariableTextEnabled = wasEnabled;
    Redo();
}

UndoBakeVariableText::~UndoBakeVariableText() = default;

QString UndoBakeVariableText::GetName() const
{
    return QStringLiteral("Bake Variable Text");
}

void UndoBakeVariableText::Redo()
{
    for (const TextEntry& e : qAsConst(texts)) {
        e.shape->SetText(e.evaluated);
        // With the mode at 0 the text just set is taken literally from now on.
        e.shape->variableMode = 0;
        UndoShapeMarks::MarkResized(e.shape);
    }
    for (const BarCodeEntry& e : qAsConst(barcodes)) {
        e.shape->data = e.encoded;
        e.shape->variableMode = 0;
        UndoShapeMarks::MarkResized(e.shape);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoBakeVariableText::Undo()
{
    for (const TextEntry& e : qAsConst(texts)) {
        e.shape->SetText(e.oldText);
        // The mode has to return along with the source text, or the text would show its
        // unevaluated source.
        e.shape->variableMode = e.oldMode;
        UndoShapeMarks::MarkResized(e.shape);
    }
    for (const BarCodeEntry& e : qAsConst(barcodes)) {
        e.shape->data = e.oldData;
        e.shape->variableMode = e.oldMode;
        UndoShapeMarks::MarkResized(e.shape);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}
