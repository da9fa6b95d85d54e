/*
 * Edits a copy of a device profile's saved positions and writes it back only on OK. The first show
 * fills the tree from the profile; each row holds an integer key and the record itself sits in a
 * hash under that key. Clicking a row loads its record into the edit fields, and every edit goes
 * through CurrentRecord() to the hash and then back to the row's text. The order of the rows is
 * the order of the result, so sorting and dragging never touch the hash.
 */
#include "machine/storedcoordinateseditor.h"

#include <QPushButton>

#include <algorithm>

#include "devicecore/deviceprofile.h"
#include "foundation/displayunits.h"
#include "ui_storedcoordinateseditor.h"

namespace {
// Item data slot that holds a row's record key. It is the only link between a row and its record,
// so code that creates a row must set it.
constexpr int kStoredCoordKeyRole = Qt::UserRole + 1;
}

StoredCoordinatesEditor::StoredCoordinatesEditor(QWidget* parent, DeviceProfile* profile, float x, float y, float z,
                                                 bool zAvailable)
    : QDialog(parent)
    , ui(std::make_unique<Ui::StoredCoordinatesEditor>())
    , profile(profile)
    , currentX(x)
    , currentY(y)
    , currentZ(z)
    , zAvailable(zAvailable)
{
    qRegisterMetaType<UserCoordinate>("USER_COORD");
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    for (QDoubleSpinBox* box : {ui->sbXPos, ui->sbYPos, ui->sbZPos})
        SetupDistanceSpinBox(box, 0, 10000, 1, 2);
}

StoredCoordinatesEditor::~StoredCoordinatesEditor() = default;

// Converts from mm to the display unit and shows four decimals when the unit mode is above 1, else
// two. With a factor of 1 an X of 12.5 mm reads "12.50"; with 1/25.4 and four decimals 25.4 mm
// reads "1.0000".
QString StoredCoordinatesEditor::PositionText(const UserCoordinate& c)
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const int decimals = units.mode > 1 ? 4 : 2;
    auto number = [&](float mm) { return QString::number(double(mm) * units.distanceFactor, 'f', decimals); };
    if (c.IncludeZ)
        return QStringLiteral("X: %1, Y: %2, Z: %3").arg(number(c.XPos), number(c.YPos), number(c.ZPos));
    return QStringLiteral("X: %1, Y: %2").arg(number(c.XPos), number(c.YPos));
}

// Walks the top-level rows from first to last and looks each record up by its key, so a moved row
// needs no bookkeeping in the hash.
QVector<UserCoordinate> StoredCoordinatesEditor::WorkingList() const
{
    QVector<UserCoordinate> list;
    for (int i = 0; i < ui->twList->topLevelItemCount(); ++i)
        list.append(records.value(ui->twList->topLevelItem(i)->data(0, kStoredCoordKeyRole).toInt()));
    return list;
}

void StoredCoordinatesEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show loads the list; loading again on a later show would discard edits not
    // yet written back.
    if (!firstShow)
        return;
    firstShow = false;
    if (!profile)
        return;
    ui->cbIncludeZ->setEnabled(zAvailable);
    // At most kMaxEntries positions are taken over, the same limit that pbAddNew obeys.
    RebuildTree(profile->UserCoords.mid(0, kMaxEntries));
}

// Keys come from a counter that is not reset, not even by RebuildTree(), so a deleted record's key
// is not given to another one. The new row goes to the end of the tree, which owns it.
QTreeWidgetItem* StoredCoordinatesEditor::AddItem(const UserCoordinate& c)
{
    const int key = nextKey++;
    records.insert(key, c);
    auto* item = new QTreeWidgetItem(ui->twList, {c.Name, PositionText(c)});
    item->setData(0, kStoredCoordKeyRole, key);
    // Without this flag a row dropped onto another would become its child, and WorkingList() reads
    // top-level rows only.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    return item;
}

void StoredCoordinatesEditor::RebuildTree(const QVector<UserCoordinate>& list)
{
    // Clearing the tree deletes its rows, so currentItem has to be reset as well or it would point
    // at a freed row.
    ui->twList->clear();
    records.clear();
    currentItem = nullptr;
    for (const UserCoordinate& c : list)
        AddItem(c);
    ui->pbAddNew->setEnabled(ui->twList->topLevelItemCount() < kMaxEntries);
}

void StoredCoordinatesEditor::LoadItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const UserCoordinate c = records.value(item->data(0, kStoredCoordKeyRole).toInt());
    const float factor = CurrentDisplayUnits().distanceFactor;
    // Filling the fields fires their change slots while currentItem is still the previous row.
    // With the flag set CurrentRecord() returns null; otherwise the new row's name and position
    // would be written into the previous record.
    updating = true;
    ui->leName->setText(c.Name);
    ui->sbXPos->setValue(double(c.XPos) * factor);
    ui->sbYPos->setValue(double(c.YPos) * factor);
    ui->sbZPos->setValue(double(c.ZPos) * factor);
    ui->cbIncludeZ->setChecked(c.IncludeZ);
    updating = false;
    ui->grpEditInfo->setEnabled(true);
    currentItem = item;
}

// Returns null while the fields are being filled, which turns the edit slots into no-ops. The
// pointer leads into the hash, so use it at once: adding or removing a record can invalidate it.
UserCoordinate* StoredCoordinatesEditor::CurrentRecord()
{
    if (updating || !currentItem)
        return nullptr;
    auto it = records.find(currentItem->data(0, kStoredCoordKeyRole).toInt());
    return it == records.end() ? nullptr : &*it;
}

void StoredCoordinatesEditor::RecordChanged()
{
    if (UserCoordinate* c = CurrentRecord()) {
        currentItem->setText(0, c->Name);
        currentItem->setText(1, PositionText(*c));
    }
}

void StoredCoordinatesEditor::on_twList_itemClicked(QTreeWidgetItem* item, int) { LoadItem(item); }

void StoredCoordinatesEditor::on_pbAddNew_clicked()
{
    if (ui->twList->topLevelItemCount() >= kMaxEntries)
        return;
    UserCoordinate c;
    c.Name = QStringLiteral("<None>");
    c.XPos = currentX;
    c.YPos = currentY;
    c.ZPos = currentZ;
    // The order matters: the row must exist before it can be made current, and setCurrentItem()
    // does not fire itemClicked, so the fields are loaded by an explicit call.
    QTreeWidgetItem* item = AddItem(c);
    ui->twList->setCurrentItem(item);
    LoadItem(item);
    ui->leName->setFocus();
    ui->pbAddNew->setEnabled(ui->twList->topLevelItemCount() < kMaxEntries);
}

void StoredCoordinatesEditor::on_pbDelete_clicked()
{
    QTreeWidgetItem* item = ui->twList->currentItem();
    if (!item)
        return;
    // The key is read from the row, so the record goes first and the row after it.
    records.remove(item->data(0, kStoredCoordKeyRole).toInt());
    if (currentItem == item)
        currentItem = nullptr;
    delete item;
    ui->pbAddNew->setEnabled(true);
    // Deleting the current row lets the tree choose another current one; the fields follow it.
    // None is left once the list is empty, and then the edit group is disabled.
    QTreeWidgetItem* next = ui->twList->currentItem();
    if (next) {
        LoadItem(next);
    } else {
        currentItem = nullptr;
        updating = true;
        ui->leName->clear();
        updating = false;
        ui->grpEditInfo->setEnabled(false);
    }
}

void StoredCoordinatesEditor::on_buttonBox_accepted()
{
    if (profile)
        profile->UserCoords = WorkingList();
    accept();
}

void StoredCoordinatesEditor::on_leName_textChanged(const QString& text)
{
    if (UserCoordinate* c = CurrentRecord()) {
        c->Name = text;
        RecordChanged();
    }
}

void StoredCoordinatesEditor::on_sbXPos_valueChanged(double value)
{
    if (UserCoordinate* c = CurrentRecord()) {
        // The field holds display units and the record mm: 2 typed at a factor of 1/25.4 is stored
        // as 50.8.
        c->XPos = float(value / CurrentDisplayUnits().distanceFactor);
        RecordChanged();
    }
}

void StoredCoordinatesEditor::on_sbYPos_valueChanged(double value)
{
    if (UserCoordinate* c = CurrentRecord()) {
        c->YPos = float(value / CurrentDisplayUnits().distanceFactor);
        RecordChanged();
    }
}

void StoredCoordinatesEditor::on_sbZPos_valueChanged(double value)
{
    if (UserCoordinate* c = CurrentRecord()) {
        c->ZPos = float(value / CurrentDisplayUnits().distanceFactor);
        RecordChanged();
    }
}

void StoredCoordinatesEditor::on_cbIncludeZ_stateChanged(int state)
{
    if (UserCoordinate* c = CurrentRecord()) {
        c->IncludeZ = state != Qt::Unchecked;
        RecordChanged();
    }
}

// Sorts key and record pairs taken from the rows, then rebuilds the rows with their old keys.
// Names compare by character code, so "B" comes before "a" and "10" before "9"; equal names keep
// their order.
void StoredCoordinatesEditor::on_pbSortByName_clicked()
{
    // The edit fields stay on the record they show.
    const int shown = currentItem ? currentItem->data(0, kStoredCoordKeyRole).toInt() : -1;
    QVector<QPair<int, UserCoordinate>> keyed;
    for (int i = 0; i < ui->twList->topLevelItemCount(); ++i) {
        const int key = ui->twList->topLevelItem(i)->data(0, kStoredCoordKeyRole).toInt();
        keyed.append({key, records.value(key)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.second.Name < b.second.Name; });
    ui->twList->clear();
    currentItem = nullptr;
    for (const auto& k : keyed) {
        auto* item = new QTreeWidgetItem(ui->twList, {k.second.Name, PositionText(k.second)});
        item->setData(0, kStoredCoordKeyRole, k.first);
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        // Keys start at 0, so the -1 used when no row was being edited matches nothing.
        if (k.first == shown) {
            currentItem = item;
            ui->twList->setCurrentItem(item);
        }
    }
}

void StoredCoordinatesEditor::on_twList_itemMoved(int, int)
{
    // Each row carries its record's key: the list follows the rows and the
    // edit fields stay on the record they show.
}
