#pragma once

#include <QDialog>
#include <QHash>
#include <QMetaType>
#include <QVector>

#include <memory>

#include "devicecore/usercoordinate.h"

namespace Ui {
class StoredCoordinatesEditor;
}
class DeviceProfile;
class QTreeWidgetItem;

Q_DECLARE_METATYPE(UserCoordinate)

// "Saved Positions": edits a device's list of named head positions. The
// dialog works on a copy; OK writes it back into the device, Cancel drops
// it. Each row of the list carries the key of its own record, so a row
// dragged to another place keeps its record, and the order written back is
// the order of the rows.
class StoredCoordinatesEditor : public QDialog
{
    Q_OBJECT

public:
    // Most positions one device keeps.
    static constexpr int kMaxEntries = 1000;

    // `x`, `y`, `z` (mm): the head position given to new entries.
    StoredCoordinatesEditor(QWidget* parent, DeviceProfile* profile, float x, float y, float z, bool zAvailable);
    ~StoredCoordinatesEditor() override;

    // The working list in the order of the rows.
    QVector<UserCoordinate> WorkingList() const;
    // "X: 1.00, Y: 2.00" (and ", Z: 3.00" with Z), in the display unit.
    static QString PositionText(const UserCoordinate& c);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_twList_itemClicked(QTreeWidgetItem* item, int column);
    void on_pbAddNew_clicked();
    void on_pbDelete_clicked();
    void on_buttonBox_accepted();
    void on_leName_textChanged(const QString& text);
    void on_sbXPos_valueChanged(double value);
    void on_sbYPos_valueChanged(double value);
    void on_sbZPos_valueChanged(double value);
    void on_cbIncludeZ_stateChanged(int state);
    void on_pbSortByName_clicked();
    void on_twList_itemMoved(int from, int to);

private:
    QTreeWidgetItem* AddItem(const UserCoordinate& c);
    void RebuildTree(const QVector<UserCoordinate>& list);
    void LoadItem(QTreeWidgetItem* item);
    // The record of the row being edited; null without one.
    UserCoordinate* CurrentRecord();
    void RecordChanged();

    std::unique_ptr<Ui::StoredCoordinatesEditor> ui;
    DeviceProfile* profile = nullptr;   // not owned
    float currentX = 0;
    float currentY = 0;
    float currentZ = 0;
    bool zAvailable = false;
    // Records by the key their row carries.
    QHash<int, UserCoordinate> records;
    int nextKey = 0;
    QTreeWidgetItem* currentItem = nullptr;  // the row in the edit fields; the tree owns it
    bool updating = false;
    bool firstShow = true;
};
