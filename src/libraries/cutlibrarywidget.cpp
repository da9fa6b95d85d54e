// The material library panel: its form, the library files and the tree.
// Entry editing, assigning and merging: cutlibrarywidget_entries.cpp.
#include "libraries/cutlibrarywidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "foundation/widgets/qnumentry.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "libraries/formatinchfraction.h"
#include "platform/folders.h"
#include "services/preferences.h"

namespace {

// Shrinks a picture to fit 32 by 32 pixels with its proportions kept: 128 by 64 becomes 32 by 16.
// A resource that cannot be loaded gives an empty icon.
QIcon EntryIcon(const QString& resource)
{
    const QPixmap picture(resource);
    if (picture.isNull())
        return QIcon();
    return QIcon(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A library file name always carries ".ckx" (in any case).
QString WithLibrarySuffix(QString path)
{
    if (!path.endsWith(QLatin1String(".ckx"), Qt::CaseInsensitive))
        path += QStringLiteral(".ckx");
    return path;
}

QString LibraryFilter() { return CutLibraryWidget::tr("Kestrelux Cut Libraries (*.ckx)"); }

} // namespace

// The form is built first, because the steps after it touch its widgets. The tree stays empty
// here; filling it is left to RebuildTree.
CutLibraryWidget::CutLibraryWidget(QWidget* parent)
    : QDockWidget(tr("Material Library"), parent), scratch(std::make_unique<CutSetting>())
{
    setObjectName(QStringLiteral("CutLibraryWidget"));
    BuildForm();
    lineIcon = EntryIcon(QStringLiteral(":/res/icons/polygon-128.png"));
    imageIcon = EntryIcon(QStringLiteral(":/res/icons/ImageMaterial-128.png"));
    fillIcon = EntryIcon(QStringLiteral(":/res/icons/polygon-fill-128.png"));
    swPanes->setCurrentWidget(pgButtons);
    pbCreate->setEnabled(false);
    cmbLibraryChoice->show();
    txtLibName->hide();
    // Wires slots such as on_pbLoad_clicked by object name, so their widgets must have been named
    // in BuildForm before this call.
    QMetaObject::connectSlotsByName(this);
    SetEntryEditor({});
    UpdateUnits();
    on_twCuts_itemSelectionChanged();
}

CutLibraryWidget::~CutLibraryWidget() = default;

// Creates, names and lays out the widgets, then puts them in a scroll area. Parents and layouts
// own them, so nothing is deleted by hand. The object names are part of the wiring: change one and
// its slot no longer connects.
void CutLibraryWidget::BuildForm()
{
    auto* contents = new QWidget(this);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    label_4 = new QLabel(contents);
    named(label_4, "label_4");
    cmbLibraryChoice = new QComboBox(contents);
    named(cmbLibraryChoice, "cmbLibraryChoice");
    // Without this policy the combo box would not emit customContextMenuRequested, whose slot
    // refreshes the list.
    cmbLibraryChoice->setContextMenuPolicy(Qt::CustomContextMenu);
    cmbLibraryChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbLibraryChoice->setMinimumContentsLength(12);
    txtLibName = new QLineEdit(contents);
    named(txtLibName, "txtLibName");
    pbRename = new QPushButton(contents);
    named(pbRename, "pbRename");
    pbUnload = new QPushButton(contents);
    named(pbUnload, "pbUnload");
    twCuts = new QTreeWidget(contents);
    named(twCuts, "twCuts");
    twCuts->setColumnCount(1);
    twCuts->setHeaderHidden(true);
    twCuts->setIndentation(10);
    twCuts->setIconSize(QSize(16, 16));

    swPanes = new QStackedWidget(contents);
    named(swPanes, "swPanes");
    pgButtons = new QWidget;
    named(pgButtons, "pgButtons");
    pgEdit = new QWidget;
    named(pgEdit, "pgEdit");
    swPanes->addWidget(pgButtons);
    swPanes->addWidget(pgEdit);

    groupBox = new QGroupBox(pgButtons);
    named(groupBox, "groupBox");
    auto button = [](QWidget* parent, const char* name) {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    pbAssign = button(groupBox, "pbAssign");
    pbLink = button(groupBox, "pbLink");
    pbCreate = button(groupBox, "pbCreate");
    pbEditMat = button(groupBox, "pbEditMat");
    pbEditDesc = button(groupBox, "pbEditDesc");
    pbDuplicate = button(groupBox, "pbDuplicate");
    pbDelete = button(groupBox, "pbDelete");
    // Two rows, the two-line Create beside them: with the list above, the
    // buttons fit the lower half of a window side at the panel's least
    // width.
    auto* g1 = new QGridLayout(groupBox);
    g1->addWidget(pbCreate, 0, 0, 2, 1);
    g1->addWidget(pbAssign, 0, 1);
    g1->addWidget(pbLink, 0, 2);
    g1->addWidget(pbEditMat, 0, 3);
    g1->addWidget(pbEditDesc, 1, 1);
    g1->addWidget(pbDuplicate, 1, 2);
    g1->addWidget(pbDelete, 1, 3);
    pbCreate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    g1->setVerticalSpacing(3);
    groupBox_2 = new QGroupBox(pgButtons);
    named(groupBox_2, "groupBox_2");
    pbLoad = button(groupBox_2, "pbLoad");
    pbSave = button(groupBox_2, "pbSave");
    pbSaveAs = button(groupBox_2, "pbSaveAs");
    pbNew = button(groupBox_2, "pbNew");
    pbMerge = button(groupBox_2, "pbMerge");
    auto* g2 = new QGridLayout(groupBox_2);
    g2->addWidget(pbLoad, 0, 0);
    g2->addWidget(pbSave, 0, 1);
    g2->addWidget(pbSaveAs, 0, 2);
    g2->addWidget(pbNew, 0, 3);
    g2->addWidget(pbMerge, 1, 0);
    // Renaming and unloading the library chosen above, with the other
    // library commands: no row of their own.
    g2->addWidget(pbRename, 1, 1);
    g2->addWidget(pbUnload, 1, 2);
    g2->setVerticalSpacing(3);
    auto* buttonsLayout = new QVBoxLayout(pgButtons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addWidget(groupBox);
    buttonsLayout->addWidget(groupBox_2);

    label = new QLabel(pgEdit);
    named(label, "label");
    leMaterial = new QLineEdit(pgEdit);
    named(leMaterial, "leMaterial");
    label_2 = new QLabel(pgEdit);
    named(label_2, "label_2");
    cbNoThickness = new QCheckBox(pgEdit);
    named(cbNoThickness, "cbNoThickness");
    neThickness = new QNumEntry(pgEdit);
    named(neThickness, "neThickness");
    lblUnits = new QLabel(QStringLiteral("mm"), pgEdit);
    named(lblUnits, "lblUnits");
    lblNoThickTitle = new QLabel(pgEdit);
    named(lblNoThickTitle, "lblNoThickTitle");
    leNoThickTitle = new QLineEdit(pgEdit);
    named(leNoThickTitle, "leNoThickTitle");
    label_3 = new QLabel(pgEdit);
    named(label_3, "label_3");
    leDescription = new QLineEdit(pgEdit);
    named(leDescription, "leDescription");
    pbOK = button(pgEdit, "pbOK");
    pbCancel = button(pgEdit, "pbCancel");
    auto* ge = new QGridLayout(pgEdit);
    ge->setContentsMargins(0, 0, 0, 0);
    ge->addWidget(label, 0, 0, 1, 3);
    ge->addWidget(leMaterial, 1, 0, 1, 3);
    ge->addWidget(label_2, 2, 0);
    ge->addWidget(cbNoThickness, 2, 1, 1, 2);
    ge->addWidget(neThickness, 3, 0, 1, 2);
    ge->addWidget(lblUnits, 3, 2);
    ge->addWidget(lblNoThickTitle, 4, 0);
    ge->addWidget(leNoThickTitle, 4, 1, 1, 2);
    ge->addWidget(label_3, 5, 0, 1, 3);
    ge->addWidget(leDescription, 6, 0, 1, 3);
    ge->addWidget(pbOK, 7, 1);
    ge->addWidget(pbCancel, 7, 2);
    ge->setRowStretch(8, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(label_4);
    top->addWidget(cmbLibraryChoice, 1);
    top->addWidget(txtLibName, 1);
    auto* layout = new QVBoxLayout(contents);
    layout->addLayout(top);
    layout->addWidget(twCuts, 1);
    layout->addWidget(swPanes);
    // The panel shares its place with the other panels of its side: on a
    // short window it scrolls instead of making the window taller. The
    // stack is as tall as the page it shows, not as its tallest page.
    twCuts->setMinimumHeight(60);
    // A page with the Ignored policy adds nothing to the size hint of the stack, so the hidden
    // page gets it at each switch and the layout is told to measure again.
    connect(swPanes, &QStackedWidget::currentChanged, this, [this](int) {
        for (QWidget* page : {pgButtons, pgEdit})
            page->setSizePolicy(QSizePolicy::Preferred,
                                page == swPanes->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        swPanes->updateGeometry();
    });
    // The first page became current before the connection above existed, so the hidden edit page
    // gets its start state by hand.
    pgEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("saContents"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contents);
    setWidget(scroll);
    Retranslate();
}

void CutLibraryWidget::Retranslate()
{
    setWindowTitle(tr("Material Library"));
    label_4->setText(tr("Select Library"));
    pbRename->setText(renaming ? tr("Save") : tr("Rename"));
    pbRename->setToolTip(tr("<html><head/><body><p>Rename the current material library. </p><p>Only the display name "
                            "will be changed, not the file name.</p></body></html>"));
    pbUnload->setText(tr("Unload"));
    pbUnload->setToolTip(tr("Unload the current material library from the list of options. Library file will not be "
                            "deleted."));
    groupBox->setTitle(tr("Material"));
    pbAssign->setText(tr("Assign"));
    pbAssign->setToolTip(tr("Copy this library cut setting to the currently selected layer"));
    pbLink->setText(tr("Link"));
    pbLink->setToolTip(tr("Link the currently selected layer to this library cut setting.\nUpdates to the library "
                          "will automatically be reflected in the linked layer."));
    pbCreate->setText(tr("Create new\nfrom layer"));
    pbEditMat->setText(tr("Edit Cut"));
    pbEditDesc->setText(tr("Edit Desc"));
    pbDuplicate->setText(tr("Duplicate"));
    pbDelete->setText(tr("Delete"));
    groupBox_2->setTitle(tr("Library"));
    pbLoad->setText(tr("Load"));
    pbSave->setText(tr("Save"));
    pbSaveAs->setText(tr("Save As"));
    pbNew->setText(tr("New"));
    pbMerge->setText(tr("Merge"));
    label->setText(tr("Material Name"));
    leMaterial->setToolTip(tr("Name of the material being cut (Birch Ply, Acrylic, etc)"));
    label_2->setText(tr("Thickness"));
    cbNoThickness->setText(tr("No Thickness"));
    cbNoThickness->setToolTip(tr("'No Thickness' presets have no specific thickness and are generally used for "
                                 "surface marking, scans, and so on"));
    lblNoThickTitle->setText(tr("Title"));
    leNoThickTitle->setToolTip(tr("Short description of the cut (light etch, cut through, etc)"));
    label_3->setText(tr("Description"));
    leDescription->setToolTip(tr("Short description of the cut (light etch, cut through, etc)"));
    pbOK->setText(tr("Ok"));
    pbOK->setToolTip(tr("Complete the creation/editing of this entry"));
    pbCancel->setText(tr("Cancel"));
    pbCancel->setToolTip(tr("Cancel creation/editing of this entry"));
}

void CutLibraryWidget::SetEntryEditor(std::function<bool(CutSetting&)> editor)
{
    entryEditor = std::move(editor);
    // Editing an entry's cut settings opens the layer settings editor; until
    // that exists the button says so instead of doing nothing.
    pbEditMat->setToolTip(entryEditor ? QString() : PendingFeatureToolTip());
    on_twCuts_itemSelectionChanged();
}

// Starts a stretch in which one load failure is shown and later ones stay quiet, until
// EndReportOnce. A second call inside the stretch keeps failureReported, so a failure already
// shown does not open another message.
void CutLibraryWidget::SetReportOnce()
{
    if (!reportOnce)
        failureReported = false;
    reportOnce = true;
}

void CutLibraryWidget::EndReportOnce()
{
    reportOnce = false;
    failureReported = false;
}

// Gives the application's shared library, creating an empty one on first use. The methods here
// replace its content by assigning to the reference, which leaves the object in place and earlier
// references usable. AppState::Current() must not be null.
CutLibrary& CutLibraryWidget::Library() const
{
    AppState* app = AppState::Current();
    if (!app->cutLibrary)
        app->cutLibrary = MakeOwned<CutLibrary>();
    return *app->cutLibrary;
}

// Reads the shared pointer directly and not through Library(), so that asking creates nothing.
// Without an application state or a library the answer is false.
bool CutLibraryWidget::HasUnsavedChanges() const
{
    const AppState* app = AppState::Current();
    return app && app->cutLibrary && app->cutLibrary->IsModified();
}

void CutLibraryWidget::HandleLaserEvent(QEvent* e)
{
    if (!e)
        return;
    emit LaserEventReceived(int(e->type()));
    if (e->type() == QEvent::Type(LaserEventId::CutLibraryChanged))
        on_twCuts_itemSelectionChanged();
}

bool CutLibraryWidget::event(QEvent* e)
{
    if (e->type() == QEvent::Type(LaserEventId::CutLibraryChanged)) {
        on_twCuts_itemSelectionChanged();
        return true;
    }
    return QDockWidget::event(e);
}

// ---- library files -------------------------------------------------------------

QString CutLibraryWidget::GetLibraryStartFolder() const
{
    const AppState* app = AppState::Current();
    // The device's last library comes first, then the one in the preferences, then the documents
    // folder. Only the folder part is taken, so the file itself need not exist any more.
    if (app->deviceProfile && !app->deviceProfile->LastDevLibraryPath.isEmpty())
        return QFileInfo(app->deviceProfile->LastDevLibraryPath).absolutePath();
    if (app->preferences && !app->preferences->LastLibraryPath.isEmpty())
        return QFileInfo(app->preferences->LastLibraryPath).absolutePath();
    return GetDocumentsFolder();
}

// Writes the library to its file and asks for a name when saveAs is set or there is no file yet.
// False means a cancelled dialog or a failed write, and callers then stop what they were about to
// do. The path and the modified mark change only after a successful write, so a failed Save As
// keeps the old file.
bool CutLibraryWidget::SaveLibrary(bool saveAs)
{
    CutLibrary& library = Library();
    QString path = library.GetFilePath();
    if (saveAs || path.isEmpty()) {
        QString folder;
        QString name;
        if (!path.isEmpty()) {
            folder = QFileInfo(path).absolutePath();
            name = QFileInfo(path).completeBaseName();
        } else {
            folder = GetLibraryStartFolder();
        }
        const QStringList chosen = ShowFileDialog(this, tr("Save Cut Library"), {LibraryFilter()}, folder,
                                                  FileDialogSave, name, QStringLiteral("ckx"));
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        path = chosen.first();
    }
    path = WithLibrarySuffix(path);
    if (!library.SaveToFile(path)) {
        // Picks the message: a folder or an existing file that is not writable counts as
        // protected. By default Qt ignores NTFS permissions in isWritable, so the Program Files
        // prefix covers a case this test can miss.
        const bool denied = !QFileInfo(QFileInfo(path).absolutePath()).isWritable() ||
                            (QFileInfo::exists(path) && !QFileInfo(path).isWritable());
        if (path.startsWith(QLatin1String("C:/Program Files")) || denied)
            MessageBoxCritical(tr("Library save failed"),
                               tr("The library failed to save, because you are trying to save to a protected "
                                  "folder.\nTry saving to your Documents folder instead."),
                               false, false, this);
        else
            MessageBoxCritical(tr("Library save failed"), tr("The library failed to save"), false, false, this);
        return false;
    }
    library.SetFilePath(path);
    if (statusSink)
        statusSink(tr("Material library saved."), false);
    // The device remembers the file, and a path new to the preferences joins the list, where
    // SelectCurrentLibrary below can then find it.
    if (AppState::Current()->deviceProfile)
        SetDeviceLibraryPath(library.GetFilePath());
    library.SetModified(false);
    SelectCurrentLibrary();
    return true;
}

// True means the caller may replace the library. Choice 0 saves and passes on how that went, 1
// discards, 2 cancels. Discarding leaves the modified mark set; the callers clear it once they
// have replaced the content.
bool CutLibraryWidget::KeepOrSaveChanges()
{
    if (!HasUnsavedChanges())
        return true;
    const int choice = MessageBoxWarningChoice(
        tr("Save Library?"), tr("Your cut settings library has been modified\n\nWould you like to save before closing?"),
        tr("&Save"), tr("&Discard"), tr("&Cancel"), 0, this);
    if (choice == 2)
        return false;
    if (choice == 0)
        return SaveLibrary(false);
    return true;
}

// Stays quiet if a failure was already shown in the present report-once stretch. The second button
// makes the device forget its library path and offers to drop the file from the list; the library
// in memory is not touched.
void CutLibraryWidget::ReportLoadFailure(const QString& path)
{
    if (!failureReported) {
        const bool ok = MessageBoxCriticalOkOrCustom(tr("Library load failed"),
                                                     tr("The library failed to load (%1)").arg(path),
                                                     tr("Unlink Library"), true, this);
        if (!ok && AppState::Current()->deviceProfile) {
            SetDeviceLibraryPath(QString());
            OfferRemoveFromList(path);
        }
    }
    if (reportOnce)
        failureReported = true;
}

// Replaces the shared library with the requested file, or with one chosen in a dialog when the
// path is empty. The file is read into a separate object, and the current library gives way only
// after the read and the questions about a partial read and unsaved changes. On failure the reason
// goes to error, if given.
bool CutLibraryWidget::LoadLibrary(const QString& requested, QString* error)
{
    AppState* app = AppState::Current();
    QString path = requested;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = tr("The cut settings library '%1' was not loaded: %2").arg(path, reason);
        return false;
    };
    if (!app)
        return fail(tr("the program is not ready"));
    if (path.isEmpty()) {
        const QStringList chosen = ShowFileDialog(this, tr("Open Cut Library"), {LibraryFilter()},
                                                  GetLibraryStartFolder(), FileDialogOpenOne);
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return fail(tr("no file was chosen"));
        path = chosen.first();
    }
    auto loaded = std::make_unique<CutLibrary>();
    if (!loaded->Load(path)) {
        const QString reason = loaded->LastError();
        ReportLoadFailure(path);
        return fail(reason.isEmpty() ? tr("it is not a cut settings library") : reason);
    }
    if (loaded->IsPartial()) {
        // Saving a part over the whole file would lose its tail; the user
        // decides once whether what was read becomes the library.
        const bool keep = MessageBoxWarning(
            tr("Library partly read"),
            tr("Only part of the library %1 could be read: %2\n\nUse the part that was read? Saving the library "
               "will then write only that part.\nNo keeps the current library.")
                .arg(path, loaded->LastError()),
            true, false, this);
        if (!keep)
            return fail(tr("only part of it could be read (%1)").arg(loaded->LastError()));
        loaded->AcceptPartialRead();
    }
    // Comes after the read, so that this question is not put for a file that cannot be used.
    if (!KeepOrSaveChanges())
        return fail(tr("the current library has unsaved changes"));
    // The content must be in place before the calls below, because the selection in the combo box
    // is looked up by the file path of the shared library.
    Library() = *loaded;
    if (app->deviceProfile)
        SetDeviceLibraryPath(path);
    Library().SetModified(false);
    SelectCurrentLibrary();
    RebuildTree(false);
    SendLaserEvent(LaserEventId::CutLibraryChanged);
    return true;
}

// Empties the shared library and detaches the device from its file, which stays on disk. False
// means the user cancelled or the save failed, and the library then stays loaded.
bool CutLibraryWidget::UnloadLibrary(bool offerRemoval)
{
    if (!KeepOrSaveChanges())
        return false;
    CutLibrary& library = Library();
    // Read after KeepOrSaveChanges, which may have given the library a new file, and copied before
    // the assignment below replaces it.
    const QString oldPath = library.GetFilePath();
    library = CutLibrary();
    AppState* app = AppState::Current();
    if (app->deviceProfile)
        SetDeviceLibraryPath(QString());
    library.SetModified(false);
    // Comes after the device path is cleared, so that a current device in DeviceList no longer
    // counts as a user of the file.
    if (offerRemoval)
        OfferRemoveFromList(oldPath);
    SelectCurrentLibrary();
    RebuildTree(false);
    SendLaserEvent(LaserEventId::CutLibraryChanged);
    return true;
}

// Refills the combo box from the preferences and selects the current library again. Signals are
// blocked and refreshing is set, because clear and addItem change the index, and the index slot
// would load or unload a library in answer.
void CutLibraryWidget::RefreshLibraryChoice()
{
    refreshing = true;
    const QSignalBlocker blocker(cmbLibraryChoice);
    cmbLibraryChoice->clear();
    struct Item {
        QString text;
        QString path;
    };
    QVector<Item> items;
    const Preferences* prefs = AppState::Current()->preferences.get();
    const QStringList paths = prefs ? prefs->MaterialLibraries : QStringList();
    for (const QString& path : paths) {
        // Only the root element is read: the display name is all the list
        // shows, and a file that would not load fails there already.
        QString name;
        const bool ok = CutLibrary::ReadDisplayName(path, name);
        items.push_back({ok ? name : tr("(File Missing) ") + name, path});
    }
    // The sort is stable, so libraries with equal names keep the order of the preferences; their
    // tooltips tell them apart by path.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.text < b.text; });
    // Added after the sort so that it stays at index 0. Its empty path matches a library without a
    // file, so SelectCurrentLibrary finds this item in that case.
    cmbLibraryChoice->addItem(tr("<No Library>"), QString());
    cmbLibraryChoice->setItemData(0, tr("No library selected"), Qt::ToolTipRole);
    for (const Item& item : items) {
        cmbLibraryChoice->addItem(item.text, item.path);
        cmbLibraryChoice->setItemData(cmbLibraryChoice->count() - 1, item.path, Qt::ToolTipRole);
    }
    refreshing = false;
    SelectCurrentLibrary();
}

// Makes the combo box show the shared library, and puts the choice back when a switch was refused.
// A path missing from the list leaves the box as it is. Without a file the first item is selected,
// yet rename and unload stay disabled, as they need a listed file.
void CutLibraryWidget::SelectCurrentLibrary()
{
    const QString path = Library().GetFilePath();
    int found = -1;
    for (int i = 0; i < cmbLibraryChoice->count(); ++i) {
        if (cmbLibraryChoice->itemData(i).toString() == path) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        const QSignalBlocker blocker(cmbLibraryChoice);
        cmbLibraryChoice->setCurrentIndex(found);
    }
    const bool enable = found >= 0 && !path.isEmpty();
    pbRename->setEnabled(enable);
    pbUnload->setEnabled(enable && !renaming);
}

// Records the library for the current device and adds a new path to the list; without a device
// profile it does neither. An empty path clears the link of the device and leaves the list alone.
void CutLibraryWidget::SetDeviceLibraryPath(const QString& path)
{
    AppState* app = AppState::Current();
    if (!app->deviceProfile)
        return;
    app->deviceProfile->LastDevLibraryPath = path;
    Preferences* prefs = app->preferences.get();
    // The list is rebuilt only for a new path, as a rebuild reads the name from each listed file.
    if (prefs && !path.isEmpty() && !prefs->MaterialLibraries.contains(path)) {
        prefs->MaterialLibraries.append(path);
        RefreshLibraryChoice();
    }
}

// Asks about removal only when no device in the preferences uses the path. The combo box is
// refreshed whatever the answer.
void CutLibraryWidget::OfferRemoveFromList(const QString& path)
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    QStringList used;
    if (prefs) {
        for (const auto& device : prefs->DeviceList) {
            if (!device->LastDevLibraryPath.isEmpty() && !used.contains(device->LastDevLibraryPath))
                used << device->LastDevLibraryPath;
        }
    }
    if (prefs && !used.contains(path) &&
        MessageBoxWarning(tr("Unload Material Library"),
                          tr("The unloaded library is not longer used by any device.\nWould you like to remove it "
                             "from the list?"),
                          true, false, this))
        prefs->MaterialLibraries.removeAll(path);
    RefreshLibraryChoice();
}

// Loads the chosen library, or unloads the current one when the item without a path is chosen. If
// the user cancels, a save fails or the load fails, the choice goes back to the library still in
// memory.
void CutLibraryWidget::on_cmbLibraryChoice_currentIndexChanged(int index)
{
    if (refreshing || index < 0 || index >= cmbLibraryChoice->count())
        return;
    // Taken before RefreshLibraryChoice below, which rebuilds the items and makes index
    // meaningless.
    const QString path = cmbLibraryChoice->itemData(index).toString();
    if (path.isEmpty()) {
        if (!UnloadLibrary(false))
            SelectCurrentLibrary();
        return;
    }
    // Changes are saved here without asking first; the unload branch above puts the question
    // through KeepOrSaveChanges.
    if (HasUnsavedChanges() && !SaveLibrary(false)) {
        SelectCurrentLibrary();
        return;
    }
    RefreshLibraryChoice();
    if (!LoadLibrary(path))
        SelectCurrentLibrary();
}

void CutLibraryWidget::on_cmbLibraryChoice_customContextMenuRequested(const QPoint&)
{
    RefreshLibraryChoice();
}

void CutLibraryWidget::on_pbUnload_clicked()
{
    UnloadLibrary(true);
}

void CutLibraryWidget::on_pbLoad_clicked()
{
    // A cancelled or failed save stops the load and keeps the changes in memory. After a good
    // save, KeepOrSaveChanges inside LoadLibrary has nothing left to ask.
    if (HasUnsavedChanges() && !SaveLibrary(false))
        return;
    LoadLibrary(QString());
}

void CutLibraryWidget::on_pbSaveAs_clicked()
{
    SaveLibrary(true);
}

void CutLibraryWidget::on_pbSave_clicked()
{
    SaveLibrary(false);
}

// Starts an empty library without a file. Unsaved changes are saved first, and a cancelled or
// failed save ends the method with the library untouched.
void CutLibraryWidget::on_pbNew_clicked()
{
    if (HasUnsavedChanges() && !SaveLibrary(false))
        return;
    CutLibrary& library = Library();
    library.SetModified(false);
    library.Clear();
    // The display name stays; only the file goes.
    const QString name = library.GetDisplayName();
    // The assignment replaces the whole object, so the name is copied out before it and set again
    // after it.
    library = CutLibrary();
    library.SetDisplayName(name);
    if (AppState::Current()->deviceProfile) {
        SetDeviceLibraryPath(QString());
        SendLaserEvent(LaserEventId::DeviceChanged);
    }
    RebuildTree(false);
    SelectCurrentLibrary();
    SendLaserEvent(LaserEventId::CutLibraryChanged);
}

void CutLibraryWidget::SetRenameMode(bool on)
{
    renaming = on;
    twCuts->setEnabled(!on);
    swPanes->setEnabled(!on);
    pbUnload->setEnabled(!on);
    cmbLibraryChoice->setVisible(!on);
    txtLibName->setVisible(on);
    pbRename->setText(on ? tr("Save") : tr("Rename"));
    // Unload was switched on above without a look at the library, so the selection runs again to
    // disable it for one without a listed file.
    if (!on)
        SelectCurrentLibrary();
}

// Works in two steps: the first call opens the name field, the next one stores the text and closes
// it. A library with a file is saved at once; without a file, or when the save fails, the new name
// stays marked as unsaved.
void CutLibraryWidget::on_pbRename_clicked()
{
    CutLibrary& library = Library();
    if (!renaming) {
        SetRenameMode(true);
        txtLibName->setText(library.GetDisplayName());
        txtLibName->selectAll();
        txtLibName->setFocus();
        return;
    }
    library.SetDisplayName(txtLibName->text());
    library.SetModified(true);
    if (!library.GetFilePath().isEmpty() && library.Save())
        library.SetModified(false);
    // Must follow the save, because the list reads the display names from the files and not from
    // memory.
    RefreshLibraryChoice();
    SetRenameMode(false);
}

void CutLibraryWidget::on_txtLibName_returnPressed()
{
    if (renaming)
        on_pbRename_clicked();
}

// ---- the tree ------------------------------------------------------------------

QString CutLibraryWidget::ThicknessText(float thickness, const QString& title) const
{
    if (thickness < 0)
        return title.isEmpty() ? tr("(no thickness)") : title;
    const DisplayUnits& units = CurrentDisplayUnits();
    // Modes up to 1 show millimetres: 3 mm with a factor of 1 reads 3.00mm. Above that 6.35 mm is
    // 0.25 inches, shown as a fraction if FormatInchFraction accepts it; 3 mm without a fraction
    // reads 0.1181 in.
    if (units.mode <= 1)
        return QString::number(double(thickness) * double(units.distanceFactor), 'f', 2) + QStringLiteral("mm");
    const double inches = double(thickness) / 25.4;
    QString text;
    if (!FormatInchFraction(inches, text))
        text = QString::number(inches, 'f', 4) + QStringLiteral(" in");
    return text;
}

// Brings the thickness field and the tree in line with the current units. The tree is not rebuilt:
// thickness items keep millimetres as data, so only their text is made again, and their order and
// expansion stay.
void CutLibraryWidget::UpdateUnits()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const bool inches = units.mode > 1;
    if (inches)
        neThickness->SetRange(0.0f, 12.0f, 0.125f, 4, 1);
    else
        neThickness->SetRange(0.0f, 300.0f, 1.0f, 2, 0);
    neThickness->SetUnits(inches ? 1 : 0);
    lblUnits->setText(units.distanceLabel);
    for (int i = 0; i < twCuts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* material = twCuts->topLevelItem(i);
        for (int j = 0; j < material->childCount(); ++j) {
            QTreeWidgetItem* item = material->child(j);
            bool ok = false;
            const double mm = item->data(0, Qt::UserRole).toDouble(&ok);
            // Items without a thickness are skipped. Their text is the title and also their sort
            // key, and the empty title passed below would overwrite it.
            if (ok && mm >= 0)
                item->setText(0, ThicknessText(float(mm), QString()));
        }
    }
}

// Level 0 material (code-unit order), 1 thickness (titled no-thickness
// items by text first, then ascending thickness), 2 description.
QTreeWidgetItem* CutLibraryWidget::FindOrCreateTreeItem(QTreeWidgetItem* parent, const QString& text,
                                                        float thickness, int level, bool create, bool expand)
{
    // Finds the item by binary search, or inserts it where the search ended. This relies on sorted
    // children, so items must not be added or moved in another order. A null parent stands for the
    // top level, and thickness counts only at level 1.
    const int count = parent ? parent->childCount() : twCuts->topLevelItemCount();
    auto at = [&](int i) { return parent ? parent->child(i) : twCuts->topLevelItem(i); };
    // -1 item before the key, 0 equal, 1 after.
    auto compare = [&](QTreeWidgetItem* item) {
        if (level == 1) {
            // Compares the stored float and not the text, which changes with the units and would
            // put 10.00mm before 3.00mm. The float is stored unchanged, so the test for equality
            // finds the same thickness again.
            const float t = item->data(0, Qt::UserRole).toFloat();
            const bool itemNeg = t < 0;
            const bool keyNeg = thickness < 0;
            if (itemNeg != keyNeg)
                return itemNeg ? -1 : 1;
            if (keyNeg)
                return item->text(0) < text ? -1 : (item->text(0) == text ? 0 : 1);
            return t < thickness ? -1 : (t == thickness ? 0 : 1);
        }
        return item->text(0) < text ? -1 : (item->text(0) == text ? 0 : 1);
    };
    // With thickness items -1, 3 and 6 and the key 4: mid 1 holds 3, so lo becomes 2; mid 2 holds
    // 6, so hi becomes 2. The new item goes to index 2, between 3 and 6.
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(at(mid));
        if (c == 0)
            return at(mid);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (!create)
        return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    // Thickness items hold a float, entry items get an int Id in AddEntryToTree, and material
    // items hold nothing. GetSelectedEntry tells the levels apart by that type, so keep the types
    // distinct.
    if (level == 1)
        item->setData(0, Qt::UserRole, thickness);
    if (parent)
        parent->insertChild(lo, item);
    else
        twCuts->insertTopLevelItem(lo, item);
    // Must follow the insertion, as setExpanded needs an item that is already in a tree widget. An
    // item that was found keeps its state.
    if (expand)
        item->setExpanded(true);
    return item;
}

void CutLibraryWidget::SetEntryIcon(const CutLibraryEntry* entry, QTreeWidgetItem* item)
{
    const int type = entry->Setting->GetCutType();
    // Type 0 gets the line icon and type 4 the image icon; every other type falls through to the
    // fill icon.
    item->setIcon(0, type == 0 ? lineIcon : (type == 4 ? imageIcon : fillIcon));
}

// Walks down material, thickness and description and creates what is missing, so entries may come
// in any order. An item already there under the same three keys is used again and takes over the
// Id, shade and icon of this entry.
void CutLibraryWidget::AddEntryToTree(const CutLibraryEntry* entry, bool select, bool expand)
{
    QTreeWidgetItem* material = FindOrCreateTreeItem(nullptr, entry->Material, 0, 0, true, expand);
    const float thickness = entry->HasNoThickness() ? -1.0f : entry->Thickness;
    QTreeWidgetItem* thick = FindOrCreateTreeItem(material, ThicknessText(thickness, entry->NoThickTitle), thickness,
                                                  1, true, expand);
    QTreeWidgetItem* item = FindOrCreateTreeItem(thick, entry->Description, 0, 2, true, expand);
    item->setText(0, entry->Description);
    // The Id has to be set before the item is selected below, since a slot that reacts to the
    // selection may look the entry up through GetSelectedEntry.
    item->setData(0, Qt::UserRole, entry->Id);
    if (entry->Locked)
        item->setBackground(0, twCuts->palette().window().color().darker(106));
    else
        item->setBackground(0, QBrush());
    if (select)
        item->setSelected(true);
    SetEntryIcon(entry, item);
}

// Fills the tree anew from the shared library; the order comes from the sorted insertion. Item
// pointers taken before the call are no longer valid.
void CutLibraryWidget::RebuildTree(bool expand)
{
    twCuts->clear();
    for (const auto& e : Library().Entries())
        AddEntryToTree(e.second.get(), false, expand);
    on_twCuts_itemSelectionChanged();
}

// Follows the same keys as AddEntryToTree and returns null where a level is missing. The present
// fields of the entry guide the search, so its item has to be found before its material, thickness
// or title is changed.
QTreeWidgetItem* CutLibraryWidget::FindEntryItem(const CutLibraryEntry* entry) const
{
    // Dropping const is acceptable here because create is false in both calls, so the tree is not
    // changed.
    auto* self = const_cast<CutLibraryWidget*>(this);
    QTreeWidgetItem* material = self->FindOrCreateTreeItem(nullptr, entry->Material, 0, 0, false, false);
    if (!material)
        return nullptr;
    const float thickness = entry->HasNoThickness() ? -1.0f : entry->Thickness;
    QTreeWidgetItem* thick = self->FindOrCreateTreeItem(material, ThicknessText(thickness, entry->NoThickTitle),
                                                        thickness, 1, false, false);
    if (!thick)
        return nullptr;
    // At the last level the Id decides, so the item is found even if the description has been
    // changed since.
    for (int i = 0; i < thick->childCount(); ++i) {
        bool ok = false;
        if (thick->child(i)->data(0, Qt::UserRole).toInt(&ok) == entry->Id && ok)
            return thick->child(i);
    }
    return nullptr;
}

// Returns the entry of the first selected item that holds an int Id. Selecting only materials or
// thicknesses gives null, as they hold no data or a float.
CutLibraryEntry* CutLibraryWidget::GetSelectedEntry() const
{
    for (QTreeWidgetItem* item : twCuts->selectedItems()) {
        if (item->data(0, Qt::UserRole).type() == QVariant::Int)
            return Library().FindEntryById(item->data(0, Qt::UserRole).toInt());
    }
    return nullptr;
}

// Removes thickness items without entries and materials left without thicknesses. Both loops run
// backwards, because deleting an item takes it out of the tree and moves later indexes down. The
// thicknesses go first, so a material emptied by that goes in the same pass.
void CutLibraryWidget::PruneEmptyTreeItems()
{
    for (int i = twCuts->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* material = twCuts->topLevelItem(i);
        for (int j = material->childCount() - 1; j >= 0; --j) {
            if (material->child(j)->childCount() == 0)
                delete material->child(j);
        }
        if (material->childCount() == 0)
            delete material;
    }
}
