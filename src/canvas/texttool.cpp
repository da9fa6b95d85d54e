/*
 * Edits text directly on the canvas, from the click that opens it to the undo records that keep
 * it. A press closes the running edit and the release opens the next one, on a text under the
 * pointer or on a new one placed in the document without a record. Keys and input-method strings
 * change a copy of the string at the caret, and ApplyString hands it back. EndEditing then turns a
 * new text into an import record or removes an empty one. The document can drop the edited text at
 * other times, so the pointer is checked against it before use, and inOwnUndo marks changes the
 * tool makes itself.
 */
#include "canvas/texttool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "editing/qtextoptions.h"
#include "undo/undochangeselection.h"
#include "undo/undochangetextstring.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

// Half-length of the bars across the caret's ends, as a share of the text height.
constexpr float CrossBarShare = 0.08f;

// Null when there is no application state or no open document; callers test for it.
Document* TextDocument()
{
    AppState* app = AppState::Current();
    return app ? app->document.get() : nullptr;
}

// Grown by "ClickSelTolerance" millimetres (the preference's value read as
// millimetres, as the hover and the fallback search of a click do).
bool NearTextBounds(Shape* s, const Point2& p, float tolerance)
{
    Rect2 b = s->GetBounds();
    b.Inflate(tolerance);
    return b.ContainsPoint(p);
}

// First text in document order whose grown bounds hold the point, leaving out hidden layers. Where
// two texts overlap, the earlier one is returned.
Shape* TextAround(const Point2& p, float tolerance)
{
    Document* doc = TextDocument();
    if (!doc)
        return nullptr;
    for (Shape* s = doc->GetFirstShape(); s; s = s->Next())
        if (s->GetType() == ShapeType::Text && !s->IsLayerHidden() && NearTextBounds(s, p, tolerance))
            return s;
    return nullptr;
}

}  // namespace

TextTool::TextTool(EditWindow* canvasWindow) : UIToolWithGuides(canvasWindow) {}

// Replacing the tool in the middle of an edit therefore commits the text. The canvas must still be
// alive here, as EndEditing reports to it.
TextTool::~TextTool() { EndEditing(); }

// Looks the pointer up in the document without dereferencing it, since the shape may already be
// deleted. Call it before touching the text on each input.
bool TextTool::TextStillThere()
{
    if (!text)
        return false;
    Document* doc = TextDocument();
    if (doc && doc->ContainsShape(text))
        return true;
    LetGo();
    return false;
}

// Drops the edit without reading or writing the shape itself, then resets the flags and the
// options bar. EndEditing is the way out that records.
void TextTool::LetGo()
{
    // A record that took the text out owns it now: nothing to record.
    text = nullptr;
    existing = false;
    AppState::LiveEditActive.store(false);
    SetEditingFlag(false);
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        if (QTextOptions* bar = host->TextOptionsBar())
            bar->SetShape(nullptr, false);
    SendLaserEvent(LaserEventId::Redraw);
}

void TextTool::SetEditingFlag(bool on)
{
    if (canvas)
        canvas->SetTextEditing(on);
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->SetTextEditingActive(on);
}

// Skipped during the tool's own pushes, when a document change is expected and must not be taken
// for the text being removed from outside.
void TextTool::Refresh()
{
    if (!inOwnUndo && text)
        TextStillThere();
}

void TextTool::MousePress(const Point2&)
{
    // The old edit is finished on the press, before the release searches for a text, so an emptied
    // or new text is already settled by then.
    EndEditing();
    pressPending = true;
}

void TextTool::MouseMove(const Point2& at)
{
    Point2 p = at;
    if (InputModifiers::Alt())
        UpdateGuides(true, false, hoverSnap, p);
    // Between press and release the cursor stays as it is.
    if (pressPending)
        return;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    if (TextAround(p, prefs.clickTolerance))
        SetToolCursor(ToolCursor::IBeam);
    else
        SetArrowCursor();
}

// Opens the edit: finds a text or creates one, places the caret, and raises the editing flags
// last, so the early returns leave them down.
void TextTool::MouseRelease(const Point2& at)
{
    pressPending = false;
    Point2 p = at;
    clickPoint = p;
    AppState* app = AppState::Current();
    Document* doc = TextDocument();
    if (!app || !doc)
        return;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    QTextOptions* bar = host ? host->TextOptionsBar() : nullptr;

    Shape* found = nullptr;
    QVector<Shape*> hits;
    // The first search scales the tolerance by Px(), the fallback takes it as millimetres. A
    // tolerance of 5 at 0.1 mm per pixel reaches 0.5 mm here and 5 mm around the bounds there.
    doc->GetShapesAtPoint(p, prefs.clickTolerance * SelectionToolShared::Px(), hits, false, false);
    for (Shape* s : hits)
        if (s->GetType() == ShapeType::Text) {
            found = s;
            break;
        }
    if (!found)
        found = TextAround(p, prefs.clickTolerance);

    if (!found) {
        if (InputModifiers::Alt())
            UpdateGuides(true, false, hoverSnap, p);
        clickPoint = p;
        std::unique_ptr<TextShape> made;
        if (bar) {
            made = bar->CreateTextShape();
        } else {
            // Without an options bar, font and height come from the preferences, and if those are
            // missing too the TextShape keeps its own defaults.
            made = std::make_unique<TextShape>();
            if (Preferences* prefsRecord = app->preferences.get()) {
                made->font = KXFont(0, prefsRecord->DefaultFontName);
                made->height = prefsRecord->DefaultFontHeight;
            }
        }
        made->SetText(QString());
        made->layer = GetCurrentCutSetting(false);
        made->Translate(p);
        // The raw pointer is taken before the move below hands the shape to the document, which
        // owns it while it is being edited.
        text = made.get();
        existing = false;
        doc->AddShape(std::move(made), true);
        caret = 0;
        SendLaserEvent(LaserEventId::DocumentModified);
        if (bar)
            bar->SetShape(text, false);
    } else {
        auto* t = static_cast<TextShape*>(found);
        // A locked text, or one whose font is missing, is not opened. The editing flags were
        // lowered on the press and stay so.
        if (t->locked || t->fontMissing) {
            text = nullptr;
            existing = false;
            return;
        }
        text = t;
        existing = true;
        // A negative hit-test result becomes position 0.
        caret = std::max(0, t->HitTestCharIndex(p));
        if (bar)
            bar->SetShape(text, true);
    }
    SetEditingFlag(true);
    AppState::LiveEditActive.store(true);
    guideActive = false;
    SendLaserEvent(LaserEventId::Redraw);
}

// The single way a changed string reaches the text. An existing text gets one undo record per
// call, so each typed character is a step of its own; a new one is set directly, as EndEditing
// records it whole. The text must be non-null.
void TextTool::ApplyString(const QString& s)
{
    if (existing) {
        AppState* app = AppState::Current();
        if (app && app->undoList) {
            // The push can lead back into Refresh or FinishOrCancel; with the flag up neither ends
            // the edit halfway through.
            inOwnUndo = true;
            app->undoList->Push(std::make_unique<UndoChangeTextString>(text, s));
            inOwnUndo = false;
        }
    } else {
        text->SetText(s);
        text->MarkChanged();
    }
    text->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::Redraw);
}

// Inserts at the caret and moves it behind the insertion. Returns false just when no text is being
// edited, so a string that was cut short or dropped for lack of room still counts as handled.
bool TextTool::InputMethod(const QString& s)
{
    if (!TextStillThere())
        return false;
    QString now = text->text;
    // An undo may have shortened the string since the last key, leaving the caret beyond its end.
    caret = std::clamp(caret, 0, int(now.size()));
    // A paste of a whole book is cut at the length a text may have, said.
    QString added = s;
    // With 3 characters of room left, a paste of 10 keeps its first 3; with none left, the message
    // appears and the text stays as it is.
    const int room = std::max(0, TextShape::MaxLength - int(now.size()));
    if (added.size() > room) {
        added.truncate(room);
        if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
            host->SetHighlitMessage(QCoreApplication::translate("TextTool", "A text holds at most %1 characters; "
                                                                            "the rest was not inserted")
                                        .arg(TextShape::MaxLength),
                                    true);
        if (added.isEmpty())
            return true;
    }
    now.insert(caret, added);
    caret += added.size();
    ApplyString(now);
    return true;
}

// Printable input and paste go through InputMethod, the other keys are handled here on a copy of
// the string. The result tells whether the key was used up.
bool TextTool::KeyPress(QKeyEvent* event)
{
    if (!TextStillThere())
        return false;
    const int key = event->key();
    const QString typed = event->text();
    // The keypad flag is masked out, but other modifiers must match exactly, so Ctrl+Shift+V is no
    // paste. Paste needs its own test because Ctrl+V does not deliver a printable character.
    const bool paste = key == Qt::Key_V && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (paste || (!typed.isEmpty() && typed.at(0).isPrint())) {
        const QString s = paste ? QApplication::clipboard()->text() : typed;
        if (!s.isEmpty())
            InputMethod(s);
        SendLaserEvent(LaserEventId::Redraw);
        return true;
    }
    QString now = text->text;
    const int length = now.size();
    caret = std::clamp(caret, 0, length);
    bool changed = false;
    switch (key) {
    case Qt::Key_Backspace:
        if (caret > 0) {
            // The caret steps back first, so it already points at the character to remove: in
            // "abc" with the caret at 2 it goes to 1 and "ac" remains.
            --caret;
            now.remove(caret, 1);
            changed = true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        now.insert(caret, QChar(10));
        ++caret;
        changed = true;
        break;
    case Qt::Key_Delete:
        if (caret < length) {
            now.remove(caret, 1);
            changed = true;
        }
        break;
    case Qt::Key_Home:
        caret = 0;
        break;
    case Qt::Key_End:
        caret = length;
        break;
    case Qt::Key_Left:
        // The caret counts positions in the string. In right-to-left text the next position lies
        // to the left, hence the swapped directions here and for Key_Right.
        caret = text->rightToLeft ? std::min(caret + 1, length) : std::max(caret - 1, 0);
        break;
    case Qt::Key_Right:
        caret = text->rightToLeft ? std::max(caret - 1, 0) : std::min(caret + 1, length);
        break;
    case Qt::Key_Up:
        caret = text->GetCaretIndexOnLine(caret, -1);
        break;
    case Qt::Key_Down:
        caret = text->GetCaretIndexOnLine(caret, 1);
        break;
    // Swallowed: handled without inserting anything.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        break;
    default:
        // Unknown keys are reported as unused, and the text is not touched.
        return false;
    }
    if (changed) {
        ApplyString(now);
        text->NotifyParents();
    }
    SendLaserEvent(LaserEventId::Redraw);
    return true;
}

// Closes the edit in one of four ways: the text has left the document, is blank, is new, or
// existed before. The last needs no record here, as ApplyString has made one for each change.
void TextTool::EndEditing()
{
    AppState::LiveEditActive.store(false);
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    SetEditingFlag(false);
    if (!text)
        return;
    AppState* app = AppState::Current();
    Document* doc = TextDocument();
    QTextOptions* bar = host ? host->TextOptionsBar() : nullptr;
    TextShape* edited = text;
    const bool wasExisting = existing;
    // The members are cleared before the document is changed, so a Refresh or paint caused by the
    // steps below finds no text to act on.
    text = nullptr;
    existing = false;
    // Gone from the document behind the tool: a record owns it now.
    if (!doc || !app || !doc->ContainsShape(edited)) {
        if (bar)
            bar->SetShape(nullptr, false);
        return;
    }
    UndoList* undo = app->undoList.get();
    // Blanks and line breaks alone count as empty.
    if (edited->text.trimmed().isEmpty()) {
        if (bar)
            bar->SetShape(nullptr, false);
        if (wasExisting) {
            if (undo) {
                inOwnUndo = true;
                undo->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{edited}, false));
                inOwnUndo = false;
            }
        } else {
            (void)doc->RemoveShape(edited, true);  // a new empty text leaves no trace
        }
        return;
    }
    edited->MarkChanged();
    edited->NotifyParents();
    if (!wasExisting) {
        // The provisional text is taken out so that its ownership can pass to the import record.
        // Left in place, it would be in the document with no step to undo it.
        std::unique_ptr<Shape> owned = doc->RemoveShape(edited, true);
        if (undo && owned) {
            inOwnUndo = true;
            // Import and selection form one group, so a single undo takes back both.
            undo->BeginGroup();
            auto import = std::make_unique<UndoImportShape>(std::move(owned), QStringLiteral("Create Text"), nullptr);
            // Read before the move, after which import is null; the group takes this name.
            const QString name = import->GetName();
            undo->Push(std::move(import));
            undo->Push(std::make_unique<UndoChangeSelection>(static_cast<Shape*>(edited)));
            undo->SetGroupName(name);
            undo->EndGroup();
            inOwnUndo = false;
        } else if (owned) {
            // Without an undo list the text goes back into the document, or it would be deleted
            // along with owned.
            doc->AddShape(std::move(owned), true);
        }
        if (app->preferences)
            app->preferences->AddRecentFont(edited->font);
    }
    if (bar)
        bar->SetShape(edited, false);
}

// True means there was an edit to finish. A call arriving during the tool's own push also answers
// true but leaves the edit running.
bool TextTool::FinishOrCancel()
{
    if (inOwnUndo)
        return true;
    if (!text)
        return false;
    QElapsedTimer timer;
    timer.start();
    EndEditing();
    // Nanoseconds divided by 1000, so the logged times are microseconds.
    const qint64 ended = timer.nsecsElapsed() / 1000;
    text = nullptr;
    SendLaserEvent(LaserEventId::Redraw);
    if (AppState::DebugLogging.load())
        qDebug().noquote() << QStringLiteral("RCS:%1 UTI:%2 UV:%3")
                                  .arg(ended)
                                  .arg(timer.nsecsElapsed() / 1000)
                                  .arg(timer.nsecsElapsed() / 1000 - ended);
    return true;
}

// Maps the ends of the caret from text space to the page. It does not check the text, so callers
// do that first.
void TextTool::CaretPage(Point2& bottom, Point2& top)
{
    Point2 b, t;
    text->GetCaretSegment(caret, b, t);
    const Matrix2x3 m = text->GetWorldMatrix();
    bottom = m.Map(b);
    top = m.Map(t);
}

QRect TextTool::CaretRect()
{
    if (!text || !canvas || !TextDocument() || !TextDocument()->ContainsShape(text))
        return QRect();
    Point2 b, t;
    CaretPage(b, t);
    const QPointF pb = canvas->WorldToWidget(QPointF(b.x, b.y));
    const QPointF pt = canvas->WorldToWidget(QPointF(t.x, t.y));
    // An upright caret has no width, and the extra pixel keeps the rectangle from being empty:
    // from (20,10) to (20,30) it comes out 1 wide and 21 high.
    return QRectF(pb, pt).normalized().toAlignedRect().adjusted(0, 0, 1, 1);
}

void TextTool::Paint(QPainter& painter)
{
    PaintGuides(painter);
    if (!text || !canvas || !TextDocument() || !TextDocument()->ContainsShape(text))
        return;
    Point2 b, t;
    CaretPage(b, t);
    Point2 v = t - b;
    // A quarter turn of the caret's direction, scaled to the bar's half-length. A caret from (0,0)
    // to (0,10) on a text of height 10 and fit factor 1 gives (-0.8,0), so each bar is 1.6 long
    // and follows a rotated text.
    v = Point2(-v.y, v.x).Normalized() * (CrossBarShare * text->height * text->GetFitFactor());
    auto w = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(p.x, p.y)); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 0, 255), 0));
    painter.drawLine(w(b), w(t));
    painter.drawLine(w(b - v), w(b + v));
    painter.drawLine(w(t - v), w(t + v));
    painter.restore();
}
