/*
 * Edits shortcuts straight in the action registry, so the dialog holds no pending copy of them.
 * Choosing a category or typing a search fills the command list, selecting a command sets
 * currentAction_, and finishing a key entry checks it and stores it for that action. The
 * constructor records the shortcuts before any edit. Accepting saves the registry to the hotkeys
 * file, while rejecting writes the recorded shortcuts back.
 */
#include "services/hotkeyeditor.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidgetItem>

#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/actionregistry.h"
#include "ui_hotkeyeditor.h"

namespace {

// Compares meta-objects by address, so a subclass with its own Q_OBJECT does not match, unlike
// with qobject_cast. A null object gives false.
bool IsExactlyOfClass(const QObject* object, const QMetaObject& type)
{
    return object && object->metaObject() == &type;
}

}  // namespace

HotKeyEditor::HotKeyEditor(ActionRegistry* registry, QWidget* parent, const QString& hotkeysPath)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::HotKeyEditor>())
    , registry_(registry)
    , hotkeysPath_(hotkeysPath.isEmpty() ? GetSettingsFolder() + QStringLiteral("/hotkeys.json") : hotkeysPath)
{
    // Also connects the on_ slots by object name, which PopulateCategories at the end of the
    // constructor relies on to fill the command list.
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui_->twCommands->setSortingEnabled(true);
    ui_->twCommands->header()->setSortIndicatorShown(true);
    ui_->twCommands->sortByColumn(0, Qt::AscendingOrder);
    uncategorized_ = tr("Uncategorized");
    // Keys accepted without Ctrl or Alt, spelled as they are compared with the portable key text.
    // F5 passes alone, F4 does not.
    freeKeys_ = {QStringLiteral("PgUp"),  QStringLiteral("PgDn"),       QStringLiteral("PrintScrn"),
                 QStringLiteral("ScrollLock"), QStringLiteral("Pause"), QStringLiteral("Break"),
                 QStringLiteral("F5"),    QStringLiteral("F6"),         QStringLiteral("F7"),
                 QStringLiteral("F8"),    QStringLiteral("F9"),         QStringLiteral("F10"),
                 QStringLiteral("F11"),   QStringLiteral("F12")};
    // Must run before the first edit, as reject() restores exactly these values. An action listed
    // in two categories is simply recorded twice with the same shortcut.
    for (const ActionCategory* category : registry_->Categories())
        for (QAction* action : category->actions)
            opening_.insert(action, action->shortcut());
    PopulateCategories();
}

HotKeyEditor::~HotKeyEditor() = default;

// Rebuilds the category list and selects its first row, whose change signal in turn fills the
// command list. Called again after a reset or an import.
void HotKeyEditor::PopulateCategories()
{
    ui_->lwCategories->clear();
    for (auto it = registry_->Categories().cbegin(); it != registry_->Categories().cend(); ++it) {
        const ActionCategory* category = it.value();
        if (category->actions.isEmpty())
            continue;
        QString label;
        // A menu titled "&File" is listed as "File Menu", its mnemonic mark removed; a tool bar
        // uses its window title.
        if (category->name.isEmpty())
            label = uncategorized_;
        else if (IsExactlyOfClass(category->widget, QMenu::staticMetaObject))
            label = static_cast<QMenu*>(category->widget)->title().remove(QLatin1Char('&')) + tr(" Menu");
        else if (IsExactlyOfClass(category->widget, QToolBar::staticMetaObject))
            label = category->widget->windowTitle() + tr(" Toolbar");
        auto* item = new QListWidgetItem(label);
        // The label is translated and decorated, so the registry's own name is kept beside it for
        // the lookup when the row is chosen.
        item->setData(Qt::UserRole, category->name);
        ui_->lwCategories->addItem(item);
    }
    // Key entry stays off until a single command is selected.
    ui_->ksEditKey->setEnabled(false);
    if (ui_->lwCategories->count() > 0)
        ui_->lwCategories->setCurrentRow(0);
}

void HotKeyEditor::AddCommandRow(QAction* action)
{
    auto* item = new QTreeWidgetItem(ui_->twCommands);
    item->setText(0, registry_->GetActionDisplayText(action));
    if (!action->shortcut().isEmpty())
        item->setText(1, action->shortcut().toString(QKeySequence::NativeText));
    item->setToolTip(0, action->toolTip());
    // The selection slot finds the action again by this name, so a row holds no pointer and
    // sorting cannot mix rows up.
    item->setData(0, Qt::UserRole, action->objectName());
}

void HotKeyEditor::FinishCommandRows()
{
    ui_->twCommands->resizeColumnToContents(0);
    ui_->twCommands->resizeColumnToContents(1);
}

void HotKeyEditor::on_lwCategories_currentRowChanged(int row)
{
    // While a search is active the list shows its results, and a category change must not replace
    // them.
    if (!searchText_.isEmpty())
        return;
    ui_->twCommands->clear();
    if (row < 0 || row >= ui_->lwCategories->count())
        return;
    const QString name = ui_->lwCategories->item(row)->data(Qt::UserRole).toString();
    const ActionCategory* category = registry_->Categories().value(name, nullptr);
    if (!category)
        return;
    for (QAction* action : category->actions)
        AddCommandRow(action);
    FinishCommandRows();
}

void HotKeyEditor::ShowSearchResults()
{
    ui_->twCommands->clear();
    for (QAction* action : registry_->SearchActions(searchText_))
        AddCommandRow(action);
    FinishCommandRows();
}

void HotKeyEditor::on_leSearch_textChanged(const QString& text)
{
    // Stored before the branch: the category slot returns early as long as searchText_ is not
    // empty, so clearing the search would otherwise not bring the category back.
    searchText_ = text;
    if (!text.isEmpty())
        ShowSearchResults();
    else
        on_lwCategories_currentRowChanged(ui_->lwCategories->currentRow());
}

void HotKeyEditor::on_twCommands_itemSelectionChanged()
{
    // Dropped first, so each early return below leaves no action that a key entry could change.
    currentAction_ = nullptr;
    const QList<QTreeWidgetItem*> selected = ui_->twCommands->selectedItems();
    if (selected.size() != 1) {
        ui_->ksEditKey->clear();
        ui_->ksEditKey->setEnabled(false);
        return;
    }
    QAction* action = registry_->FindActionByName(selected[0]->data(0, Qt::UserRole).toString());
    if (!action)
        return;
    currentAction_ = action;
    {
        // Signals are held while the command's present shortcut is shown, so that it does not pass
        // for an edit by the user.
        const QSignalBlocker block(ui_->ksEditKey);
        ui_->ksEditKey->setKeySequence(action->shortcut());
    }
    ui_->ksEditKey->setEnabled(true);
}

// Shows the reason and empties the key field. The registry is not touched, so the command keeps
// its former shortcut and its row still shows it.
void HotKeyEditor::RefuseSequence(const QString& text)
{
    ui_->lblStatus->setText(text);
    const QSignalBlocker block(ui_->ksEditKey);
    ui_->ksEditKey->clear();
}

void HotKeyEditor::on_ksEditKey_editingFinished()
{
    if (!currentAction_)
        return;
    const QKeySequence sequence = ui_->ksEditKey->keySequence();
    const QString native = sequence.toString(QKeySequence::NativeText);
    // Keys that the registry finds in use are refused, not taken away from their owner.
    if (QAction* owner = registry_->FindActionByShortcut(sequence)) {
        RefuseSequence(tr("%0 is already used by %1").arg(native, registry_->GetActionDisplayText(owner)));
        return;
    }
    // A sequence can hold several chords, and one bad chord refuses it whole. "Ctrl+K, Ctrl+C"
    // passes, "Shift+A" has neither Ctrl nor Alt and fails. An empty sequence has no parts, so it
    // passes and removes the shortcut.
    const QStringList parts = sequence.toString(QKeySequence::PortableText).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!part.contains(QLatin1String("Alt+")) && !part.contains(QLatin1String("Ctrl+")) &&
            !freeKeys_.contains(part)) {
            RefuseSequence(tr("%0 uses an un-modified character key").arg(native));
            return;
        }
    }
    registry_->SetShortcut(currentAction_, sequence);
    const QList<QTreeWidgetItem*> selected = ui_->twCommands->selectedItems();
    // Reads the shortcut back from the action, so the row shows what is really set.
    if (selected.size() == 1)
        selected[0]->setText(1, currentAction_->shortcut().toString(QKeySequence::NativeText));
}

void HotKeyEditor::on_pbClear_clicked()
{
    if (!currentAction_)
        return;
    {
        const QSignalBlocker block(ui_->ksEditKey);
        ui_->ksEditKey->clear();
    }
    // Called directly because the field's signals were held; the now empty sequence takes the same
    // path as a typed one.
    on_ksEditKey_editingFinished();
}

void HotKeyEditor::on_pbResetAll_clicked()
{
    if (!MessageBoxWarning(tr("Are you sure?"),
                           tr("This will reset all shortcut keys back to their original values.\nAre you sure?"),
                           true, false, this))
        return;
    // The recorded opening shortcuts are left alone, so Cancel undoes a reset as well.
    registry_->ResetToDefaults();
    PopulateCategories();
}

void HotKeyEditor::on_pbExport_clicked()
{
    const QString filter = tr("%1 Hotkey file (*.%2)").arg(ProductInfo::Name(), QStringLiteral("kxhk"));
    const QStringList chosen =
        ShowFileDialog(this, tr("Export Hotkeys"), {filter}, GetDocumentsFolder(), FileDialogSave);
    // No file chosen means the user cancelled, and nothing is written or reported.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    QString error;
    if (!registry_->SaveShortcuts(chosen.first(), &error))
        ui_->lblStatus->setText(tr("The hotkeys were not exported: %1").arg(error));
}

void HotKeyEditor::on_pbImport_clicked()
{
    const QString filter = tr("%1 Hotkey file (*.%2)").arg(ProductInfo::Name(), QStringLiteral("kxhk"));
    const QStringList chosen =
        ShowFileDialog(this, tr("Import Hotkeys"), {filter}, GetDocumentsFolder(), FileDialogOpenOne);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    QString error;
    // Loads into the live registry; only accepting the dialog writes the result to hotkeysPath_,
    // and Cancel puts the recorded shortcuts back. On failure the lists are not rebuilt.
    if (!registry_->LoadShortcuts(chosen.first(), &error)) {
        ui_->lblStatus->setText(tr("The hotkeys were not imported from %1: %2").arg(chosen.first(), error));
        return;
    }
    PopulateCategories();
}

void HotKeyEditor::on_HotKeyEditor_accepted()
{
    QString error;
    // A failed save only warns. The new shortcuts stay in the registry for this run.
    if (!registry_->SaveShortcuts(hotkeysPath_, &error))
        MessageBoxWarning(tr("Hotkey Editor"), tr("The hotkeys could not be saved: %1").arg(error), false, false,
                          this);
}

void HotKeyEditor::reject()
{
    // Nothing was saved: the shortcuts go back to what they were, so the
    // program does not run with keys that vanish at the next start.
    for (auto it = opening_.cbegin(); it != opening_.cend(); ++it)
        registry_->SetShortcut(it.key(), QKeySequence());
    // A second pass, after all recorded actions were cleared. If two commands had swapped Ctrl+1
    // and Ctrl+2, restoring them one at a time would leave both on the same keys for a moment.
    for (auto it = opening_.cbegin(); it != opening_.cend(); ++it)
        registry_->SetShortcut(it.key(), it.value());
    // Comes last, so the old shortcuts are back before rejected() is emitted.
    QDialog::reject();
}
