// The controller files panel: rows from the protocol, run and delete by
// position or by name, the order and end of a series of deletions.

#include "machine/laserfileswidget.h"

#include "support/recordingprotocol.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// An in-memory controller: the panel lists, runs and deletes against names, and each request that
// succeeds is logged in done. Both ways of deleting end in Delete, so the two modes differ only in
// what the log shows, a position or a name.
class FileStore : public RecordingProtocol
{
public:
    QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    bool byIndex = false;
    int failAt = -1;   // the deletion (counted from 0) that fails
    QStringList done;

    bool ListFiles(QVector<StoredFileEntry>& files, bool) override
    {
        for (const QString& n : names)
            files.append({n, QStringLiteral("info ") + n});
        return true;
    }
    bool DeletesFilesByIndex() override { return byIndex; }
    bool DeleteFile(int index) override { return Delete(QString::number(index), index); }
    bool DeleteFileNamed(const QString& name) override { return Delete(name, names.indexOf(name)); }
    bool RunStoredFile(const QString& name) override
    {
        done << QStringLiteral("run ") + name;
        return true;
    }
    bool RunStoredFileAt(int index) override
    {
        done << QStringLiteral("run #%1").arg(index);
        return true;
    }

private:
    // The index is a position in the list as it stands now. Removing an entry moves the later ones
    // up: once position 1 of a, b, c, d is gone, d is at 2 and no longer at 3. That is why a
    // series by position must begin with the last one.
    bool Delete(const QString& what, int index)
    {
        // The size of done also counts runs, so done has to be empty before a series for failAt to
        // count deletions alone. The default of -1 matches no size.
        if (done.size() == failAt)
            return false;
        done << QStringLiteral("delete ") + what;
        names.removeAt(index);
        return true;
    }
};

void Select(QTreeWidget* tree, std::initializer_list<int> rows)
{
    tree->clearSelection();
    for (int r : rows)
        tree->topLevelItem(r)->setSelected(true);
}

} // namespace

TEST(LaserFilesPanel, ListsRunsAndDeletesThroughTheProtocol)
{
    FileStore store;
    LaserFilesWidget panel;
    panel.currentProtocol = [&] { return static_cast<Protocol*>(&store); };
    panel.heldModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
    panel.UpdateControls(true);
    EXPECT_EQ(panel.RunButton()->text(), "Start");
    store.name = QStringLiteral("Tarnix Pro");
    panel.UpdateRunButtonText();
    EXPECT_EQ(panel.RunButton()->text(), "Queue");

    panel.Refresh();
    QTreeWidget* tree = panel.Files();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    // The first column counts from 1, so the item at index 2 shows 3.
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "3");
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "c");
    EXPECT_EQ(tree->topLevelItem(2)->text(2), "info c");

    Select(tree, {1, 3});
    EXPECT_FALSE(panel.RunButton()->isEnabled()) << "two rows: nothing to run";
    Select(tree, {1});
    ASSERT_TRUE(panel.RunButton()->isEnabled());
    panel.RunButton()->click();
    EXPECT_EQ(store.done, QStringList({"run b"}));

    // By name; then by position, the last position first, and a failed
    // deletion ends the series.
    Select(tree, {1, 3});
    panel.findChild<QPushButton*>(QStringLiteral("pbDelete"))->click();
    EXPECT_EQ(store.done, QStringList({"run b", "delete d", "delete b"}));
    // The test has not called Refresh since the deletion; the panel has listed the files again
    // itself.
    ASSERT_EQ(tree->topLevelItemCount(), 2);

    store.names = QStringList({"a", "b", "c", "d"});
    store.byIndex = true;
    store.done.clear();
    // With done just cleared, the first deletion meets size 0 and succeeds; the next meets size 1
    // and fails.
    store.failAt = 1;
    panel.Refresh();
    // Selected out of order on purpose: the deletions go by position, not by the order of
    // selection.
    Select(tree, {0, 3, 2});
    panel.findChild<QPushButton*>(QStringLiteral("pbDelete"))->click();
    EXPECT_EQ(store.done, QStringList({"delete 3"}));
    EXPECT_EQ(tree->topLevelItemCount(), 3) << "the refresh shows what remains";
}
