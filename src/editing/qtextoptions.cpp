/*
 * Runs an options bar for text: font, height, spacing, alignment and style flags. An option lives
 * both in a control and in a field; the fields supply the values for new texts, and textShapes
 * holds the texts bound to the bar. An edit goes from the control's slot to its field and through
 * an Apply method to the bound texts, as an undo record if undoable is set and by direct writing
 * otherwise. Code that fills the controls sets updating first, so that the slots ignore the
 * signals it causes. While the font list is open, highlighted fonts are only previewed.
 */
#include "editing/qtextoptions.h"

#include <QGuiApplication>
#include <QInputMethod>

#include <cmath>

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "ui_qtextoptions.h"
#include "undo/undochangetextproperty.h"
#include "undo/undolist.h"
#include "undo/undoshapemarks.h"

namespace {

bool SameTextFont(const KXFont& a, const KXFont& b) { return a.IsSameEntry(b); }

// Used on fonts from the picker and from shapes alike, so system fonts are compared and stored
// with kerning on whichever way they came.
KXFont WithKerning(KXFont f)
{
    if (!f.IsSHX())
        f.Font.setKerning(true);
    return f;
}

// Without a current AppState or undo list the record is dropped. The Apply methods return right
// after this call and write nothing to the texts themselves.
void PushRecord(std::unique_ptr<UndoNode> record)
{
    AppState* app = AppState::Current();
    if (app && app->undoList)
        app->undoList->Push(std::move(record));
}

} // namespace

QTextOptions::QTextOptions(QWidget* parent) : QFrame(parent), ui(std::make_unique<Ui::QTextOptions>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("textOptionsBar"));
    inputIsRightToLeft = [] {
        const QInputMethod* im = QGuiApplication::inputMethod();
        return im && im->inputDirection() == Qt::RightToLeft;
    };
    // setupUi has already connected the on_ slots by name, so the values set here would otherwise
    // run them.
    updating = true;
    ui->sbLetterSpacing->setValue(0);
    ui->sbLineSpacing->setValue(0);
    popupOpen = false;
    const Preferences* prefs = CurrentPreferences();
    if (prefs)
        ui->fcFont->setCurrentFont(prefs->DefaultFontName);
    font = ui->fcFont->CurrentKXFont();
    if (prefs)
        ui->sbHeight->setValue(double(prefs->DefaultFontHeight));
    updating = false;
    // The fields are read once the preferences are in the controls. The picker's two signals are
    // connected only afterwards, so this first filling doesn't reach their slots.
    ReadFieldsFromControls();
    connect(ui->fcFont, &QKXFontComboBox::currentKXFontChanged, this, &QTextOptions::onCurrentFontChanged);
    connect(ui->fcFont, &QComboBox::textHighlighted, this, &QTextOptions::onFontHighlighted);
    ui->cbRTL->setVisible(EnableRTL());
    // This call disables the bar, so setEnabled must follow: with no text bound, the bar sets the
    // options of the next new one.
    SetShape(nullptr, false);
    setEnabled(true);
}

// Defined here because unique_ptr needs the complete Ui::QTextOptions to delete it.
QTextOptions::~QTextOptions() = default;

bool QTextOptions::EnableRTL()
{
    const Preferences* prefs = CurrentPreferences();
    return prefs && prefs->EnableRTL;
}

// Display units per millimetre. The height field stays in millimetres: a box value of 0.5 in is
// stored as 0.5 / (1 / 25.4) = 12.7.
double QTextOptions::HeightFactor() const { return inches ? 1.0 / 25.4 : 1.0; }

void QTextOptions::ReadFieldsFromControls()
{
    font = WithKerning(ui->fcFont->CurrentKXFont());
    height = float(ui->sbHeight->value() / HeightFactor());
    letterSpacing = float(ui->sbLetterSpacing->value());
    lineSpacing = float(ui->sbLineSpacing->value());
    hAlign = ui->cbHAlign->currentIndex();
    vAlign = ui->cbVAlign->currentIndex();
    evalType = ui->cbEvalType->currentIndex();
    bold = ui->cbBold->isChecked();
    italic = ui->cbItalic->isChecked();
    weld = ui->cbWeld->isChecked();
    distort = ui->cbDistort->isChecked();
    rtl = ui->cbRTL->isChecked();
    upperCase = ui->cbForceUpperCase->isChecked();
    variableOffset = ui->sbVariableOffset->value();
}

void QTextOptions::ReadFieldsFromShape(const TextShape& t)
{
    font = WithKerning(t.font);
    height = t.height;
    letterSpacing = t.letterSpacing;
    lineSpacing = t.lineSpacing;
    hAlign = t.alignH;
    vAlign = t.alignV;
    evalType = t.variableMode;
    bold = t.bold;
    italic = t.italic;
    weld = t.weld;
    distort = t.bendDistort;
    rtl = t.rightToLeft;
    upperCase = t.forceCase;
    variableOffset = t.variableOffset;
}

void QTextOptions::SetShape(::Shape* shape, bool undo)
{
    textShapes.clear();
    undoable = undo;
    auto* text = shape && shape->GetType() == ShapeType::Text ? static_cast<TextShape*>(shape) : nullptr;
    // A text drawn from its stored outline (its font is missing) cannot be
    // edited here.
    if (!text || text->fontMissing) {
        // Fields and controls keep their last values here, so CreateTextShape still has a full set
        // to work from.
        setEnabled(false);
        return;
    }
    setEnabled(true);
    textShapes.append(text);
    ReadFieldsFromShape(*text);
    UpdateUI();
}

void QTextOptions::SetShapes(const QVector<::Shape*>& shapes)
{
    QVector<::Shape*> texts;
    for (::Shape* s : shapes)
        if (s && s->GetType() == ShapeType::Text)
            texts.append(s);
    if (texts.isEmpty()) {
        SetShape(nullptr, true);
        return;
    }
    if (texts.size() == 1) {
        SetShape(texts.first(), true);
        return;
    }
    textShapes.clear();
    for (::Shape* s : texts)
        textShapes.append(static_cast<TextShape*>(s));
    setEnabled(true);
    undoable = true;
    // Several texts are shown with the values of the first; the others keep their own until an
    // option is changed.
    ReadFieldsFromShape(*textShapes.first());
    UpdateUI();
}

void QTextOptions::UpdateUI()
{
    // One locked text disables the controls for the whole selection, while a text on a path blocks
    // only line spacing.
    bool anyLocked = false, lockedOrOnPath = false;
    for (const TextShape* t : qAsConst(textShapes)) {
        anyLocked = anyLocked || t->locked;
        lockedOrOnPath = lockedOrOnPath || t->locked || t->followPath;
    }
    const bool systemFont = textShapes.isEmpty() || !textShapes.last()->font.IsSHX();
    // The earlier value is put back at the end, not false, so that a caller already filling
    // controls keeps its guard.
    const bool wasUpdating = updating;
    updating = true;
    // While the list is open the picker keeps its rows under the pointer.
    if (!popupOpen && !font.IsNull())
        ui->fcFont->setCurrentFont(font);
    ui->sbHeight->setValue(double(height) * HeightFactor());
    ui->sbLetterSpacing->setValue(double(letterSpacing));
    ui->sbLineSpacing->setValue(double(lineSpacing));
    ui->cbHAlign->setCurrentIndex(hAlign);
    ui->cbVAlign->setCurrentIndex(vAlign);
    ui->cbBold->setChecked(bold);
    ui->cbItalic->setChecked(italic);
    ui->cbWeld->setChecked(weld);
    ui->cbDistort->setChecked(distort);
    ui->cbRTL->setChecked(rtl);
    ui->cbForceUpperCase->setChecked(upperCase);
    ui->cbEvalType->setCurrentIndex(evalType);
    ui->sbVariableOffset->setValue(variableOffset);

    for (QWidget* w : {static_cast<QWidget*>(ui->fcFont), static_cast<QWidget*>(ui->sbHeight),
                       static_cast<QWidget*>(ui->sbLetterSpacing), static_cast<QWidget*>(ui->cbHAlign),
                       static_cast<QWidget*>(ui->cbVAlign), static_cast<QWidget*>(ui->cbItalic),
                       static_cast<QWidget*>(ui->cbWeld), static_cast<QWidget*>(ui->cbDistort),
                       static_cast<QWidget*>(ui->cbRTL), static_cast<QWidget*>(ui->cbForceUpperCase),
                       static_cast<QWidget*>(ui->cbEvalType), static_cast<QWidget*>(ui->sbVariableOffset)})
        w->setEnabled(!anyLocked);
    ui->sbLineSpacing->setEnabled(!lockedOrOnPath);
    // SHX fonts have no bold.
    ui->cbBold->setEnabled(!anyLocked && systemFont);
    ui->cbRTL->setVisible(EnableRTL());
    updating = wasUpdating;
}

void QTextOptions::UpdateUnits()
{
    inches = CurrentDisplayUnits().mode >= 2 && CurrentDisplayUnits().mode <= 5;
    // New decimals and limits can alter the value in the box. With updating set the height field
    // stays as it was, and UpdateUI then writes it back in the new unit.
    const bool wasUpdating = updating;
    updating = true;
    if (inches) {
        // The decimals come before the range because setRange rounds its limits to them: at 2
        // decimals the minimum 0.001 would become 0. Four decimals also hold the step of 1/16
        // inch, 0.0625, exactly.
        ui->sbHeight->setDecimals(4);
        ui->sbHeight->setRange(0.001, 75);
        ui->sbHeight->setSingleStep(0.0625);
        ui->sbHeight->setSuffix(QStringLiteral(" in"));
    } else {
        ui->sbHeight->setDecimals(2);
        ui->sbHeight->setRange(0.01, 2000);
        ui->sbHeight->setSingleStep(2.5);
        ui->sbHeight->setSuffix(QStringLiteral(" mm"));
    }
    updating = wasUpdating;
    UpdateUI();
}

void QTextOptions::SetFontByName(const QString& name)
{
    // There is no guard here: unless the caller sets updating, a change signalled by the picker
    // runs onCurrentFontChanged and can reach the bound texts.
    ui->fcFont->setCurrentFont(name);
    font = WithKerning(ui->fcFont->CurrentKXFont());
}

void QTextOptions::SetDefaultFont(const QString& name, double heightMm)
{
    const bool wasUpdating = updating;
    // The guard keeps the new default away from bound texts. The height is taken over only when
    // none is bound, since otherwise the field describes the selection.
    updating = true;
    SetFontByName(name);
    updating = wasUpdating;
    if (textShapes.isEmpty())
        height = float(heightMm);
    UpdateUI();
}

std::unique_ptr<TextShape> QTextOptions::CreateTextShape() const
{
    auto t = std::make_unique<TextShape>();
    bool rightToLeft = rtl;
    // With right-to-left support enabled, the input direction at this moment decides and the rtl
    // field is ignored.
    if (EnableRTL())
        rightToLeft = inputIsRightToLeft && inputIsRightToLeft();
    // A registered font carries what its layout needs (an SHX font its
    // glyphs); an unknown name stays a system family.
    KXFont f = font;
    // The picker's text is looked up only when the field holds no font; if that finds nothing
    // either, the text itself becomes the family name.
    if (f.IsNull())
        f = FontRegistry::FindFont(ui->fcFont->currentText());
    if (f.IsNull())
        f = KXFont(0, ui->fcFont->currentText());
    t->font = f;
    t->height = height;
    t->letterSpacing = letterSpacing;
    t->lineSpacing = lineSpacing;
    t->alignH = hAlign;
    t->alignV = vAlign;
    t->bold = bold;
    t->italic = italic;
    t->weld = weld;
    t->bendDistort = distort;
    t->rightToLeft = rightToLeft;
    t->forceCase = upperCase;
    t->variableOffset = variableOffset;
    // evalType isn't carried over: a new text starts in mode 0 whatever the combo box shows.
    t->variableMode = 0;
    return t;
}

void QTextOptions::RefreshShapes()
{
    // Follows a direct write to the texts: they are marked as resized before the redraw is
    // requested.
    for (TextShape* t : qAsConst(textShapes))
        UndoShapeMarks::MarkResized(t);
    SendLaserEvent(LaserEventId::Redraw);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void QTextOptions::Retranslate() { ui->retranslateUi(this); }

QSize QTextOptions::minimumSizeHint() const { return QSize(200, QFrame::minimumSizeHint().height()); }

// ---- changing an option --------------------------------------------------------------

void QTextOptions::ApplyFloat(int kind, float value)
{
    if (textShapes.isEmpty())
        return;
    if (undoable) {
        PushRecord(std::make_unique<UndoChangeTextProperty>(textShapes, value, kind));
        return;
    }
    // A kind other than the two named counts as line spacing, so a further float kind needs its
    // own branch.
    for (TextShape* t : qAsConst(textShapes)) {
        if (kind == UndoChangeTextProperty::Height)
            t->height = value;
        else if (kind == UndoChangeTextProperty::LetterSpacing)
            t->letterSpacing = value;
        else
            t->lineSpacing = value;
    }
    RefreshShapes();
}

void QTextOptions::ApplyInt(int kind, qint32 value)
{
    if (textShapes.isEmpty())
        return;
    if (undoable) {
        PushRecord(std::make_unique<UndoChangeTextProperty>(textShapes, value, kind));
        return;
    }
    for (TextShape* t : qAsConst(textShapes)) {
        switch (kind) {
        case UndoChangeTextProperty::AlignH: t->alignH = value; break;
        case UndoChangeTextProperty::AlignV: t->alignV = value; break;
        case UndoChangeTextProperty::Eval: t->variableMode = value; break;
        // VariableOffset lands here, as does any kind without a case.
        default: t->variableOffset = value; break;
        }
    }
    RefreshShapes();
}

void QTextOptions::ApplyFlag(int kind, bool value)
{
    if (textShapes.isEmpty())
        return;
    if (undoable) {
        PushRecord(std::make_unique<UndoChangeTextProperty>(textShapes, value, kind));
        return;
    }
    for (TextShape* t : qAsConst(textShapes)) {
        switch (kind) {
        case UndoChangeTextProperty::Bold: t->bold = value; break;
        case UndoChangeTextProperty::Italic: t->italic = value; break;
        case UndoChangeTextProperty::Weld: t->weld = value; break;
        case UndoChangeTextProperty::BendDistort: t->bendDistort = value; break;
        case UndoChangeTextProperty::ForceCase: t->forceCase = value; break;
        // RightToLeft has no case of its own and is handled here.
        default: t->rightToLeft = value; break;
        }
    }
    RefreshShapes();
}

void QTextOptions::ChangeSpacing(QDoubleSpinBox* box, float& field, int kind, double factor)
{
    if (updating)
        return;
    const float value = float(box->value() / factor);
    // An unchanged value goes on only while the box still has the focus
    // (the user pressed Enter on it).
    if (value == field && !box->hasFocus())
        return;
    // The field takes the value even with no text bound, for the next new one. With texts of 10
    // and 20 mm the box shows 10: pressing Enter finds the second one different and sends 10 to
    // both, while merely leaving the box has already returned above.
    field = value;
    bool allSame = true;
    for (const TextShape* t : qAsConst(textShapes)) {
        const float have = kind == UndoChangeTextProperty::Height          ? t->height
                           : kind == UndoChangeTextProperty::LetterSpacing ? t->letterSpacing
                                                                           : t->lineSpacing;
        allSame = allSame && have == value;
    }
    // Also true with no bound text, because the loop then has nothing to compare.
    if (allSame)
        return;
    ApplyFloat(kind, value);
}

void QTextOptions::on_sbHeight_editingFinished()
{
    ChangeSpacing(ui->sbHeight, height, UndoChangeTextProperty::Height, HeightFactor());
}

void QTextOptions::on_sbLetterSpacing_editingFinished()
{
    ChangeSpacing(ui->sbLetterSpacing, letterSpacing, UndoChangeTextProperty::LetterSpacing, 1.0);
}

void QTextOptions::on_sbLineSpacing_editingFinished()
{
    ChangeSpacing(ui->sbLineSpacing, lineSpacing, UndoChangeTextProperty::LineSpacing, 1.0);
}

// setupUi connects these slots by their on_object_signal names, so a renamed control or slot loses
// its connection. The guard stands before the field is written, because values put in by UpdateUI
// must not come back as edits.
#define KX_TEXT_OPTION_INT(slot, field, kind) \
    void QTextOptions::slot(int value) \
    { \
        if (updating) \
            return; \
        field = value; \
        ApplyInt(UndoChangeTextProperty::kind, value); \
    }
// These signals also fire when code changes the value, so they depend on the guard; clicked, used
// by the flag slots below, isn't emitted by setChecked.
KX_TEXT_OPTION_INT(on_cbHAlign_currentIndexChanged, hAlign, AlignH)
KX_TEXT_OPTION_INT(on_cbVAlign_currentIndexChanged, vAlign, AlignV)
KX_TEXT_OPTION_INT(on_cbEvalType_currentIndexChanged, evalType, Eval)
KX_TEXT_OPTION_INT(on_sbVariableOffset_valueChanged, variableOffset, VariableOffset)
#undef KX_TEXT_OPTION_INT

#define KX_TEXT_OPTION_FLAG(slot, field, kind) \
    void QTextOptions::slot(bool value) \
    { \
        if (updating) \
            return; \
        field = value; \
        ApplyFlag(UndoChangeTextProperty::kind, value); \
    }
KX_TEXT_OPTION_FLAG(on_cbBold_clicked, bold, Bold)
KX_TEXT_OPTION_FLAG(on_cbItalic_clicked, italic, Italic)
KX_TEXT_OPTION_FLAG(on_cbWeld_clicked, weld, Weld)
KX_TEXT_OPTION_FLAG(on_cbDistort_clicked, distort, BendDistort)
KX_TEXT_OPTION_FLAG(on_cbRTL_clicked, rtl, RightToLeft)
KX_TEXT_OPTION_FLAG(on_cbForceUpperCase_clicked, upperCase, ForceCase)
#undef KX_TEXT_OPTION_FLAG

// ---- fonts ---------------------------------------------------------------------------

void QTextOptions::ApplyFont(const QVector<TextShape*>& shapes, const KXFont& f, bool record)
{
    if (shapes.isEmpty())
        return;
    if (record) {
        PushRecord(std::make_unique<UndoChangeTextProperty>(shapes, f));
        return;
    }
    for (TextShape* t : shapes)
        t->font = f;
    RefreshShapes();
}

void QTextOptions::onCurrentFontChanged(const KXFont& chosen)
{
    if (updating || chosen.FamilyName.isEmpty())
        return;
    // The argument only tells that a family was chosen; the font itself is read back from the
    // picker.
    const KXFont f = WithKerning(ui->fcFont->CurrentKXFont());
    // Only texts with another font go into the undo record, so choosing the font they already have
    // records nothing.
    QVector<TextShape*> differing;
    for (TextShape* t : qAsConst(textShapes))
        if (!SameTextFont(t->font, f))
            differing.append(t);
    // Stored even when no text differs or none is bound, so that the next new text uses it.
    font = f;
    if (!differing.isEmpty()) {
        if (undoable)
            ApplyFont(differing, f, true);
        else
            ApplyFont(textShapes, f, false);
    }
    UpdateUI();
}

void QTextOptions::onFontHighlighted(const QString& text)
{
    if (updating || text.isEmpty())
        return;
    const KXFont f = WithKerning(ui->fcFont->HighlightedFont());
    if (f.IsNull())
        return;
    QVector<TextShape*> differing;
    for (TextShape* t : qAsConst(textShapes))
        if (!SameTextFont(t->font, f))
            differing.append(t);
    // With no bound text the list is empty too, so highlighting leaves the bar's own font alone.
    if (differing.isEmpty())
        return;
    font = f;
    // While the list is open this is a preview: no undo record.
    if (undoable && !popupOpen)
        ApplyFont(differing, f, true);
    else
        ApplyFont(textShapes, f, false);
}

void QTextOptions::on_fcFont_popupStateChanged(bool shown)
{
    if (shown && !popupOpen) {
        // The flag stays set for as long as the list is open. savedFonts follows the order of
        // textShapes, because closing pairs the two by index.
        AppState::LiveEditActive.store(true);
        savedFonts.clear();
        for (const TextShape* t : qAsConst(textShapes))
            savedFonts.append(t->font);
    } else if (!shown && popupOpen) {
        AppState::LiveEditActive.store(false);
        // The preview is undone by putting back the fonts from opening time. A final choice must
        // therefore reach onCurrentFontChanged after this, or it would be overwritten.
        const int n = std::min(savedFonts.size(), textShapes.size());
        for (int i = 0; i < n; ++i)
            textShapes[i]->font = savedFonts[i];
        // Unbound, the bar keeps its own font for the next new text.
        if (!savedFonts.isEmpty())
            font = savedFonts.first();
        RefreshShapes();
        SendLaserEvent(LaserEventId::FocusCanvas);
    }
    // Set last: a repeated signal with the same state does nothing, and code run by the closing
    // events still sees the list as open, so UpdateUI would leave the picker alone.
    popupOpen = shown;
}
