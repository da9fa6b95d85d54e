// Import and export: bringing files into the design (the Import action and
// the one import road that drops, the command port and opening a file that
// is not a project go through), exporting vectors and single bitmaps, and
// saving bitmaps.
#include "app/mainwindow.h"

#include <QDir>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <exception>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "canvas/editwindow.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/keptbounds.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/threadedbounds.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "foundation/regularfile.h"
#include "foundation/widgets/messagebox.h"
#include "planning/rasterscanner.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "translators/importfilebytes.h"
#include "translators/translator.h"
#include "translators/translatorregistry.h"
#include "undo/undochangeselection.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "undo/undoungroupshapes.h"
#include "ui_mainwindow.h"

namespace {

// Moves the shape so that the centre of its bounds lies on the point,
// unless Shift is held at this moment: then it keeps the file's coordinates.
void CenterShapeOnPoint(Shape* shape, const Point2& point)
{
    // Shift is read when the shape is placed, not when the import was started, so pressing it
    // while a long file is being read still counts.
    if (!shape || (InputModifiers::Query() & Qt::ShiftModifier))
        return;
    // The paths' curves are most of the work: their bounds are had on
    // several threads, the same floats, and the tree only joins them.
    ThreadedBounds::Prepare(shape);
    const Rect2 b = shape->GetBounds();
    // The shift runs from the centre of the bounds to the point. With b.x = 10, b.w = 20 and
    // point.x = 100, the centre is 20 and the shift is 80.
    const Point2 shift(point.x - (b.x + b.w / 2.0f), point.y - (b.y + b.h / 2.0f));
    // Known now for every part: moved with them rather than computed again.
    KeptBounds kept;
    // The order matters: the bounds are taken before the move and restored after it with the same
    // shift, or they would no longer match the shape.
    kept.Take(shape);
    shape->Translate(shift);
    kept.Restore(shift);
}

QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Reading a drawing makes many short-lived blocks (the file's bytes, the
// pieces a join pass puts together); once they are freed the allocator
// keeps their pages, scattered among the shapes that stay, so the program
// would go on holding the import's peak. They go back to the system here.
void ReturnFreedImportMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

// Lets the user choose several files and imports each with its own undo group. ImportFile's result
// is not looked at, so one file that fails does not stop the rest.
void MainWindow::on_actionImport_triggered()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    int selected = 0;
    const QStringList paths =
        ShowFileDialogWithFilterIndex(this, tr("Import a file"), BuildImportFileFilters(), selected,
                                      DialogStartFolder(prefs ? prefs->LastImportPath : QString()), FileDialogOpenMany);
    // Cancelling leaves before LastImportPath is touched, so the remembered folder stays.
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    if (prefs)
        prefs->LastImportPath = FolderOf(paths.first());
    // Read once before the loop, so every file of one choice is given the same point.
    const QPointF centre = ui->ewEdit->ViewCentre();
    for (const QString& path : paths)
        ImportFile(path, Point2(float(centre.x()), float(centre.y())), true, false);
}

// True means the file was dealt with, not that shapes were added: choosing Open or Cancel in the
// project question also returns true. False means there was no document, the file was refused, or
// nothing could be read from it. An importHandler, when set, decides the result itself.
bool MainWindow::ImportFile(const QString& path, const Point2& position, bool withUndo, bool quiet)
{
    // When set, the handler replaces the whole import, checks and questions included; withUndo and
    // quiet are not passed on to it.
    if (importHandler)
        return importHandler(path, position);
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    if (!doc)
        return false;
    const QFileInfo info(path);
    // Only the last extension is cut off: "plate.v2.svg" gives the base name "plate.v2" and the
    // extension "svg". The base name becomes part of the undo step's name.
    const QString baseName = info.completeBaseName();
    const QString ext = info.suffix().toLower();

    // Refused at once, before any question: a FIFO or a device would block
    // the window, a huge file would exhaust memory.
    QString reason;
    if (!ImportFileBytes::Check(path, reason)) {
        MessageBoxCritical(tr("Open failed"),
                           tr("There was an error opening %1").arg(QDir::toNativeSeparators(path)) + QStringLiteral("\n")
                               + reason,
                           false, false, this);
        return false;
    }

    // Asked only when the document has no shapes and the caller allows questions. Otherwise a
    // project file goes straight on to the shape import.
    if ((ext == QLatin1String("kstx") || ext == QLatin1String("kstx2")) && doc->CountShapes() == 0 && !quiet) {
        const QString product = ProductInfo::Name();
        const int choice = MessageBoxWarningChoice(
            tr("Import %1 Project?").arg(product),
            tr("You are about to import the vectors from another %1 project into your\nempty project. This will lose the "
               "cut settings and import ONLY the shapes.\nDid you mean to 'Open' the project file instead?")
                .arg(product),
            tr("&Open"), tr("&Import"), tr("&Cancel"), 0, this);
        // The choices count the buttons in order: 0 opens the project, 2 cancels, and 1 falls
        // through to the import below.
        if (choice == 0) {
            LoadProject(path, true, true, false);
            return true;
        }
        if (choice == 2)
            return true;
    }

    // Every way in places the drawing at the point it names; for the
    // command port that is the centre of the work area.
    std::unique_ptr<Shape> shape = ReadImportFile(path, position, true);
    if (!shape)
        return false;
    // Fetched again rather than reused, because reading may have shown message boxes, and events
    // can run while those are open.
    doc = app->document.get();
    Preferences* prefs = app->preferences.get();
    const bool select = prefs && prefs->SelectImportedShapes;
    const bool keepGroups = prefs && prefs->GroupImportedShapes;
    // The plain pointer is kept because the owning one is moved away below, and the later steps
    // still have to name the shape.
    Shape* added = shape.get();
    const bool isGroup = added->GetType() == ShapeType::Group;

    // With undo, the import, the ungrouping and the selection become one group, so a single undo
    // takes the whole import back. The import is pushed first because the steps after it work on a
    // shape that is already in the document.
    if (withUndo && app->undoList) {
        UndoList* undo = app->undoList.get();
        const QString name = QStringLiteral("Import ") + baseName;
        undo->BeginGroup();
        undo->Push(std::make_unique<UndoImportShape>(std::move(shape), name, nullptr));
        if (isGroup && !keepGroups) {
            // Dissolved first and its parts selected in one step: selecting
            // the group and then its parts told the window twice, and each
            // telling walks the whole selection (seconds for 50,000 shapes).
            auto ungroup = std::make_unique<UndoUngroupShapes>(QVector<Shape*>{added}, false);
            // Asked for before the push, since the move leaves this pointer empty.
            const QVector<Shape*> parts = ungroup->SelectableParts();
            undo->Push(std::move(ungroup));
            if (select)
                undo->Push(std::make_unique<UndoChangeSelection>(parts));
        } else if (select) {
            // A single shape, or a group that the preferences keep, is selected as a whole.
            undo->Push(std::make_unique<UndoChangeSelection>(added));
        }
        undo->SetGroupName(name);
        undo->EndGroup();
    } else {
        // Also taken when undo was wanted but there is no undo list. The selection and grouping
        // preferences are not consulted in this branch: a group that arrives here is always
        // dissolved.
        doc->AddShape(std::move(shape), true);
        if (isGroup) {
            // Dissolved with no undo step, and nothing stays selected.
            UndoUngroupShapes ungroup(QVector<Shape*>{added}, false);
        }
        UndoChangeSelection clear{QVector<Shape*>()};
    }
    // Done after both branches, when the shapes are in the document and any group has been
    // dissolved.
    doc->RegisterAllPathData();
    ReturnFreedImportMemory();
    return true;
}

// Reads one file into a shape that the caller owns; it is not yet in the document or the undo
// list. Picture files load directly as a bitmap, all others go through the translator for their
// extension. Null means there is nothing to add. placeAtPoint applies only to the translator road.
std::unique_ptr<Shape> MainWindow::ReadImportFile(const QString& path, const Point2& position, bool placeAtPoint)
{
    AppState* app = AppState::Current();
    const QString nativePath = QDir::toNativeSeparators(path);
    if (IsImageFile(path)) {
        auto bitmap = std::make_unique<BitmapShape>();
        const LayerEntry* entry = GetCurrentLayerEntry();
        // Without a current layer entry the bitmap goes to the cut setting for index 0.
        bitmap->layer = GetCutSetting(entry ? entry->index : 0, true);
        if (!bitmap->LoadFromFile(path))
            return nullptr;
        // Bitmaps are centred even for the command port.
        CenterShapeOnPoint(bitmap.get(), position);
        return bitmap;
    }

    const QString ext = QFileInfo(path).suffix();
    // The second argument is 1 here and 0 in the export, so the same extension is looked up for
    // reading here and for writing there.
    std::unique_ptr<Translator> translator(FindTranslatorByExtension(ext, 1));
    if (!translator) {
        MessageBoxCritical(tr("Open failed"),
                           tr("%1 doesn't recognize the extension %2\nin filename: %3")
                               .arg(ProductInfo::Name(), ext, nativePath),
                           false, false, this);
        return nullptr;
    }
    // ImportBytes receives only the bytes, so the path has to be given beforehand.
    translator->SetSourcePath(path);

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Shape> result;
    // Covers reading the bytes as well as translating them, so running out of memory in either
    // ends in the message below instead of leaving this function.
    try {
        QByteArray bytes;
        QString reason;
        if (!ImportFileBytes::Read(path, bytes, reason)) {
            MessageBoxCritical(tr("Open failed"), tr("There was an error opening %1").arg(nativePath)
                                   + QStringLiteral("\n") + reason,
                               false, false, this);
            return nullptr;
        }
        // Noted before the bytes are moved into the translator; afterwards the array no longer
        // tells whether the file was empty.
        const bool emptyFile = bytes.isEmpty();
        result.reset(translator->ImportBytes(std::move(bytes)));
        // The time covers reading and translating, not the centring that follows.
        const qint64 ms = timer.elapsed();
        if (result) {
            qDebug().noquote() << QStringLiteral("Import: ") + QString::number(ms) + QStringLiteral(" msecs");
            OnProtocolMessage(tr("File imported in %1 milliseconds").arg(ms), 0);
        } else {
            OnProtocolMessage(tr("Nothing imported from %1").arg(nativePath), 0);
            // A reader that said nothing itself leaves the user to learn why
            // here, not only in the console.
            if (!translator->ToldUser()) {
                // The most specific reason wins: an empty file first, then the translator's own
                // reason, and the general text only when that is blank.
                QString why = emptyFile ? tr("The file is empty.") : translator->NothingReason();
                if (why.isEmpty())
                    why = tr("No shapes were found in it: the file is empty, or it does not hold the kind of "
                             "drawing its name (.%1) says.")
                              .arg(ext);
                MessageBoxWarning(tr("Nothing imported"), tr("Nothing was imported from %1\n%2").arg(nativePath, why),
                                  false, false, this);
            }
        }
    } catch (...) {
        // A translator that ran out of memory or threw: the program goes on
        // with what it had, and nothing of this file is taken.
        result.reset();
        MessageBoxCritical(tr("Import Crash"),
                           tr("The import failed spectacularly.\nThe crash has been averted, but we recommend that you "
                              "save and restart %1.")
                               .arg(ProductInfo::Name()),
                           false, false, this);
        return nullptr;
    }
    // Freed as soon as it is done with, so what it still holds does not sit in memory during the
    // bounds work.
    translator.reset();
    if (!result)
        return nullptr;

    if (placeAtPoint)
        CenterShapeOnPoint(result.get(), position);
    const Preferences* prefs = app->preferences.get();
    // Unwraps a group of one when groups are kept, so the user does not get a group around a
    // single shape. When groups are not kept, ImportFile dissolves the group itself.
    if (result->GetType() == ShapeType::Group && prefs && prefs->GroupImportedShapes) {
        auto* group = static_cast<GroupShape*>(result.get());
        if (group->ChildCount() == 1) {
            Shape* only = group->FirstChild();
            std::unique_ptr<Shape> child = group->RemoveChild(only, false);
            // The child loses its parent here, so the group's transform is combined with its own;
            // without this it would lose any move or scale that the group carried. The emptied
            // group is destroyed when this function returns.
            child->SetTransform(child->transform.Multiply(group->transform));
            return child;
        }
    }
    return result;
}

// ---- export ------------------------------------------------------------------

void MainWindow::ShowExportFailure(const QString& path, const QString& reason)
{
    MessageBoxCritical(tr("Export failed"),
                       tr("%1 could not write '%2':\n%3").arg(ProductInfo::Name(), QDir::toNativeSeparators(path), reason),
                       false, false, this);
}

// Vector and bitmap exports both finish here, so the same check applies to both. Until the commit
// succeeds, the file at the target path is unchanged.
bool MainWindow::CommitExport(QSaveFile& file, QString& error)
{
    // The target is checked again: it may have become a FIFO or a device
    // while the file was written.
    return RegularFile::Commit(file, error, exportCommit);
}

// Exports the selection, or every shape in the document when nothing is selected. The extension of
// the chosen path then decides the road: jpg, png and bmp go to SaveBitmap, anything else to a
// translator.
void MainWindow::on_actionExport_triggered()
{
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    if (!doc)
        return;
    Preferences* prefs = app->preferences.get();

    QVector<Shape*> shapes = selectionList.Shapes();
    const bool fromSelection = !shapes.isEmpty();
    if (!fromSelection) {
        for (Shape* s = doc->GetFirstShape(); s; s = s->Next())
            shapes.append(s);
    }
    // Entries are dereferenced without a check below, so nulls are removed first; the empty test
    // after it then also catches a list that held nothing else.
    shapes.removeAll(nullptr);
    if (shapes.isEmpty()) {
        ShowStatusText(tr("Nothing to export"));
        return;
    }
    const QString caption = fromSelection ? tr("Export selected vectors to file") : tr("Export project vectors to file");

    QStringList filters = BuildExportFileFilters();
    // Picture types are offered only when the one shape to export is a bitmap.
    if (shapes.size() == 1 && shapes.first()->GetType() == ShapeType::Bitmap)
        filters << QStringLiteral("PNG file (*.png)") << QStringLiteral("JPG file (*.jpg)")
                << QStringLiteral("BMP file (*.bmp)");
    // The remembered type may be missing from this list, for example PNG after a single bitmap
    // when several shapes are now exported; indexOf then gives -1 and no filter is preselected.
    int selected = prefs ? filters.indexOf(prefs->LastExportType) : -1;
    QString folder = prefs ? prefs->LastExportPath : QString();
    if (folder.isEmpty())
        folder = GetDocumentsFolder();
    const QStringList chosen = ShowFileDialogWithFilterIndex(this, caption, filters, selected, folder, FileDialogSave);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    QString path = chosen.first();
    if (prefs) {
        prefs->LastExportPath = FolderOf(path);
        // The dialog reports the chosen filter through this index, so it is checked against the
        // list before use.
        if (selected >= 0 && selected < filters.size())
            prefs->LastExportType = filters.at(selected);
    }
    QString suffix = QFileInfo(path).suffix();
    if (prefs)
        AddExtensionFromFilter(path, suffix, prefs->LastExportType);
    // Taken after the filter has had its say on the suffix, and in lower case, so "PNG" and "png"
    // take the same road.
    const QString ext = suffix.toLower();

    if (ext == QLatin1String("jpg") || ext == QLatin1String("png") || ext == QLatin1String("bmp")) {
        Shape* first = shapes.first();
        // A picture extension can be typed even when no picture filter was offered, so the shape's
        // type is checked here before the cast.
        if (first->GetType() != ShapeType::Bitmap) {
            ShowExportFailure(path, tr("only a single bitmap can be saved as a %1 picture").arg(ext.toUpper()));
            return;
        }
        auto* bitmap = static_cast<BitmapShape*>(first);
        // Only the signs of the scale are used: the picture keeps its own pixel size, and rotation
        // is not applied.
        const Matrix2x3::Decomposition d = bitmap->GetWorldMatrix().Decompose();
        float sx = d.scale.x;
        float sy = d.scale.y;
        if (prefs && prefs->MirrorX)
            sx = -sx;
        if (prefs && prefs->MirrorY)
            sy = -sy;
        // The vertical flip happens for a positive sy, not a negative one. With scale (1, 1) and
        // no mirroring this is mirrored(false, true); with MirrorY on, sy is -1 and the rows stay
        // as stored. MirrorX and a negative sx cancel out. The result is a copy, so the shape's
        // own picture is unchanged.
        const QImage image = bitmap->sourceImage.mirrored(sx < 0.0f, sy >= 0.0f);
        SaveBitmap(image, path);
        return;
    }

    std::unique_ptr<Translator> translator(FindTranslatorByExtension(suffix, 0));
    if (!translator) {
        ShowExportFailure(path, tr("%1 cannot write files with the extension '%2'").arg(ProductInfo::Name(), suffix));
        return;
    }
    // The old file stays in place until the new one is complete.
    QSaveFile file(path);
    QString reason;
    if (!RegularFile::OpenForSaving(file, reason)) {
        ShowExportFailure(path, reason);
        return;
    }
    // Variable text is switched on and refreshed for the time of the export, then the earlier
    // setting is restored and the text refreshed again, so the design looks as it did before.
    const bool wasEvaluating = app->VariableTextEnabled;
    app->VariableTextEnabled = true;
    doc->RefreshVariableText();
    bool written = false;
    try {
        written = translator->Export(shapes, &file);
    } catch (...) {
        written = false;
    }
    app->VariableTextEnabled = wasEvaluating;
    doc->RefreshVariableText();
    if (!written) {
        // Read before cancelWriting, which sets an error of its own on the file and would hide the
        // real cause.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : tr("the %1 writer failed").arg(translator->GetName());
        file.cancelWriting();
        ShowExportFailure(path, why);
        return;
    }
    if (!CommitExport(file, reason)) {
        ShowExportFailure(path, reason.isEmpty() ? tr("the file could not be completed") : reason);
        return;
    }
    ShowStatusText(tr("Exported %1").arg(QFileInfo(path).fileName()));
}

// Saves to the given path, or asks for one when it is empty. Cancelling the dialog returns false
// without a message; the failures after it are shown to the user first.
bool MainWindow::SaveBitmap(const QImage& image, const QString& givenPath)
{
    Preferences* prefs = AppState::Current()->preferences.get();
    QString path = givenPath;
    if (path.isEmpty()) {
        QString folder = prefs ? prefs->LastExportPath : QString();
        if (folder.isEmpty())
            folder = GetDocumentsFolder();
        const QStringList chosen = ShowFileDialog(this, tr("Save bitmap"), {tr("Bitmap files (*.png *.bmp)")}, folder,
                                                  FileDialogSave);
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        path = chosen.first();
    }
    // Remembered before anything is written, so the folder is kept even when the save then fails.
    if (prefs)
        prefs->LastExportPath = FolderOf(path);
    // A name typed without an extension becomes a PNG: "photo" turns into "photo.png". This must
    // come before the format is taken from the suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();

    // Checked before the file is opened, so an empty picture never touches the target.
    if (image.isNull()) {
        ShowExportFailure(path, tr("there is no picture to save"));
        return false;
    }
    QSaveFile file(path);
    QString reason;
    if (!RegularFile::OpenForSaving(file, reason)) {
        ShowExportFailure(path, reason);
        return false;
    }
    QImageWriter writer(&file, format);
    // When exportImageWrite is set it does the writing, but a failure is still explained with the
    // writer's own errorString.
    const bool written = exportImageWrite ? exportImageWrite(image, writer) : writer.write(image);
    if (!written) {
        const QString why = writer.errorString();
        file.cancelWriting();
        ShowExportFailure(path, why);
        return false;
    }
    if (!CommitExport(file, reason)) {
        ShowExportFailure(path, reason.isEmpty() ? tr("the file could not be completed") : reason);
        return false;
    }
    return true;
}

// Only returns the choice, as an empty string on cancel; it starts in the last import folder but
// does not update it.
QString MainWindow::ChooseImageFile()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    const QStringList chosen =
        ShowFileDialog(this, tr("Import an image"), {tr("Image files (%1)").arg(GetImageImportPatterns())},
                       DialogStartFolder(prefs ? prefs->LastImportPath : QString()), FileDialogOpenOne);
    return chosen.isEmpty() ? QString() : chosen.first();
}

void MainWindow::on_actionSave_Processed_Bitmap_triggered()
{
    // Only the first selected shape counts. If it is not a bitmap, nothing happens and no message
    // is shown.
    if (selectionList.IsEmpty() || !selectionList.At(0) || selectionList.At(0)->GetType() != ShapeType::Bitmap)
        return;
    QImage image;
    {
        // The scanner lives only in this block, so it is gone before the save dialog opens and
        // waits for the user.
        RasterScanner scanner;
        scanner.RenderProcessedBitmap(static_cast<BitmapShape*>(selectionList.At(0)), image);
    }
    SaveBitmap(image, QString());
}

void MainWindow::on_actionSave_Background_Capture_triggered()
{
    const BitmapShape* overlay = ui->ewEdit->CameraOverlay();
    // Saves the overlay's source picture as it is, without the mirroring that the Export action
    // applies.
    if (overlay)
        SaveBitmap(overlay->sourceImage, QString());
    else
        ShowStatusText(tr("No camera picture to save"));
}
