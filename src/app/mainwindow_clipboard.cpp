// Copy and paste: the internal clipboard of deep copies, and the system
// clipboard with the formats other programs offer.
#include "app/mainwindow.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <memory>

#include "bitmap/imagedecoder.h"
#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "document/textshape.h"
#include "editing/qtextoptions.h"
#include "editing/shapelistclipboard.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artbrowser.h"
#include "services/preferences.h"
#include "translators/translator.h"
#include "translators/translatorregistry.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "undo/undopasteshapes.h"
#include "ui_mainwindow.h"

namespace {
// The move of a paste at the cursor when the cursor is not over the canvas.
constexpr float kPasteOffset = 5.0f;
// The format in which Qt's item views hand over their items by default. Its presence alone does
// not prove an art browser item, so the paste also asks the dock for the data.
const char* const kArtBrowserFormat = "application/x-qabstractitemmodeldatalist";
const char* const kSvgFormat = "image/svg+xml";
const char* const kIllustratorFormat = "ADOBE AI3";
// Qt's own name for an image held as an object rather than as file bytes.
const char* const kImageFormat = "application/x-qt-image";
// Pictures another program puts on the clipboard, as their file bytes:
// decoded by the program's own picture decoder, with its checks, rather
// than by the clipboard's conversion to an image.
const char* const kClipboardPictureFormats[] = {"image/png", "image/jpeg", "image/bmp", "image/gif", "image/tiff",
                                                "image/webp"};

// No canvas or no tool counts as permission. Otherwise the tool must be idle and accept edit
// commands, so that a paste does not change the document in the middle of a drag.
bool ToolAllowsEdits(EditWindow* canvas)
{
    UITool* tool = canvas ? canvas->Tool() : nullptr;
    return !tool || (!tool->IsBusy() && tool->AllowsEditCommands());
}

// Text another program put on the clipboard that is an SVG document.
bool LooksLikeSvg(const QString& text)
{
    // The tag may come after an XML declaration, so only the opening bracket has to stand first;
    // callers trim the text for that. The namespace is matched literally, with double quotes: a
    // document that writes it in single quotes is pasted as plain text.
    return text.size() >= 11 && text.startsWith(QLatin1Char('<')) && text.contains(QLatin1String("<svg ")) &&
           text.contains(QLatin1String("xmlns=\"http://www.w3.org/2000/svg\""));
}

// The first shape's bounds start the union, so the default rectangle never widens it. An empty
// list returns that default, which is why both callers turn away empty lists before asking for the
// centre.
Rect2 UnionBounds(const QVector<Shape*>& shapes)
{
    Rect2 all;
    bool started = false;
    for (Shape* s : shapes) {
        const Rect2 b = s->GetBounds();
        if (!started)
            all = b;
        else
            all.IncludeRect(b);
        started = true;
    }
    return all;
}
} // namespace

// Copies to one of two places, chosen by the preference; missing preferences mean the system
// clipboard, as in Paste. Action states are refreshed after either kind of copy, since a paste may
// have become possible.
bool MainWindow::CopySelection()
{
    AppState* app = AppState::Current();
    const Preferences* prefs = app->preferences.get();
    if (prefs && !prefs->UseSystemClipboard) {
        internalClipboard.Clear();
        // Clones keep the clipboard independent of later edits to the originals. The release
        // passes ownership of each clone to the internal clipboard.
        for (Shape* s : selectionList.Shapes())
            internalClipboard.Add(s->Clone().release());
        UpdateActionStates();
        return true;
    }
    if (!app->document)
        return false;
    QString error;
    std::unique_ptr<QMimeData> data = ShapeListClipboard::Encode(*app->document, selectionList.Shapes(), &error);
    if (!data) {
        MessageBoxCritical(tr("Copy failed"), error);
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared only after the encoding succeeded, so a failed copy leaves the previous contents in
    // place.
    clipboard->clear();
    // QClipboard takes ownership of the data, hence the release.
    clipboard->setMimeData(data.release());
    UpdateActionStates();
    return true;
}

// Converts a screen position to canvas coordinates and then to drawing coordinates. When the
// canvas is hidden or the point lies outside it, the result is false and the target stays as it
// was. For a menu command the stored position is used, because by then the cursor is on the menu
// entry.
bool MainWindow::PasteTarget(bool atMenuPoint, Point2& target) const
{
    EditWindow* canvas = ui->ewEdit;
    const QPoint local = canvas->mapFromGlobal(atMenuPoint ? contextMenuPosition : QCursor::pos());
    if (!canvas->isVisible() || !canvas->rect().contains(local))
        return false;
    const QPointF world = canvas->WidgetToWorld(local.x(), local.y());
    target = Point2(float(world.x()), float(world.y()));
    return true;
}

bool MainWindow::Paste(bool atCursor, bool atMenuPoint)
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || !ToolAllowsEdits(ui->ewEdit))
        return false;
    const Preferences* prefs = app->preferences.get();
    const bool system = !prefs || prefs->UseSystemClipboard;
    // The text tool takes clipboard text as typed input.
    if (ui->ewEdit->ToolId() == 6 && ui->ewEdit->Tool()) {
        // Tried before the choice of clipboard, so typed input comes from the system clipboard
        // even when shapes use the internal one. Empty or refused text falls through to an
        // ordinary paste.
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty() && ui->ewEdit->Tool()->InputMethod(text)) {
            ui->ewEdit->update();
            return true;
        }
    }
    // A paste in place keeps the copied position. The small shift serves an internal paste at the
    // cursor when the cursor is off the canvas, so that the copies do not hide the originals.
    Point2 offset = atCursor ? Point2(kPasteOffset, 0.0f) : Point2(0.0f, 0.0f);
    Point2 target;
    const bool targetValid = PasteTarget(atMenuPoint, target);
    if (system)
        return PasteMimeData(QGuiApplication::clipboard()->mimeData(), target, targetValid, atCursor, offset);
    if (internalClipboard.IsEmpty())
        return false;
    // Moves the centre of the whole group to the target. With the centre at (30, 20) and the
    // cursor at (100, 50), every shape shifts by (70, 30) and their arrangement is kept.
    if (atCursor && targetValid) {
        const Point2 c = UnionBounds(internalClipboard.Shapes()).Center();
        offset = Point2(target.x - c.x, target.y - c.y);
    }
    app->undoList->Push(std::make_unique<UndoPasteShapes>(internalClipboard.Shapes(), offset));
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
    return true;
}

// Shared by art browser items and copied shapes, which arrive in the same encoding. The bytes are
// wrapped as clipboard data again so that one decoder reads both.
bool MainWindow::PasteShapeList(const QByteArray& bytes, bool atCursor, bool targetValid, Point2& offset,
                                const Point2& target)
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList)
        return false;
    QMimeData wrapped;
    wrapped.setData(QLatin1String(ShapeListClipboard::MimeType()), bytes);
    QString error;
    // Read into a document of its own, flipped there where the copying
    // device mirrored differently: the flip is part of the paste.
    Document scratch;
    QStringList warnings;
    if (!ShapeListClipboard::ReadInto(&wrapped, scratch, &error, &warnings)) {
        MessageBoxCritical(tr("Paste failed"), error);
        return false;
    }
    // Pasted in part (the data cut short): said as opening such a project
    // says it, so that the part is not taken for the whole.
    if (!warnings.isEmpty())
        MessageBoxWarning(tr("Paste warnings:"), warnings.join(QLatin1Char('\n')).trimmed(), false, false, this);
    scratch.AdjustForMirrorSettings();
    QVector<Shape*> shapes;
    for (Shape* s = scratch.GetFirstShape(); s; s = s->Next())
        shapes.append(s);
    if (shapes.isEmpty())
        return false;
    // Without a usable target the centre of the view is taken, not the small shift of an internal
    // paste, since the shapes may come from a drawing of another size. A paste in place keeps the
    // offset passed in.
    if (atCursor) {
        const Point2 t = targetValid ? target : ViewCentre();
        const Point2 c = UnionBounds(shapes).Center();
        offset = Point2(t.x - c.x, t.y - c.y);
    }
    // The scratch document and its shapes end with this method, so the undo step has to work with
    // copies of them.
    app->undoList->Push(std::make_unique<UndoPasteShapes>(shapes, offset));
    app->document->RegisterAllPathData();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
    return true;
}

// Halves the widget's size in whole pixels, then converts to drawing coordinates, so the result
// follows zoom and scrolling.
Point2 MainWindow::ViewCentre() const
{
    const QPointF c = ui->ewEdit->WidgetToWorld(ui->ewEdit->width() / 2, ui->ewEdit->height() / 2);
    return Point2(float(c.x()), float(c.y()));
}

// Last step for imported drawings and bitmaps. The caller must have checked that a document and an
// undo list exist; both are used here without a test.
bool MainWindow::PlacePastedShape(std::unique_ptr<Shape> shape, const QString& name, bool atCursor,
                                  bool targetValid, const Point2& target, Point2& offset)
{
    AppState* app = AppState::Current();
    if (atCursor) {
        const Point2 t = targetValid ? target : ViewCentre();
        const Point2 c = shape->GetBounds().Center();
        offset = Point2(t.x - c.x, t.y - c.y);
    }
    // Moved while this method still owns the shape; after the next line the pointer is empty.
    shape->Translate(offset);
    app->undoList->Push(std::make_unique<UndoImportShape>(std::move(shape), name, nullptr));
    app->document->RegisterAllPathData();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
    return true;
}

// A program often offers the same contents in several formats, so the order of the tests decides
// what is pasted: from editable shapes through vector drawings and pictures to files and plain
// text. Moving text up would paste an SVG as its source.
bool MainWindow::PasteMimeData(const QMimeData* data, const Point2& target, bool targetValid, bool atCursor,
                               Point2& offset)
{
    AppState* app = AppState::Current();
    if (!data || !app->document || !app->undoList)
        return false;
    // 1. An item of the art browser.
    if (data->hasFormat(QLatin1String(kArtBrowserFormat)) && artBrowserDock) {
        // If the dock finds no graphic in the data, the formats below still get their turn.
        QByteArray bytes;
        if (artBrowserDock->GetDroppedGraphicData(data, bytes))
            return PasteShapeList(bytes, atCursor, targetValid, offset, target);
    }
    // 2. Shapes of this program.
    if (ShapeListClipboard::HasShapes(data))
        return PasteShapeList(data->data(QLatin1String(ShapeListClipboard::MimeType())), atCursor, targetValid,
                              offset, target);
    // 3. SVG, offered as such or as text.
    QByteArray svg;
    // Ordinary text leaves the SVG bytes empty and is picked up again at the very end.
    if (data->hasFormat(QLatin1String(kSvgFormat))) {
        svg = data->data(QLatin1String(kSvgFormat));
    } else if (data->hasText()) {
        const QString trimmed = data->text().trimmed();
        if (LooksLikeSvg(trimmed))
            svg = trimmed.toUtf8();
    }
    // Two results come back: whether a translator for the extension exists, and whether the paste
    // worked. Once a translator was found its answer is final, even a failed import; only a
    // missing translator lets the search go on.
    auto importWith = [&](const char* ext, const QByteArray& bytes, const QString& name, bool& handled) {
        std::unique_ptr<Translator> translator(FindTranslatorByExtension(QLatin1String(ext), 1));
        handled = translator != nullptr;
        if (!translator)
            return false;
        // A translator that reads nothing says why itself, naming its
        // format; a second box would repeat it.
        std::unique_ptr<Shape> shape(translator->Import(bytes.constData(), bytes.size()));
        if (!shape)
            return false;
        return PlacePastedShape(std::move(shape), name, atCursor, targetValid, target, offset);
    };
    bool handled = false;
    if (!svg.isEmpty()) {
        const bool ok = importWith("svg", svg, tr("Paste SVG"), handled);
        if (handled)
            return ok;
    } else if (data->hasFormat(QLatin1String(kIllustratorFormat))) {
        const bool ok = importWith("ai", data->data(QLatin1String(kIllustratorFormat)), tr("Paste AI"), handled);
        if (handled)
            return ok;
    }
    QByteArray pictureBytes;
    // The first format present wins, in the order of the table: a clipboard with both PNG and JPEG
    // is read as PNG.
    for (const char* format : kClipboardPictureFormats) {
        if (data->hasFormat(QLatin1String(format))) {
            pictureBytes = data->data(QLatin1String(format));
            break;
        }
    }
    // File bytes take precedence over a ready image, which is used only when there are none. A
    // failed decoding is reported and not tried again with the other form.
    if (!handled && (!pictureBytes.isEmpty() || data->hasFormat(QLatin1String(kImageFormat)))) {
        QImage image;
        QString why;
        if (pictureBytes.isEmpty())
            image = qvariant_cast<QImage>(data->imageData());
        else
            ImageDecoder::Decode(pictureBytes, image, why);
        auto bitmap = std::make_unique<BitmapShape>();
        bitmap->layer = GetCurrentCutSetting(true);
        // The reason is filled in by the decoder alone, so a failure elsewhere shows the message
        // without one.
        if (image.isNull() || !bitmap->SetImage(image, false, true, false)) {
            MessageBoxCritical(tr("Paste failed"),
                               why.isEmpty() ? tr("The image on the clipboard could not be read.")
                                             : tr("The image on the clipboard could not be read: %1").arg(why));
            return false;
        }
        return PlacePastedShape(std::move(bitmap), tr("Paste Bitmap"), atCursor, targetValid, target, offset);
    }
    // Comes after the pictures, so a clipboard that offers both a file and its image pastes the
    // image.
    if (data->hasUrls())
        return OpenDroppedFiles(data, targetValid ? target : ViewCentre());
    if (data->hasText() && !data->text().isEmpty() && textOptionsBar) {
        std::unique_ptr<TextShape> text = textOptionsBar->CreateTextShape();
        // A false result means the text was too long. The user is told, and the part that fitted
        // is still pasted.
        if (!text->SetText(data->text()))
            MessageBoxWarning(tr("Paste Text"),
                              tr("The text on the clipboard has %1 characters; a text holds at most %2, and the "
                                 "rest was not pasted.")
                                  .arg(data->text().size())
                                  .arg(TextShape::MaxLength));
        text->layer = GetCurrentCutSetting(false);
        Matrix2x3 m;
        const Point2 at = targetValid ? target : ViewCentre();
        // Puts the text's own origin at the point, where other pastes centre their bounds on it.
        // The offset and the cursor flag play no part here.
        m.SetTranslation(at);
        text->SetTransform(m);
        app->undoList->Push(std::make_unique<UndoImportShape>(std::move(text), tr("Paste Text"), nullptr));
        app->document->RegisterAllPathData();
        UpdateUndoRedoTexts();
        SendLaserEvent(LaserEventId::ShapesModified);
        ui->ewEdit->update();
        return true;
    }
    return false;
}
