/*
 * Shows the loaded art libraries in a tree and the graphics of the chosen one in a list, and turns
 * buttons, menu, search and drops into library operations. A tree item carries its library's path,
 * which the selection handler resolves to currentLibrary_, a plain pointer that must be dropped
 * before the library is freed. List rows run parallel to the library's entries, so a row number
 * serves as an entry index; the search therefore hides items instead of leaving them out. An edit
 * changes the library in memory, saves it, then updates the list; after a failed save the list is
 * rebuilt from memory.
 */
#include "libraries/artbrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QShortcut>
#include <QTextDocument>
#include <QUrl>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/boundedimage.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/preferencevalues.h"
#include "foundation/selectionservice.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artlibrarylist.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "ui_artbrowser.h"

namespace {

// The format in which Qt's item views describe dragged rows. Any such view may offer it, so the
// format alone does not prove that a drag began in this panel.
const char* const kItemModelFormat = "application/x-qabstractitemmodeldatalist";
constexpr qint64 kSaveBatchBytes = 16 * 1024 * 1024;
// Indexed by the icon size slider, 0 to 8; the clamp in on_hsIconSize_valueChanged has to follow
// when the number of edges changes.
constexpr int kIconEdges[] = {16, 24, 32, 48, 64, 96, 128, 192, 256};
// Thumbnails are written this size; a tool tip shows none larger.
constexpr int kThumbnailSide = 256;
const QByteArray kPngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

PreferenceValues* Prefs()
{
    // Null without an application state or loaded preferences, so callers test the result before
    // they read or store a path.
    AppState* app = AppState::Current();
    return app && app->preferences ? app->preferences.Values() : nullptr;
}

QString Size(float millimetres)
{
    // Six significant digits hide the rounding of float: 25.4f widens to about 25.3999996 and,
    // with a factor of 1, still prints as 25.4.
    return QString::number(double(millimetres) * CurrentDisplayUnits().distanceFactor, 'g', 6);
}

bool IsArtLibraryFile(const QString& path)
{
    return path.toLower().endsWith(QLatin1String(".kxart"));
}

} // namespace

ArtBrowser::ArtBrowser(QWidget* parent) : QDockWidget(parent), ui(std::make_unique<Ui::ArtBrowser>())
{
    // setupUi also connects the on_<widget>_<signal> slots by name, so renaming a widget or such a
    // slot breaks its connection without a compile error.
    ui->setupUi(this);
    setObjectName(QStringLiteral("ArtBrowser"));
    // Nothing is chosen yet; the selection handlers of the two lists enable these buttons later.
    ui->pbUnloadLibrary->setEnabled(false);
    ui->pbAddToProject->setEnabled(false);
    ui->pbImportFromFile->setEnabled(false);
    ui->pbImportFromProject->setEnabled(false);
    ui->pbDeleteGraphic->setEnabled(false);
    // Called by hand so that label, icon size and grid match the slider's starting position, for
    // which no change signal need arrive.
    on_hsIconSize_valueChanged(ui->hsIconSize->value());
    // The widget context limits the Delete key to the graphics list having the focus, so pressing
    // it in the search box does not delete graphics.
    auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), ui->lwContent, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &ArtBrowser::on_pbDeleteGraphic_clicked);
}

ArtBrowser::~ArtBrowser() = default;

void ArtBrowser::Retranslate()
{
    // This resets the form's texts, so the icon size label and the graphic's info line have to be
    // worked out again afterwards.
    ui->retranslateUi(this);
    on_hsIconSize_valueChanged(ui->hsIconSize->value());
    on_lwContent_itemSelectionChanged();
}

int ArtBrowser::LibraryRow(const ArtLibrary* library) const
{
    for (int i = 0; i < ui->twLibs->topLevelItemCount(); ++i)
        if (ui->twLibs->topLevelItem(i)->data(0, Qt::UserRole).toString() == library->path)
            return i;
    return -1;
}

bool ArtBrowser::RowIsEntry(int row) const
{
    // Screens a list row before it is used as an entry index; the list reports -1 when it has no
    // current row.
    return currentLibrary_ && currentLibrary_->GetEntry(row);
}

bool ArtBrowser::SaveCurrent()
{
    // Having no library fails without a box, while a failed save shows its error here. Callers
    // need not report it again, just bring the list back in line.
    if (!currentLibrary_)
        return false;
    QString error;
    if (currentLibrary_->Save(&error))
        return true;
    MessageBoxWarning(tr("Could not update library"), error, false, false, this);
    return false;
}

void ArtBrowser::ShowLoadFailure(const QString& message)
{
    // A failed load that gives no message stays silent.
    if (!message.isEmpty())
        MessageBoxWarning(tr("Open Art Library"), message, false, false, this);
}

QVector<Shape*> ArtBrowser::SelectedShapes() const
{
    AppState* app = AppState::Current();
    if (!app || !app->selection)
        return {};
    return app->selection->GetSelectionList().Shapes();
}

void ArtBrowser::SetProjectSelectionAvailable(bool available)
{
    // Kept as well as applied, because a library may be chosen after the shapes: the tree's
    // selection handler and the context menu read the flag later.
    selectionAvailable_ = available;
    ui->pbImportFromProject->setEnabled(available && !ui->twLibs->selectedItems().isEmpty());
}

bool ArtBrowser::AddLibraryItem(ArtLibrary* library, bool select)
{
    // Null is accepted, so the result of FindArtLibrary can be passed in unchecked.
    const int at = library ? library->GetListIndex() : -1;
    if (at < 0)
        return false;
    auto* item = new QTreeWidgetItem(QStringList(library->name));
    item->setData(0, Qt::UserRole, library->path);
    // A path is shown as it stands, never taken for markup.
    item->setToolTip(0, Qt::mightBeRichText(library->path)
                            ? QStringLiteral("<p>%1</p>").arg(library->path.toHtmlEscaped())
                            : library->path);
    // The library's index can exceed the number of rows when an earlier library has no item. The
    // limit then appends: index 5 in a tree of 3 rows goes in at 3.
    ui->twLibs->insertTopLevelItem(std::min(at, ui->twLibs->topLevelItemCount()), item);
    if (select) {
        ui->twLibs->clearSelection();
        // Selecting runs on_twLibs_itemSelectionChanged, which makes this the current library and
        // fills the graphics list. The path must therefore be stored, and the item be in the tree,
        // before this line.
        item->setSelected(true);
        ui->twLibs->setCurrentItem(item);
    }
    return true;
}

void ArtBrowser::AddGraphicItem(ArtLibrary* library, const ArtLibraryEntry& entry, bool scroll)
{
    // The entry's index becomes the row of the new item, which keeps rows and entries parallel; a
    // name the library does not hold adds nothing.
    const int at = library ? library->FindGraphic(entry.name) : -1;
    if (at < 0)
        return;
    auto* item = new QListWidgetItem(entry.name);
    QByteArray thumb;
    if (library->ReadThumbnail(at, thumb)) {
        // The picture's header gives its size before anything is decoded: a
        // small file may declare a picture of gigabytes.
        QString why;
        QImage image = ReadBoundedImage(
            thumb, QByteArray(),
            QStringLiteral("%1: the thumbnail of \"%2\"").arg(QDir::toNativeSeparators(library->path), entry.name),
            &why);
        QString picture;
        if (image.isNull()) {
            // An empty thumbnail is no error and goes unlogged, a damaged one is logged; both show
            // the same substitute icon and a tool tip without a picture.
            if (!thumb.isEmpty())
                qWarning().noquote() << why;
            image.load(QStringLiteral(":/res/icons/ban-128.svg"));
        } else {
            // The tool tip shows the picture already decoded, as a PNG no
            // larger than a thumbnail, so that showing it decodes nothing
            // the header has not vouched for.
            QByteArray png = thumb;
            const bool large = image.width() > kThumbnailSide || image.height() > kThumbnailSide;
            if (large)
                image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // A small PNG is embedded byte for byte; anything else is encoded anew. A 512 x 128
            // picture, for example, is first reduced to 256 x 64.
            if (large || !thumb.startsWith(kPngSignature)) {
                png.clear();
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
            }
            picture = QStringLiteral("<img src=\"data:image/png;base64,%1\"><br>").arg(QString::fromLatin1(png.toBase64()));
        }
        item->setIcon(QIcon(QPixmap::fromImage(image)));
        // The name is escaped because the picture tag makes the tip rich text. One arg call fills
        // all three markers at once, so a "%2" within a name stays as it is.
        item->setToolTip(picture
                         + tr("%1 - %2 x %3").arg(entry.name.toHtmlEscaped(), Size(entry.width), Size(entry.height)));
    }
    ui->lwContent->insertItem(at, item);
    if (scroll)
        ui->lwContent->scrollToItem(item);
    // Hiding works through the list the item belongs to, so it has to follow the insertion. Hiding
    // instead of skipping keeps the later rows in step with the entries.
    if (!searchText_.isEmpty() && !entry.name.contains(searchText_, Qt::CaseInsensitive))
        item->setHidden(true);
}

void ArtBrowser::RefreshContent()
{
    // Clearing comes before the test, so the list ends up empty when no library is chosen.
    ui->lwContent->clear();
    if (!currentLibrary_)
        return;
    // The loop runs over its own copy, so its references stay valid even if the library's list
    // changes while items are made.
    const QVector<ArtLibraryEntry> entries = currentLibrary_->entries;
    for (const ArtLibraryEntry& e : entries)
        AddGraphicItem(currentLibrary_, e, false);
}

void ArtBrowser::ReloadLibraries()
{
    ui->twLibs->clear();
    ui->lwContent->clear();
    // The pointer is dropped before the libraries are freed, so that no handler can reach a freed
    // one through it.
    currentLibrary_ = nullptr;
    FreeAllArtLibraries();
    const PreferenceValues* prefs = Prefs();
    if (!prefs)
        return;
    for (const QString& path : prefs->ArtLibraries) {
        if (path.isEmpty())
            continue;
        // At start-up a library that cannot be read is left out with a
        // line in the log: a box for each would stand before the window.
        QString error;
        // Nothing is selected here, so after a reload the panel has no current library until the
        // user picks one.
        if (LoadArtLibrary(path, &error))
            AddLibraryItem(FindArtLibrary(path), false);
        else if (!error.isEmpty())
            qWarning().noquote() << error;
    }
}

void ArtBrowser::on_twLibs_itemSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = ui->twLibs->selectedItems();
    // The path is looked up afresh on each change. If no library is loaded under it the pointer
    // becomes null and the list stays empty, even though a row is selected; the commands therefore
    // test the pointer and not just their button.
    currentLibrary_ = selected.isEmpty() ? nullptr : FindArtLibrary(selected.first()->data(0, Qt::UserRole).toString());
    ui->pbUnloadLibrary->setEnabled(!selected.isEmpty());
    ui->pbImportFromFile->setEnabled(!selected.isEmpty());
    // A canvas selection made before this library was chosen (or made) can
    // go into it as well.
    ui->pbImportFromProject->setEnabled(selectionAvailable_ && !selected.isEmpty());
    RefreshContent();
}

void ArtBrowser::on_hsIconSize_valueChanged(int value)
{
    // Value 3 gives 48 pixel icons in cells max(48 + 24, 72) = 72 wide, value 8 gives 256 in cells
    // of 280. The minimum of 72 leaves small icons room for a name; the height adds two lines of
    // text and 8 pixels.
    const int edge = kIconEdges[std::clamp(value, 0, 8)];
    ui->lblIconSize->setText(QStringLiteral("%1 x %1").arg(edge));
    ui->lwContent->setIconSize(QSize(edge, edge));
    // A cell per graphic a little larger than its picture, so that names
    // fit below and freely moved icons still line up.
    const int width = std::max(edge + 24, 72);
    ui->lwContent->setGridSize(QSize(width, edge + ui->lwContent->fontMetrics().height() * 2 + 8));
}

void ArtBrowser::on_lwContent_itemSelectionChanged()
{
    // The info line follows the current row, whereas the buttons below follow the selection; with
    // several graphics selected the two need not agree.
    const int row = ui->lwContent->currentRow();
    const ArtLibraryEntry* e = currentLibrary_ ? currentLibrary_->GetEntry(row) : nullptr;
    if (e) {
        const QString unit = CurrentDisplayUnits().distanceLabel;
        ui->lblGraphicInfo->setText(QStringLiteral("%1 - %2%4 x %3%4").arg(e->name, Size(e->width), Size(e->height), unit));
    } else {
        ui->lblGraphicInfo->clear();
    }
    const bool any = !ui->lwContent->selectedItems().isEmpty();
    ui->pbDeleteGraphic->setEnabled(any);
    ui->pbAddToProject->setEnabled(any);
}

void ArtBrowser::on_pbAddToProject_clicked()
{
    // Adds the graphic of the current row, one at a time, even when several are selected.
    const int row = ui->lwContent->currentRow();
    QByteArray xml;
    if (!RowIsEntry(row))
        return;
    QString error;
    if (!currentLibrary_->ReadGraphicData(row, xml, &error)) {
        MessageBoxWarning(tr("Could not read graphic"), error, false, false, this);
        return;
    }
    if (host_.pasteShapeList)
        host_.pasteShapeList(xml);
}

void ArtBrowser::on_lwContent_itemDoubleClicked(QListWidgetItem* item)
{
    // The item is not needed, since the click has already made it the current row.
    Q_UNUSED(item)
    on_pbAddToProject_clicked();
}

void ArtBrowser::on_pbNewLibrary_clicked()
{
    PreferenceValues* prefs = Prefs();
    QString folder = prefs ? prefs->LastArtLibraryPath : QString();
    if (folder.isEmpty())
        folder = GetDocumentsFolder();
    const QStringList chosen = ShowFileDialog(this, tr("Create new Library"), {tr("Art Library Files (*.kxart)")},
                                              folder, FileDialogSave, QString(), QStringLiteral("kxart"));
    // A cancelled dialog returns an empty list, for which value(0) is an empty string.
    const QString path = chosen.value(0);
    if (path.isEmpty())
        return;
    if (prefs)
        prefs->LastArtLibraryPath = QFileInfo(path).absolutePath();
    // Stops before CreateFile could touch the file behind a library that is already loaded.
    if (FindArtLibraryIndex(path) >= 0)
        return;
    auto library = std::make_unique<ArtLibrary>();
    QString error;
    if (!library->CreateFile(path, &error)) {
        MessageBoxWarning(tr("Create new Library"), error, false, false, this);
        return;
    }
    // Up to here the unique_ptr frees the object when creation fails; from here on the plain
    // pointer is used for both the library list and the tree item.
    ArtLibrary* raw = library.release();
    if (AddArtLibrary(raw))
        AddLibraryItem(raw, true);
}

void ArtBrowser::on_pbLoadLibrary_clicked()
{
    const QStringList paths = ShowFileDialog(this, tr("Open Art Library"), {tr("Art Library Files (*.kxart)")},
                                             QString(), FileDialogOpenMany);
    if (paths.isEmpty())
        return;
    if (PreferenceValues* prefs = Prefs())
        prefs->LastArtLibraryPath = QFileInfo(paths.last()).absolutePath();
    for (const QString& path : paths) {
        // Tested anew for every path, so a file named twice is loaded once.
        if (path.isEmpty() || FindArtLibraryIndex(path) >= 0)
            continue;
        QString error;
        if (LoadArtLibrary(path, &error))
            AddLibraryItem(FindArtLibrary(path), true);
        else
            ShowLoadFailure(error);
    }
}

void ArtBrowser::on_pbUnloadLibrary_clicked()
{
    const QList<QTreeWidgetItem*> selected = ui->twLibs->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    const QString path = item->data(0, Qt::UserRole).toString();
    // The pointer goes first, then the library, then the tree item. Removing the item can change
    // the selection, and the handler must not find the library being unloaded at that point.
    if (currentLibrary_ && currentLibrary_->path == path)
        currentLibrary_ = nullptr;
    UnloadArtLibrary(path);
    delete item;
}

void ArtBrowser::on_pbImportFromFile_clicked()
{
    if (!currentLibrary_)
        return;
    PreferenceValues* prefs = Prefs();
    int filter = 0;
    const QStringList filters = host_.importFilters ? host_.importFilters() : QStringList();
    const QStringList paths = ShowFileDialogWithFilterIndex(this, tr("Import Files"), filters, filter,
                                                            prefs ? prefs->LastImportPath : QString(), FileDialogOpenMany);
    if (paths.isEmpty())
        return;
    if (prefs)
        prefs->LastImportPath = QFileInfo(paths.first()).absolutePath();
    ImportFiles(paths);
}

void ArtBrowser::ImportFiles(const QStringList& paths)
{
    // Remembered for the whole run, to be compared with currentLibrary_ after events have been
    // processed.
    ArtLibrary* library = currentLibrary_;
    if (!library || paths.isEmpty())
        return;
    QProgressDialog progress(this);
    progress.setRange(0, paths.size());
    // The dialog stays hidden for imports expected to be quick, and it has no cancel button, so it
    // offers no way to stop halfway.
    progress.setMinimumDuration(100);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    for (int i = 0; i < paths.size(); ++i) {
        progress.setLabelText(tr("Importing %1...").arg(QFileInfo(paths.at(i)).completeBaseName()));
        progress.setValue(i + 1);
        QString added;
        library->ImportGraphicFile(paths.at(i), host_.readImport, added);
        QApplication::processEvents();
        // Compares the pointers without following the old one, which may already be freed.
        if (currentLibrary_ != library)
            return; // the library went away while events ran
        // Limits how much imported data waits in memory. With files of 10 MiB each, the save comes
        // after the second, at 20 MiB; exactly 16 MiB does not trigger it yet. A failed save ends
        // the loop.
        if (library->GetPendingSize() > kSaveBatchBytes && !SaveCurrent())
            break;
    }
    // Writes what remained below the batch limit.
    if (!library->pending.isEmpty())
        SaveCurrent();
    // The loop adds no list items itself, so the list is rebuilt once at the end to match the
    // entries again.
    RefreshContent();
}

void ArtBrowser::on_pbImportFromProject_clicked()
{
    if (!currentLibrary_)
        return;
    AppState* app = AppState::Current();
    QString graphicName;
    // Suggests the project's file name without folder and extension; the dialog takes this as its
    // starting text and returns the user's name in the same variable.
    if (app && app->document && !app->document->projectPath.isEmpty())
        graphicName = QFileInfo(app->document->projectPath).completeBaseName();
    if (!GetTargetFilenameDialog::AskFilename(tr("Enter a name for your graphic"), tr("Name:"),
                                              ArtLibrary::MaxNameLength, graphicName))
        return;
    const int existing = currentLibrary_->FindGraphic(graphicName);
    if (existing >= 0) {
        if (!MessageBoxWarning(tr("Entry already exists"),
                               tr("A graphic with this name already exists - would you like to replace it?"), true,
                               false, this))
            return;
        currentLibrary_->RemoveGraphic(existing);
        SaveCurrent();
        // takeItem hands the item over to the caller, so it has to be deleted. The entry's old
        // index is still its row, because the list has not changed since the lookup.
        delete ui->lwContent->takeItem(existing);
    }
    if (!currentLibrary_->AddGraphic(SelectedShapes(), graphicName)) {
        MessageBoxCritical(tr("Could not update library"),
                           tr("The selected shapes could not be added to your Art Library"), false, false, this);
        return;
    }
    if (!SaveCurrent()) {
        RefreshContent();
        return;
    }
    // Looked up in the form CutName gives, which may be shorter than the name typed.
    const int at = currentLibrary_->FindGraphic(ArtLibrary::CutName(graphicName));
    if (const ArtLibraryEntry* e = currentLibrary_->GetEntry(at))
        AddGraphicItem(currentLibrary_, *e, true);
}

void ArtBrowser::RenameGraphicItem(QListWidgetItem* item)
{
    if (!item || !currentLibrary_)
        return;
    QString newName = item->text();
    if (!GetTargetFilenameDialog::AskFilename(tr("Enter a name for your graphic"), tr("Name:"),
                                              ArtLibrary::MaxNameLength, newName))
        return;
    // A name already in the library ends the rename without a message, and that includes leaving
    // the name unchanged.
    if (currentLibrary_->FindGraphic(newName) >= 0)
        return;
    const int old = currentLibrary_->FindGraphic(item->text());
    int at = -1;
    if (old < 0 || !currentLibrary_->RenameGraphic(old, newName, &at))
        return;
    if (!SaveCurrent()) {
        RefreshContent();
        return;
    }
    // The item is replaced, not retitled, because the new name may belong at another row. The old
    // one has to go first, or the row returned by RenameGraphicItem's lookup would be off by one;
    // `item` is invalid from here on.
    delete ui->lwContent->takeItem(ui->lwContent->row(item));
    if (const ArtLibraryEntry* e = currentLibrary_->GetEntry(at)) {
        AddGraphicItem(currentLibrary_, *e, true);
        ui->lwContent->setCurrentRow(at);
    }
}

void ArtBrowser::on_pbDeleteGraphic_clicked()
{
    const QList<QListWidgetItem*> selected = ui->lwContent->selectedItems();
    if (selected.isEmpty() || !currentLibrary_)
        return;
    // Holding Ctrl skips the question.
    if (!InputModifiers::Query().testFlag(Qt::ControlModifier)) {
        QString question;
        if (selected.size() == 1) {
            const ArtLibraryEntry* e = currentLibrary_->GetEntry(ui->lwContent->row(selected.first()));
            if (!e)
                return;
            question = tr("Are you sure you want to delete '%1' from the library?").arg(e->name);
        } else {
            question = tr("Are you sure you want to delete the selected graphics from the library?");
        }
        if (!MessageBoxWarning(tr("Delete Graphic?"), question, true, false, this))
            return;
    }
    for (QListWidgetItem* item : selected) {
        // The row is read anew for each item, since every removal moves up those below: with rows
        // 2 and 4 selected, the second is at row 3 by its turn.
        const int row = ui->lwContent->row(item);
        if (!RowIsEntry(row) || !currentLibrary_->RemoveGraphic(row))
            continue;
        if (!SaveCurrent()) {
            // Rebuilding the list deletes all its items, including those still waiting in
            // `selected`, so the loop must end here.
            RefreshContent();
            return;
        }
        delete ui->lwContent->takeItem(row);
    }
}

void ArtBrowser::on_lwContent_customContextMenuRequested(const QPoint& pos)
{
    Q_UNUSED(pos)
    QMenu menu(this);
    QAction* add = menu.addAction(tr("Add Selection to Library", "Add the selected graphics to the library"));
    QAction* rename = menu.addAction(tr("Rename", "rename graphic in the library"));
    menu.addSeparator();
    QAction* del = menu.addAction(tr("Delete", "delete a graphic from the library"));
    const bool any = !ui->lwContent->selectedItems().isEmpty();
    add->setEnabled(selectionAvailable_ && currentLibrary_);
    rename->setEnabled(any);
    del->setEnabled(any);
    // A menu closed without a choice returns null, which matches none of the actions below.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == add)
        on_pbImportFromProject_clicked();
    else if (chosen == rename && any)
        RenameGraphicItem(ui->lwContent->selectedItems().first());
    else if (chosen == del)
        on_pbDeleteGraphic_clicked();
}

void ArtBrowser::on_leSearch_textChanged(const QString& text)
{
    // Kept so that graphics added to the list later are filtered by the same text.
    searchText_ = text;
    for (int i = 0; i < ui->twLibs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->twLibs->topLevelItem(i);
        const ArtLibrary* library = FindArtLibrary(item->data(0, Qt::UserRole).toString());
        bool match = false;
        if (library) {
            for (const ArtLibraryEntry& e : library->entries)
                if (e.name.contains(text, Qt::CaseInsensitive)) {
                    match = true;
                    break;
                }
        } else if (AppState::DebugLogging.load()) {
            qDebug() << "lib not found:" << item->data(0, Qt::UserRole).toString();
        }
        // An empty text shows every library, also one without graphics.
        item->setHidden(!text.isEmpty() && !match);
    }
    for (int i = 0; i < ui->lwContent->count(); ++i) {
        QListWidgetItem* item = ui->lwContent->item(i);
        // Matches what AddGraphicItem does for new items; a hidden item keeps its row, so the
        // remaining rows still point at the right entries.
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

bool ArtBrowser::IsDragSource(const QObject* source) const
{
    // The source is null for a drag from another application, which therefore never matches.
    return source && source == ui->lwContent;
}

bool ArtBrowser::GetDroppedGraphicData(const QMimeData* data, QByteArray& shapeList) const
{
    shapeList.clear();
    if (!data || !currentLibrary_ || !data->hasFormat(QLatin1String(kItemModelFormat)))
        return false;
    QByteArray encoded = data->data(QLatin1String(kItemModelFormat));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        // Qt writes row, column and a map of roles for each dragged item. Just the row is used, as
        // an index into the library that is current at the time of the drop.
        qint32 row = -1, column = -1;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok)
            return false;
        QString error;
        if (currentLibrary_->ReadGraphicData(row, shapeList, &error))
            return true;
        // A drop shows no box while the mouse is held; the log says why.
        if (!error.isEmpty())
            qWarning().noquote() << error;
    }
    return false;
}

void ArtBrowser::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (AppState::DebugLogging.load())
        qDebug() << "Art browser drag formats:" << data->formats();
    // The panel's own graphics are accepted on entry although dragMoveEvent refuses them
    // everywhere: a widget that does not accept the entry gets no move events at all.
    if ((data->hasFormat(QLatin1String(kItemModelFormat)) && IsDragSource(event->source())) || data->hasUrls())
        event->acceptProposedAction();
}

void ArtBrowser::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QPoint at = event->pos();
    // The event's position is relative to the dock, so each widget's rectangle is first mapped
    // into the dock's coordinates.
    auto inside = [&](QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()).contains(at); };
    if (!data->hasFormat(QLatin1String(kItemModelFormat)) && data->hasUrls()
        && ((currentLibrary_ && inside(ui->lwContent)) || inside(ui->twLibs))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void ArtBrowser::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(QLatin1String(kItemModelFormat)) || !data->hasUrls())
        return;
    const QPoint at = event->pos();
    auto inside = [&](QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()).contains(at); };
    QStringList files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (inside(ui->lwContent)) {
        if (!currentLibrary_)
            return;
        QStringList graphics;
        // The area decides which files count: dropping a.svg and b.kxart on the graphics list
        // imports a.svg, on the library tree it loads b.kxart.
        for (const QString& f : files)
            if (!IsArtLibraryFile(f))
                graphics << f;
        // Accepted before the import starts, since that processes events and may show message
        // boxes.
        event->acceptProposedAction();
        ImportFiles(graphics);
    } else if (inside(ui->twLibs)) {
        event->acceptProposedAction();
        for (const QString& f : files) {
            if (!IsArtLibraryFile(f) || FindArtLibraryIndex(f) >= 0)
                continue;
            QString error;
            if (LoadArtLibrary(f, &error))
                AddLibraryItem(FindArtLibrary(f), true);
            else
                ShowLoadFailure(error);
        }
    }
}
