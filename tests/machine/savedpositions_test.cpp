/*
 * Checks the saved positions from three sides: the editor that changes the list, the move panel
 * that sends the head to an entry, and the reading of the list from JSON. The editor works on a
 * copy, which reaches the device profile on OK and is dropped on Cancel. Rows of the tree and
 * records of that copy have to stay in step through dragging, sorting and deleting. The panel's
 * moves end in a recording protocol, so a test can compare the coordinates sent.
 */
#include "machine/storedcoordinateseditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "machine/core_machinecontrol.h"
#include "machine/movelaserwidget.h"
#include "services/preferences.h"
#include "support/jogrecordingprotocol.h"

namespace {

// Adds moves with Z to the log, so that the tests can tell them from the plain "MoveTo" entries by
// their first word.
class PositionsRecorder : public JogRecordingProtocol
{
public:
    bool MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute) override
    {
        moves << QStringLiteral("MoveToXYZ %1 %2 %3 %4 %5 %6 %7")
                     .arg(N(x), N(y), N(z), N(speedXY), N(speedZ), N(power), absolute ? "abs" : "rel");
        return true;
    }
};

UserCoordinate SavedAt(const char* name, float x, float y, float z = 0, bool withZ = false)
{
    return UserCoordinate{QString::fromUtf8(name), x, y, z, withZ};
}

class SavedPositions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.preferences = MakeOwned<Preferences>();
        machine = new PositionsRecorder;
        // The state deletes the recorder through this deleter; `machine` is a second pointer for
        // the tests and must not be deleted.
        state.protocol = Owned<Protocol>(machine, [](Protocol* p) { delete p; });
        device.Width = 600;
        device.Height = 400;
        state.deviceProfile = &device;
    }
    // The device is declared after the state and so destroyed before it; clearing the pointer
    // keeps the state from holding a dead profile.
    void TearDown() override { state.deviceProfile = nullptr; }

    // A missing child is reported by name, but null is still returned, so a caller that uses it
    // directly crashes after the message.
    template <class T>
    T* Child(QWidget* parent, const char* name) const
    {
        T* w = parent->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // The coordinates are the position that new entries take over. `tree` and `name` point into
    // the returned editor and are valid just as long as it lives.
    std::unique_ptr<StoredCoordinatesEditor> OpenEditor(float x = 0, float y = 0, float z = 0)
    {
        auto editor = std::make_unique<StoredCoordinatesEditor>(nullptr, &device, x, y, z, true);
        editor->show();
        tree = Child<QTreeWidget>(editor.get(), "twList");
        name = Child<QLineEdit>(editor.get(), "leName");
        return editor;
    }

    AppState state;
    DeviceProfile device;
    PositionsRecorder* machine = nullptr;   // owned by the state
    QTreeWidget* tree = nullptr;
    QLineEdit* name = nullptr;
};

TEST_F(SavedPositions, EditAfterDrag)
{
    device.UserCoords = {SavedAt("first", 1, 1), SavedAt("second", 2, 2), SavedAt("third", 3, 3)};
    auto editor = OpenEditor();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // The user picks "first", then drags it below "third" (the tree moves
    // the row itself and reports the move).
    QTreeWidgetItem* first = tree->topLevelItem(0);
    tree->setCurrentItem(first);
    // Selecting a row from code sends no click, so the slot is called by name. The name and
    // argument types must match the slot, since a mismatch shows up merely as a warning at run
    // time.
    QMetaObject::invokeMethod(editor.get(), "on_twList_itemClicked", Q_ARG(QTreeWidgetItem*, first), Q_ARG(int, 0));
    // The row is taken out before it is put back, so index 2 counts in the remaining two rows and
    // means the end: second, third, first.
    tree->insertTopLevelItem(2, tree->takeTopLevelItem(0));
    // Sends the tree's own signal, from which the editor learns to move the record along with the
    // row.
    QMetaObject::invokeMethod(tree, "itemMoved", Q_ARG(int, 0), Q_ARG(int, 2));
    // The typed name lands on the record that was picked.
    name->setText(QStringLiteral("renamed"));
    Child<QDoubleSpinBox>(editor.get(), "sbXPos")->setValue(9);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "renamed");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "second");

    // Deleting the row now at the top removes "second", not the renamed one.
    tree->setCurrentItem(tree->topLevelItem(0));
    Child<QPushButton>(editor.get(), "pbDelete")->click();
    Child<QDialogButtonBox>(editor.get(), "buttonBox")->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(device.UserCoords.size(), 2);
    EXPECT_EQ(device.UserCoords[0].Name, "third");
    EXPECT_EQ(device.UserCoords[1].Name, "renamed");
    EXPECT_FLOAT_EQ(device.UserCoords[1].XPos, 9.0f);
    // Y was not edited, so the renamed record still has the 1 of "first"; this shows that name and
    // X went to the same record.
    EXPECT_FLOAT_EQ(device.UserCoords[1].YPos, 1.0f);
}

TEST_F(SavedPositions, AddSortDeleteAndCancel)
{
    auto editor = OpenEditor(12, 34, 5);
    auto* add = Child<QPushButton>(editor.get(), "pbAddNew");
    add->click();
    add->click();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "<None>");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "X: 12.00, Y: 34.00");
    // The list text shows X and Y alone, so Z has to be checked in the working list.
    EXPECT_EQ(editor->WorkingList()[0].ZPos, 5.0f);

    for (int i = 0; i < 2; ++i) {
        tree->setCurrentItem(tree->topLevelItem(i));
        QMetaObject::invokeMethod(editor.get(), "on_twList_itemClicked", Q_ARG(QTreeWidgetItem*, tree->topLevelItem(i)),
                                  Q_ARG(int, 0));
        name->setText(i == 0 ? QStringLiteral("b") : QStringLiteral("a"));
    }
    // A new entry becomes the one being edited without a click, so the name typed next belongs to
    // it.
    add->click();
    name->setText(QStringLiteral("A"));
    Child<QPushButton>(editor.get(), "pbSortByName")->click();
    QStringList order;
    for (const UserCoordinate& c : editor->WorkingList())
        order << c.Name;
    // "A" was added last and still comes before "a", so names that differ in case are not treated
    // as equal.
    EXPECT_EQ(order, (QStringList{"A", "a", "b"}));

    // Deleting everything disables the edit group and empties the name.
    auto* remove = Child<QPushButton>(editor.get(), "pbDelete");
    // The loop relies on each click removing one row; it would not end otherwise.
    while (tree->topLevelItemCount() > 0) {
        tree->setCurrentItem(tree->topLevelItem(0));
        remove->click();
    }
    EXPECT_FALSE(Child<QGroupBox>(editor.get(), "grpEditInfo")->isEnabled());
    EXPECT_TRUE(name->text().isEmpty());

    // After the list was emptied, adding still works, and Cancel must keep even this entry out of
    // the device.
    add->click();
    Child<QDialogButtonBox>(editor.get(), "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(device.UserCoords.isEmpty());
}

TEST_F(SavedPositions, ComboShowsZEntriesAndMovesInsideTheBed)
{
    // "Far" lies outside the 600 x 400 bed on both axes, so its move has to be limited.
    device.UserCoords = {SavedAt("Home", 1, 2, 3, true), SavedAt("Far", 5000, -20)};
    MoveLaserWidget panel;
    Core_MachineControl control;
    panel.ConnectTo(&control);
    panel.RefreshSavedPositions();
    auto* combo = Child<QComboBox>(&panel, "cbSavedPositions");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Home {Z}");
    EXPECT_EQ(combo->itemText(1), "Far");
    EXPECT_TRUE(combo->isEnabled());

    machine->answers["SupportsZAxis"] = true;
    QMetaObject::invokeMethod(&panel, "on_cbSavedPositions_activated", Q_ARG(int, 1));
    QMetaObject::invokeMethod(&panel, "on_cbSavedPositions_activated", Q_ARG(int, 0));
    QMetaObject::invokeMethod(&panel, "on_cbSavedPositions_activated", Q_ARG(int, 2));   // beyond: nothing
    ASSERT_EQ(machine->moves.size(), 2);
    // 5000 is cut to the bed width of 600 and -20 is raised to 0.
    EXPECT_TRUE(machine->moves[0].startsWith("MoveTo 600 0 ")) << machine->moves[0].toStdString();
    EXPECT_TRUE(machine->moves[1].startsWith("MoveToXYZ 1 2 3 ")) << machine->moves[1].toStdString();
    EXPECT_EQ(Child<QLabel>(&panel, "lblXPos")->text(), "X: 1.00");
    float gx = 0, gy = 0;
    panel.GetGoToPosition(gx, gy);
    EXPECT_FLOAT_EQ(gx, 1.0f);

    // Without Z support the Z entry moves X and Y only.
    machine->answers["SupportsZAxis"] = false;
    QMetaObject::invokeMethod(&panel, "on_cbSavedPositions_activated", Q_ARG(int, 0));
    EXPECT_TRUE(machine->moves.last().startsWith("MoveTo 1 2 ")) << machine->moves.last().toStdString();
}

TEST(SavedPositionsRead, UserCoordsAreBoundedAndTyped)
{
    // The number and the string are no objects and are dropped. In the first object "7" is text,
    // so Y becomes 0, and IncludeZ is a number instead of a boolean, so it reads as false. The
    // second has a name of over a million characters and an X that no float can hold.
    QJsonArray list{1, "text", QJsonObject{{"Name", "ok"}, {"XPos", 5}, {"YPos", "7"}, {"IncludeZ", 1}},
                    QJsonObject{{"Name", QString(1 << 20, QLatin1Char('n'))}, {"XPos", 1e300}}};
    // Pushes the list far past the limit, so the reader has to stop at kMaxUserCoords.
    for (int i = 0; i < 10000; ++i)
        list.append(QJsonObject{{"Name", QString::number(i)}});
    DeviceProfile p;
    p.ReadJson(QJsonObject{{"Name", "GRBL"}, {"Type", "Serial"}, {"UserCoords", list}});
    ASSERT_EQ(p.UserCoords.size(), kMaxUserCoords);
    EXPECT_EQ(p.UserCoords[0].Name, "ok");
    EXPECT_FLOAT_EQ(p.UserCoords[0].XPos, 5.0f);
    EXPECT_FLOAT_EQ(p.UserCoords[0].YPos, 0.0f);
    EXPECT_FALSE(p.UserCoords[0].IncludeZ);
    EXPECT_EQ(p.UserCoords[1].Name.size(), kMaxUserCoordNameLength);
    // 1e300 does not fit a float, so it reads as 0 rather than infinity.
    EXPECT_FLOAT_EQ(p.UserCoords[1].XPos, 0.0f);

    // An empty list writes no key.
    p.UserCoords.clear();
    QJsonObject json;
    p.WriteJson(json, false);
    EXPECT_FALSE(json.contains("UserCoords"));
}

} // namespace
