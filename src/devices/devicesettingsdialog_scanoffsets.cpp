// The scanning-offset group of the device settings: the table editor, its
// ".kxso" files and the transfer to and from a controller that keeps one.
#include "devices/devicesettingsdialog.h"

#include "ui_devicesettingsdialog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <functional>

#include "controller/protocol.h"
#include "devicecore/scanoffsetfile.h"
#include "devices/reverseintervalitementry.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"

namespace {

// Asked until the user declines it; never stored.
bool largeOffsetWarning = true;

// The folder in which both the import and the export dialog open. It is empty when there is no
// application state or no preferences object.
QString ExportFolder()
{
    const AppState* app = AppState::Current();
    return app && app->preferences ? app->preferences->LastExportPath : QString();
}

QString FileFilter()
{
    return DeviceSettingsDialog::tr("Scanning Offsets (*.kxso)");
}

} // namespace

// The flag belongs to the whole process, not to one dialog, so declining the warning silences it
// in later dialogs too until this is called.
void DeviceSettingsDialog::ResetLargeOffsetWarning()
{
    largeOffsetWarning = true;
}

// Puts the entry in front of the first one that is not slower, which keeps a table sorted by speed
// in order. An entry of exactly the same speed is replaced. With speeds 100 and 300, a new 200
// lands at index 1, while a new 300 overwrites the old one.
void DeviceSettingsDialog::InsertScanOffset(const ScanOffsetEntry& entry)
{
    int at = 0;
    while (at < scanOffsets.size() && scanOffsets[at].Speed < entry.Speed)
        ++at;
    if (at < scanOffsets.size() && scanOffsets[at].Speed == entry.Speed)
        scanOffsets[at] = entry;
    else
        scanOffsets.insert(at, entry);
}

// Answers whether the entry may be kept. It asks only in display modes 2 to 5, the inch modes, and
// a speed of 0 or less leaves before the division. Shift over speed is a time in seconds: 0.5 mm
// at 100 mm/s is 0.005 and brings up the question, 0.3 mm is 0.003 and passes.
bool DeviceSettingsDialog::ConfirmLargeOffset(const ScanOffsetEntry& entry)
{
    const int mode = CurrentDisplayUnits().mode;
    if (!largeOffsetWarning || mode < 2 || mode > 5 || entry.Speed <= 0)
        return true;
    // More than 4 ms of travel per line is rare in millimetres, common when
    // millimetre values were typed into inch boxes.
    if (!(entry.LineShift / entry.Speed > 0.004f))
        return true;
    const int choice = MessageBoxWarningChoice(
        tr("Large offset entered"),
        tr("You have entered a large offset, and your units are set to inches.\n"
           "If you are entering offsets provided with a machine, they are\n"
           "likely in mm, and should be entered with Kestrelux set to mm.\n\n"
           "Do you wish to continue?"),
        tr("Yes, continue"), tr("No, cancel"), tr("Don't show this again."), 0, this);
    if (choice == 1)
        return false;
    // The third button does two things: it turns the question off and, by falling through, also
    // accepts the entry.
    if (choice == 2)
        largeOffsetWarning = false;
    return true;
}

// Rebuilds every row from scanOffsets. Unit factors are applied to the shown text only; the
// entries keep their own units, so switching display units does not alter them.
void DeviceSettingsDialog::RefreshScanOffsetTree()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    // Inch values need more digits: a shift of 0.05 mm is 0.00197 in, which three decimals would
    // round to 0.002.
    const int shiftDecimals = units.mode >= 2 && units.mode <= 5 ? 5 : 3;
    // This deletes the old items, so no item pointer may be used after a refresh.
    form->twScanOffset->clear();
    for (int i = 0; i < scanOffsets.size(); ++i) {
        const ScanOffsetEntry& e = scanOffsets[i];
        // Giving the tree as parent appends the row and makes the tree its owner.
        auto* item = new QTreeWidgetItem(form->twScanOffset);
        item->setText(0, QString::number(double(e.Speed * units.speedFactor), 'f', 1));
        item->setText(1, QString::number(double(e.LineShift * units.distanceFactor), 'f', shiftDecimals));
        item->setText(2, QString::number(double(e.StartAdjust * units.distanceFactor), 'f', shiftDecimals));
        // The row finds its entry by position: speeds compared as floats
        // after a unit round trip could name another row.
        item->setData(0, Qt::UserRole, i);
    }
    // No row is selected after a rebuild, so there is nothing to delete.
    form->pbDeleteOffset->setEnabled(false);
}

// The entry goes in as the starting values and comes out as the user's input. It may already be
// overwritten when the large offset question is answered with no, so callers pass a copy and use
// it only on true.
bool DeviceSettingsDialog::RunEntryDialog(ScanOffsetEntry& entry)
{
    ReverseIntervalItemEntry dialog(this);
    dialog.SetEntry(entry);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    entry = dialog.Entry();
    return ConfirmLargeOffset(entry);
}

void DeviceSettingsDialog::on_twScanOffset_itemSelectionChanged()
{
    form->pbDeleteOffset->setEnabled(!form->twScanOffset->selectedItems().isEmpty());
}

void DeviceSettingsDialog::on_pbAddOffset_clicked()
{
    ScanOffsetEntry entry;
    entry.Speed = 100;
    if (!RunEntryDialog(entry))
        return;
    InsertScanOffset(entry);
    RefreshScanOffsetTree();
}

void DeviceSettingsDialog::on_twScanOffset_itemDoubleClicked(QTreeWidgetItem* item, int)
{
    // A missing item becomes -1, which the range check below turns away.
    const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= scanOffsets.size())
        return;
    ScanOffsetEntry entry = scanOffsets[index];
    if (!RunEntryDialog(entry))
        return;
    // The old entry goes first because its speed may have been edited. InsertScanOffset then finds
    // the new place; without the removal, a changed speed would leave both entries in the table.
    scanOffsets.removeAt(index);
    InsertScanOffset(entry);
    RefreshScanOffsetTree();
}

void DeviceSettingsDialog::on_pbDeleteOffset_clicked()
{
    QList<int> rows;
    for (QTreeWidgetItem* item : form->twScanOffset->selectedItems())
        rows.append(item->data(0, Qt::UserRole).toInt());
    // Removing from the highest row down keeps the remaining row numbers valid. With rows 1 and 3
    // selected, removing 1 first would move the other entry to 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        if (row >= 0 && row < scanOffsets.size())
            scanOffsets.removeAt(row);
    RefreshScanOffsetTree();
}

// The file is read and parsed before the user is asked about overwriting, so a file that cannot be
// used never leads to that question, and each early return leaves the table as it was.
void DeviceSettingsDialog::on_pbImportOffsets_clicked()
{
    const QString caption = tr("Import Scanning Offsets");
    const QStringList paths = ShowFileDialog(this, caption, {FileFilter()}, ExportFolder(), FileDialogOpenOne);
    if (paths.isEmpty())
        return;
    const QString path = paths.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBoxWarning(caption, tr("Could not open %1: %2").arg(path, file.errorString()), false, false, this);
        return;
    }
    // Reading one byte past the limit bounds the memory used, yet still lets a file that is too
    // long be told from one of exactly kMaxBytes.
    const QByteArray bytes = file.read(ScanOffsetFile::kMaxBytes + 1);
    if (bytes.isEmpty())
        return;
    ScanOffsetFile::Result result;
    QString error;
    if (!ScanOffsetFile::Read(bytes, result, error)) {
        MessageBoxWarning(caption,
                          tr("The scanning offsets in %1 could not be read: %2.\nThe table was not changed.")
                              .arg(QFileInfo(path).fileName(), error),
                          false, false, this);
        return;
    }
    if (!scanOffsets.isEmpty() &&
        !MessageBoxWarning(caption,
                           tr("Proceeding will overwrite all existing scanning offsets. Are you sure you want to "
                              "continue?"),
                           true, false, this))
        return;
    // File order is kept: the file is the user's table as it was written.
    scanOffsets = result.entries;
    RefreshScanOffsetTree();
    // Skipped entries do not undo the import: the usable ones are already in the table when this
    // notice appears.
    if (result.skipped > 0)
        MessageBoxWarning(caption,
                          tr("%n entries of %1 could not be used and were skipped: a speed must lie between 0 and "
                             "3000 mm/s, a shift between -30 and 30 mm, and a table holds at most 256 entries.",
                             nullptr, result.skipped)
                              .arg(QFileInfo(path).fileName()),
                          false, false, this);
}

void DeviceSettingsDialog::on_pbExportOffsets_clicked()
{
    if (scanOffsets.isEmpty())
        return;
    const QString caption = tr("Export Scanning Offsets");
    const QStringList paths = ShowFileDialog(this, caption, {FileFilter()}, ExportFolder(), FileDialogSave);
    if (paths.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file intact.
    QSaveFile file(paths.first());
    const QByteArray bytes = ScanOffsetFile::Write(scanOffsets);
    // The chain stops at the first step that fails, and a short write counts as a failure, so
    // commit() runs only after all bytes were accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        MessageBoxWarning(caption, tr("Could not write %1: %2").arg(paths.first(), file.errorString()), false,
                          false, this);
}

void DeviceSettingsDialog::on_pbReadOffsets_clicked()
{
    if (!protocol)
        return;
    QVector<ScanOffsetEntry> read;
    // A failed read leaves both the table and the check box as they were.
    if (!protocol->ReadScanOffsets(read))
        return;
    scanOffsets = read;
    // The check box follows the controller: an empty table switches the option off, any entry
    // switches it on.
    form->cbEnableReverseInterval->setChecked(!scanOffsets.isEmpty());
    RefreshScanOffsetTree();
}

// Sends the whole table, including an empty one, and speaks up only on failure.
void DeviceSettingsDialog::on_pbWriteOffsets_clicked()
{
    if (protocol && !protocol->WriteScanOffsets(scanOffsets))
        MessageBoxWarning(tr("Write"), tr("Writing the scanning offsets to the controller failed"), false, false,
                          this);
}
