/*
 * Sets one property on a list of texts and gives each its own former value back on undo. The kind
 * picks one of four storage paths: font, float, integer or flag, with flags kept as 0 or 1 among
 * the integers. Each public constructor stores the new value, lets Save collect shapes and old
 * values, and then calls Redo. Save must come first, since Redo overwrites the fields it reads.
 */
#include "undo/undochangetextproperty.h"

#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/recentfontservice.h"
#include "undo/undoshapemarks.h"

namespace {

// Gives the address of the field, so that saving, redoing and undoing share one mapping. It must
// cover the same kinds as IsFloatKind: callers dereference the result without a null check.
float* FloatField(TextShape* t, int kind)
{
    switch (kind) {
    case UndoChangeTextProperty::Height: return &t->height;
    case UndoChangeTextProperty::LetterSpacing: return &t->letterSpacing;
    case UndoChangeTextProperty::LineSpacing: return &t->lineSpacing;
    default: return nullptr;
    }
}

qint32* IntField(TextShape* t, int kind)
{
    switch (kind) {
    case UndoChangeTextProperty::AlignH: return &t->alignH;
    case UndoChangeTextProperty::AlignV: return &t->alignV;
    case UndoChangeTextProperty::Eval: return &t->variableMode;
    case UndoChangeTextProperty::VariableOffset: return &t->variableOffset;
    default: return nullptr;
    }
}

// The last branch in Save, Redo and Undo uses this for whatever is neither font, float nor
// integer, so a new kind needs a place in one of the mappings and in its matching Is...Kind test.
bool* FlagField(TextShape* t, int kind)
{
    switch (kind) {
    case UndoChangeTextProperty::Bold: return &t->bold;
    case UndoChangeTextProperty::Italic: return &t->italic;
    case UndoChangeTextProperty::Weld: return &t->weld;
    case UndoChangeTextProperty::BendDistort: return &t->bendDistort;
    case UndoChangeTextProperty::ForceCase: return &t->forceCase;
    case UndoChangeTextProperty::RightToLeft: return &t->rightToLeft;
    default: return nullptr;
    }
}

} // namespace

UndoChangeTextProperty::UndoChangeTextProperty(int propertyKind) : kind(propertyKind) {}

UndoChangeTextProperty::UndoChangeTextProperty(const QVector<TextShape*>& list, const KXFont& font)
    : UndoChangeTextProperty(Font)
{
    newFont = font;
    Save(list);
    // Queued here and not in Redo, so redoing the step later does not queue the font again.
    AppState* state = AppState::Current();
    if (state && state->recentFonts)
        state->recentFonts->QueueRecentFont(font);
    Redo();
}

UndoChangeTextProperty::UndoChangeTextProperty(const QVector<TextShape*>& list, float value,
                                               int propertyKind)
    : UndoChangeTextProperty(propertyKind)
{
    newFloat = value;
    // With a kind of another group shapes stays empty. Redo then loops over nothing and the null
    // result of FloatField is never dereferenced, though the events still go out.
    if (IsFloatKind(kind))
        Save(list);
    Redo();
}

UndoChangeTextProperty::UndoChangeTextProperty(const QVector<TextShape*>& list, qint32 value,
                                               int propertyKind)
    : UndoChangeTextProperty(propertyKind)
{
    newInt = value;
    if (IsIntKind(kind))
        Save(list);
    Redo();
}

UndoChangeTextProperty::UndoChangeTextProperty(const QVector<TextShape*>& list, bool value,
                                               int propertyKind)
    : UndoChangeTextProperty(propertyKind)
{
    newInt = value ? 1 : 0;
    if (IsFlagKind(kind))
        Save(list);
    Redo();
}

UndoChangeTextProperty::~UndoChangeTextProperty() = default;

// Appends one old value per kept shape, so shapes and the list in use for this kind run in
// parallel. Null entries are skipped in both, which keeps the indexes aligned.
void UndoChangeTextProperty::Save(const QVector<TextShape*>& list)
{
    for (TextShape* t : list) {
        if (!t)
            continue;
        shapes.append(t);
        if (kind == Font)
            oldFonts.append(t->font);
        else if (IsFloatKind(kind))
            oldFloats.append(*FloatField(t, kind));
        else if (IsIntKind(kind))
            oldInts.append(*IntField(t, kind));
        else
            oldInts.append(*FlagField(t, kind) ? 1 : 0);
    }
}

QString UndoChangeTextProperty::GetName() const
{
    switch (kind) {
    case Font: return QStringLiteral("Set text font");
    case Height: return QStringLiteral("Set text height");
    case LetterSpacing: return QStringLiteral("Set text spacing");
    case LineSpacing: return QStringLiteral("Set line spacing");
    case AlignH: return QStringLiteral("Set text H-align");
    case AlignV: return QStringLiteral("Set text V-align");
    case Bold: return QStringLiteral("Set text bold");
    case Italic: return QStringLiteral("Set text italic");
    case Weld: return QStringLiteral("Set text auto-weld");
    case BendDistort: return QStringLiteral("Set text bend distort");
    case ForceCase: return QStringLiteral("Set text force upper case");
    case Eval: return QStringLiteral("Set text evaluation type");
    case VariableOffset: return QStringLiteral("Set text variable offset");
    case RightToLeft: return QStringLiteral("Set text Right-to-Left");
    default: return QString();
    }
}

void UndoChangeTextProperty::Redo()
{
    for (TextShape* t : qAsConst(shapes)) {
        if (kind == Font)
            t->font = newFont;
        else if (IsFloatKind(kind))
            *FloatField(t, kind) = newFloat;
        else if (IsIntKind(kind))
            *IntField(t, kind) = newInt;
        else
            *FlagField(t, kind) = newInt != 0;
        UndoShapeMarks::MarkResized(t);
    }
    Announce();
}

void UndoChangeTextProperty::Undo()
{
    // Goes by index because shapes[i] belongs to entry i of the old values: heights 5 and 8 both
    // set to 10 return to 5 and 8.
    for (int i = 0; i < shapes.size(); ++i) {
        TextShape* t = shapes[i];
        if (kind == Font)
            t->font = oldFonts[i];
        else if (IsFloatKind(kind))
            *FloatField(t, kind) = oldFloats[i];
        else if (IsIntKind(kind))
            *IntField(t, kind) = oldInts[i];
        else
            *FlagField(t, kind) = oldInts[i] != 0;
        UndoShapeMarks::MarkResized(t);
    }
    Announce();
}

void UndoChangeTextProperty::Announce() const
{
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

bool UndoChangeTextProperty::MergeWith(UndoNode* previous)
{
    if (!previous || previous->GetMergeKind() != UndoMergeKind::TextProperty)
        return false;
    auto* before = dynamic_cast<UndoChangeTextProperty*>(previous);
    // The lists must hold the same shapes in the same order, since the old values taken over below
    // are matched to them by index alone.
    if (!before || before->kind != kind || before->shapes != shapes)
        return false;
    // Only the former values move over; the new value of this later record stands. Height 10 to 12
    // followed by 12 to 15 becomes 10 to 15. Integer and flag kinds are refused, so each of those
    // changes stays its own step.
    if (kind == Font)
        oldFonts = before->oldFonts;
    else if (IsFloatKind(kind))
        oldFloats = before->oldFloats;
    else
        return false;
    return true;
}
