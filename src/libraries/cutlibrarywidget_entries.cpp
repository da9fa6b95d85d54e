// The material library panel: entries (create, edit, duplicate, delete),
// assigning and linking them to layers, and the merge.
#include "libraries/cutlibrarywidget.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qnumentry.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "libraries/cutlibrarymergewidget.h"
#include "platform/inputmodifiers.h"
#include "undo/undoeditmaterialheight.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"

namespace {

// The selected layer, unless it is a tool layer (never given library settings).
CutSetting* UsableLayer(const std::function<CutSetting*()>& query)
{
    // A panel without a layer query behaves as if no layer were selected, so callers have one null
    // test for both cases.
    CutSetting* layer = query ? query() : nullptr;
    if (layer && layer->GetCutType() == 5)
        return nullptr;
    return layer;
}

// Cut type 4 marks image settings. Callers compare this result for a layer and an entry, so any
// two non-image types fit each other, while an image setting fits only another image setting.
bool IsImageSetting(const CutSetting& s) { return s.GetCutType() == 4; }

} // namespace

// Works out the button states afresh from the selected layer and entry. OnOk and
// on_pbDelete_clicked also call it directly once they have changed the library. Create depends on
// the layer alone; Duplicate needs just an entry, even a locked one.
void CutLibraryWidget::on_twCuts_itemSelectionChanged()
{
    CutSetting* layer = UsableLayer(layerQuery);
    pbCreate->setEnabled(layer != nullptr);
    const CutLibraryEntry* entry = GetSelectedEntry();
    // The null tests come first because the comparison dereferences both pointers.
    const bool fits = layer && entry && IsImageSetting(*layer) == IsImageSetting(*entry->Setting);
    pbAssign->setEnabled(fits);
    pbLink->setEnabled(fits);
    const bool editable = entry && !entry->Locked;
    pbEditMat->setEnabled(editable && entryEditor);
    pbEditDesc->setEnabled(editable);
    pbDelete->setEnabled(editable);
    pbDuplicate->setEnabled(entry != nullptr);
}

// Sets the modified flag before saving, so a library without a file keeps the change marked as
// unsaved instead of asking for a file name after each edit.
void CutLibraryWidget::SaveAfterChange()
{
    CutLibrary& library = Library();
    library.SetModified(true);
    if (!library.GetFilePath().isEmpty())
        SaveLibrary(false);
}

// ---- assign and link -------------------------------------------------------------

bool CutLibraryWidget::ApplyEntryToLayer(bool link)
{
    // The pair is checked again here because this method is public and can be called whatever
    // state the buttons are in.
    const CutLibraryEntry* entry = GetSelectedEntry();
    CutSetting* layer = UsableLayer(layerQuery);
    if (!entry || !layer || IsImageSetting(*layer) != IsImageSetting(*entry->Setting))
        return false;
    // The link path is set on a copy, so the entry's own setting stays untouched. Assigning clears
    // it explicitly: the entry's setting can carry a path of its own, written by ApplyNameEdit,
    // which would otherwise leave the layer linked.
    CutSetting copy(*entry->Setting);
    copy.LinkPath = link ? entry->GetLinkPath() : QString();
    AppState* app = AppState::Current();
    UndoList* undo = app->undoList.get();
    if (!undo)
        return false;
    // One step: the layer's parameters and, for an entry with a thickness,
    // the material height.
    undo->BeginGroup();
    undo->Push(std::make_unique<UndoReplaceCutSetting>(layer, copy, true));
    // An entry without a thickness leaves the material height alone. With thickness 3 and a
    // current height of 5, the undo item receives 3 as the new and 5 as the old value.
    if (!entry->HasNoThickness()) {
        const float old = app->document ? app->document->materialHeight : 0.0f;
        undo->Push(std::make_unique<UndoEditMaterialHeight>(entry->Thickness, old));
    }
    undo->EndGroup();
    SendLaserEvent(LaserEventId::LayerListChanged);
    return true;
}

void CutLibraryWidget::on_pbAssign_clicked() { ApplyEntryToLayer(false); }
void CutLibraryWidget::on_pbLink_clicked() { ApplyEntryToLayer(true); }

// ---- create and edit entries -------------------------------------------------------

void CutLibraryWidget::on_pbCreate_clicked()
{
    CutSetting* layer = UsableLayer(layerQuery);
    if (!layer)
        return;
    *scratch = *layer;
    // The layer was copied into scratch above, so later changes to it do not reach the new entry.
    // OnOk reads editMode to decide what the form means: 1 creates an entry, 2 edits an existing
    // one, 0 means no form is open.
    editMode = 1;
    swPanes->setCurrentWidget(pgEdit);
    // Image and fill settings start without a thickness; the user can still untick the box.
    const bool noThickness = IsImageSetting(*scratch) || scratch->HasFill();
    cbNoThickness->setChecked(noThickness);
    if (noThickness)
        neThickness->SetValue(-1.0f);
    neThickness->setEnabled(!noThickness);
    leNoThickTitle->setEnabled(noThickness);
    lblNoThickTitle->setEnabled(noThickness);
}

// QCheckBox emits clicked for user actions but not for setChecked(), so on_pbCreate_clicked and
// ShowEditPage set these enabled states themselves.
void CutLibraryWidget::on_cbNoThickness_clicked(bool checked)
{
    neThickness->setEnabled(!checked);
    leNoThickTitle->setEnabled(checked);
    lblNoThickTitle->setEnabled(checked);
}

// Builds an entry from the form and the setting held in scratch. On false, keepPage tells OnOk
// what the user chose: true keeps the form open for completion, false closes it with no entry
// added.
bool CutLibraryWidget::CreateEntryFromForm(bool& keepPage)
{
    keepPage = false;
    const QString material = leMaterial->text().trimmed();
    const QString description = leDescription->text().trimmed();
    const bool noThickness = cbNoThickness->isChecked();
    const float thickness = noThickness ? -1.0f : neThickness->GetValue();
    const QString title = noThickness ? leNoThickTitle->text().trimmed() : QString();
    // The lengths are measured after trimming, so " A " counts as one character and is refused,
    // while "Ply" passes.
    if (material.size() < 2 || description.size() < 2) {
        keepPage = MessageBoxWarning(tr("Missing name or description"),
                                     tr("You have skipped either the material name or description. We need both.\n"
                                        "Would you like to go back and fill in the missing info?"),
                                     true, true, this);
        return false;
    }
    CutLibraryEntry* entry = Library().AddEntry(material, thickness, description, title, *scratch, false);
    AddEntryToTree(entry, false, true);
    return true;
}

void CutLibraryWidget::ShowEditPage(const CutLibraryEntry* entry)
{
    editMode = 2;
    // The id is kept rather than the pointer, so ApplyNameEdit can look the entry up again and
    // notice when it no longer exists.
    editedEntryId = entry->Id;
    leMaterial->setText(entry->Material);
    // Any negative thickness is shown as "no thickness", the same as the entry's own mark for it.
    const bool none = entry->HasNoThickness() || entry->Thickness < 0;
    cbNoThickness->setChecked(none);
    neThickness->setEnabled(!none);
    neThickness->SetValue(entry->Thickness);
    leNoThickTitle->setEnabled(none);
    lblNoThickTitle->setEnabled(none);
    leNoThickTitle->setText(entry->NoThickTitle);
    leDescription->setText(entry->Description);
    swPanes->setCurrentWidget(pgEdit);
}

void CutLibraryWidget::on_pbEditDesc_clicked()
{
    const CutLibraryEntry* entry = GetSelectedEntry();
    if (!entry || entry->Locked)
        return;
    ShowEditPage(entry);
}

// Writes the form back into the edited entry. False keeps the form open because a name is too
// short; an entry that has disappeared returns true, so OnOk closes the form.
bool CutLibraryWidget::ApplyNameEdit()
{
    CutLibrary& library = Library();
    CutLibraryEntry* entry = library.FindEntryById(editedEntryId);
    if (!entry)
        return true;
    const QString material = leMaterial->text().trimmed();
    const QString description = leDescription->text().trimmed();
    const QString title = leNoThickTitle->text().trimmed();
    if (material.size() < 2 || description.size() < 2)
        return false;
    // The item goes before the fields change, because its place in the tree follows from material,
    // thickness and description. AddEntryToTree puts it back under the new values, and OnOk prunes
    // branches left empty.
    delete FindEntryItem(entry);
    // Taken before any field is changed; afterwards the old path could no longer be derived to
    // find the layers linked to it.
    const QString oldLink = entry->GetLinkPath();
    if (entry->Material != material) {
        // The old name must be released before it is overwritten. An unchanged material skips
        // this, so its reference stays as it is.
        library.ReleaseMaterialRef(entry->Material);
        entry->Material = material;
        library.AddMaterialRef(material);
    }
    // Thickness and title exclude each other: an entry that goes from no thickness with the title
    // "Engrave" to a thickness of 3 loses the title.
    if (cbNoThickness->isChecked()) {
        entry->Thickness = CutLibraryEntry::NoThickness;
        entry->NoThickTitle = title;
    } else {
        entry->Thickness = neThickness->GetValue();
        entry->NoThickTitle.clear();
    }
    entry->Description = description;
    // The entry is found under its new path from now on, and the layers of
    // the open project that linked to it follow it there.
    const QString newLink = entry->GetLinkPath();
    if (newLink != oldLink) {
        entry->Setting->LinkPath = newLink;
        library.RebuildLinkMap();
        AppState* app = AppState::Current();
        // Both layer lists are searched, and every layer with the old path is updated, since
        // several can link to one entry. Empty slots are skipped.
        for (auto* list : {&app->vectorLayers, &app->imageLayers}) {
            for (auto& layer : *list) {
                if (layer && layer->LinkPath == oldLink)
                    layer->LinkPath = newLink;
            }
        }
        SendLaserEvent(LaserEventId::LayerListChanged);
    }
    AddEntryToTree(entry, false, true);
    return true;
}

// Shared by the OK button and Return in the description field. An early return leaves editMode as
// it was, so the next OK tries the same action again.
void CutLibraryWidget::OnOk()
{
    if (editMode == 1) {
        bool keepPage = false;
        if (!CreateEntryFromForm(keepPage) && keepPage)
            return;
    } else if (editMode == 2) {
        if (!ApplyNameEdit())
            return;
    }
    swPanes->setCurrentWidget(pgButtons);
    editMode = 0;
    PruneEmptyTreeItems();
    SaveAfterChange();
    on_twCuts_itemSelectionChanged();
}

void CutLibraryWidget::on_pbOK_clicked() { OnOk(); }
void CutLibraryWidget::on_leDescription_returnPressed() { OnOk(); }

// Nothing has to be undone here, because the form's values reach the library only through OnOk.
void CutLibraryWidget::on_pbCancel_clicked()
{
    swPanes->setCurrentWidget(pgButtons);
    editMode = 0;
}

void CutLibraryWidget::on_pbEditMat_clicked()
{
    CutLibraryEntry* entry = GetSelectedEntry();
    if (!entry || entry->Locked || !entryEditor)
        return;
    // The editor works directly on the entry's setting. False means it was not changed, so neither
    // the file nor the icon needs updating.
    if (!entryEditor(*entry->Setting))
        return;
    SaveAfterChange();
    if (QTreeWidgetItem* item = FindEntryItem(entry))
        SetEntryIcon(entry, item);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

// Acts on the selected entry, not on the item passed in.
void CutLibraryWidget::on_twCuts_itemDoubleClicked(QTreeWidgetItem*, int)
{
    const CutLibraryEntry* entry = GetSelectedEntry();
    if (entry && !entry->Locked)
        on_pbEditMat_clicked();
}

void CutLibraryWidget::on_pbDelete_clicked()
{
    CutLibraryEntry* entry = GetSelectedEntry();
    if (!entry || entry->Locked)
        return;
    const bool shift = InputModifiers::Shift();
    // Holding Shift short-circuits the test, so the question is never shown.
    if (shift || MessageBoxWarning(tr("Delete Library Entry"),
                                   tr("Are you sure you want to delete this entry? (press Shift to bypass this "
                                      "message)"),
                                   true, false, this)) {
        // The tree item is removed while the entry still exists, because FindEntryItem needs the
        // entry to find it.
        delete FindEntryItem(entry);
        Library().DeleteEntry(entry->Id);
        PruneEmptyTreeItems();
        SaveAfterChange();
    }
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
    on_twCuts_itemSelectionChanged();
}

// Adds the copy to the library first and then opens it for editing, so "Cut" becomes "Cut_copy" at
// once. Cancelling the form afterwards keeps the copy under that name.
void CutLibraryWidget::on_pbDuplicate_clicked()
{
    const CutLibraryEntry* entry = GetSelectedEntry();
    if (!entry)
        return;
    CutLibraryEntry* copy = Library().AddEntry(entry->Material, entry->Thickness,
                                               entry->Description + QStringLiteral("_copy"), entry->NoThickTitle,
                                               *entry->Setting, false);
    // Cleared first so that the copy ends up as the only selected item.
    twCuts->clearSelection();
    AddEntryToTree(copy, true, true);
    // This sets edit mode 2, so OK renames the copy instead of creating another entry.
    ShowEditPage(copy);
    PruneEmptyTreeItems();
    SaveAfterChange();
}

// ---- merge -----------------------------------------------------------------------

void CutLibraryWidget::on_pbMerge_clicked()
{
    CutLibrary& library = Library();
    // The merge reads your library from its file: unsaved changes (or a
    // library without a file) are saved first, or the merge does not start.
    if ((library.IsModified() || library.GetFilePath().isEmpty()) && !SaveLibrary(false))
        return;
    const QStringList chosen = ShowFileDialog(this, tr("Merge Cut Library"),
                                              {tr("Kestrelux Cut Libraries (*.ckx)")}, GetLibraryStartFolder(),
                                              FileDialogOpenOne);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    CutLibraryMergeWidget dialog(this);
    QString failedPath;
    QString reason;
    // Two files are opened here, so failedPath is needed to tell the user which one could not be
    // read.
    if (!dialog.Merger().Open(library.GetFilePath(), chosen.first(), &failedPath, &reason)) {
        MessageBoxCritical(tr("Library load failed"), tr("The library failed to load (%1)").arg(failedPath) +
                                                          QStringLiteral("\n") + reason,
                           false, false, this);
        return;
    }
    dialog.SetTargetPath(library.GetFilePath());
    // The timer is set before the dialog runs and fires from its event loop, so the merge starts
    // with the dialog already up. With the dialog as context object, the call is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(10, &dialog, &CutLibraryMergeWidget::DoMerge);
    const int result = dialogRunner ? dialogRunner(&dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.TargetPath().isEmpty())
        return;
    const QString target = dialog.TargetPath();
    // The result is read into a separate library, so a failed or partial load leaves the current
    // one as it was.
    CutLibrary merged;
    if (!merged.Load(target) || merged.IsPartial()) {
        MessageBoxCritical(tr("Library load failed"), tr("The library failed to load (%1)").arg(target), false, false,
                           this);
        return;
    }
    library = merged;
    if (AppState::Current()->deviceProfile)
        SetDeviceLibraryPath(target);
    // The contents have just been read from the target file, so there is nothing left to save.
    library.SetModified(false);
    SelectCurrentLibrary();
    // The tree still shows the entries of the replaced library until it is rebuilt, so this has to
    // follow the assignment.
    RebuildTree(false);
    SendLaserEvent(LaserEventId::CutLibraryChanged);
}
