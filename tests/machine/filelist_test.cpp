// The File List panel over a protocol with a file store: the order and end
// of a series of deletions, the confirmations, the buttons that follow the
// selection, and what the controller may send as names.

#include "machine/laserfileswidget.h"

#include "controller/storedfilename.h"
#include "foundation/widgets/messagebox.h"
#include "support/recordingprotocol.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Files kept by name; deletions, runs and time requests are logged in the
// protocol's `calls`. The deletion numbered `failAt` (from 0) fails.
class StoredFileShelf : public RecordingProtocol
{
public:
    // The position in this list is the file's index and also its row in the panel.
    QStringList names;
    // Matched to `names` by position and allowed to be shorter. Deletions do not shift it.
    QStringList infos;
    bool byIndex = true;
    bool timeCalc = true;
    bool listAnswer = true;
    bool calcAnswer = true;
    // The count of deletions starts at 0, so -1 matches none and nothing fails on purpose.
    int failAt = -1;
    int deletions = 0;

    explicit StoredFileShelf(int count = 6)
    {
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("JOB%1").arg(i);
    }
    bool ListFiles(QVector<StoredFileEntry>& files, bool withInfo) override
    {
        // Logged before the answer is decided, so a refused listing shows up in `calls` too.
        calls << QStringLiteral("ListFiles");
        if (!listAnswer)
            return false;
        // value(i) gives an empty string past the end of `infos`, so files without an info need no
        // entry.
        for (int i = 0; i < names.size(); ++i)
            files.append({names[i], withInfo ? infos.value(i) : QString()});
        return true;
    }
    bool DeletesFilesByIndex() override { return byIndex; }
    bool SupportsFileTimeCalc() override { return timeCalc; }
    bool DeleteFile(int index) override { return Delete(QStringLiteral("#%1").arg(index), index); }
    // An unknown name gives index -1, which Delete refuses. The log tells the two routes apart:
    // "#5" for an index, "JOB5" for a name.
    bool DeleteFileNamed(const QString& name) override { return Delete(name, names.indexOf(name)); }
    bool DeleteAllFiles() override
    {
        calls << QStringLiteral("DeleteAll");
        names.clear();
        return true;
    }
    bool CalcStoredFileTime(int index) override
    {
        calls << QStringLiteral("CalcTime #%1").arg(index);
        return calcAnswer;
    }
    bool CalcStoredFileTimeByName(const QString& name) override
    {
        calls << QStringLiteral("CalcTime ") + name;
        return calcAnswer;
    }

    // filter() matches substrings, so failed attempts and "DeleteAll" are included as well.
    QStringList Deleted() const { return calls.filter(QStringLiteral("Delete")); }

private:
    bool Delete(const QString& what, int index)
    {
        // The counter moves on with every attempt, failed or not. With failAt 1 the first call
        // compares 0 and passes, the second compares 1 and fails.
        if (deletions++ == failAt || index < 0 || index >= names.size()) {
            calls << QStringLiteral("Delete ") + what + QStringLiteral(" failed");
            return false;
        }
        calls << QStringLiteral("Delete ") + what;
        // Later files move up by one, as on a controller that addresses by position. Deleting 2
        // and then 3 by index would therefore remove JOB2 and JOB4, not JOB3.
        names.removeAt(index);
        return true;
    }
};

// Answers every box and keeps what it asked.
class AnsweredBoxes
{
public:
    explicit AnsweredBoxes(int answer)
    {
        // The responder captures `this`, so the object must stay where it is while boxes can
        // appear. The handler it replaces is kept and put back by the destructor.
        previous = SetMessageBoxResponder([this, answer](const MessageBoxCall& call) {
            asked.push_back(call);
            return answer;
        });
    }
    ~AnsweredBoxes() { SetMessageBoxResponder(previous); }
    std::vector<MessageBoxCall> asked;

private:
    MessageBoxResponder previous;
};

// The panel wired to a StoredFileShelf and filled once. Its lambdas hold a reference to the store
// and a pointer to this struct, so the store must outlive it and it must not be copied or moved.
struct FileListPanel
{
    // Shift counts as held by default, so deletions go ahead without a confirmation unless a test
    // asks for one.
    explicit FileListPanel(StoredFileShelf& store, bool withShift = true) : shift(withShift)
    {
        widget.currentProtocol = [&store] { return static_cast<Protocol*>(&store); };
        widget.heldModifiers = [this] { return shift ? Qt::ShiftModifier : Qt::NoModifier; };
        // Waits between steps are dropped to keep the tests fast.
        widget.pause = [](int) {};
        widget.UpdateControls(true);
        // Leaves a ListFiles entry in the store's log; tests that check the order of calls clear
        // the log after this.
        widget.Refresh();
    }
    QPushButton* Button(const char* name) { return widget.findChild<QPushButton*>(QString::fromLatin1(name)); }
    void Select(const std::vector<int>& rows)
    {
        QTreeWidget* tree = widget.Files();
        tree->clearSelection();
        // Each row must exist, as topLevelItem returns null beyond the end.
        for (int r : rows)
            tree->topLevelItem(r)->setSelected(true);
    }
    QStringList Names() const
    {
        QStringList shown;
        // Column 1 holds the name; column 0 is the running number and column 2 the file's info.
        for (int i = 0; i < widget.Files()->topLevelItemCount(); ++i)
            shown << widget.Files()->topLevelItem(i)->text(1);
        return shown;
    }

    bool shift;
    LaserFilesWidget widget;
};

} // namespace

TEST(FileList, DeleteOrder)
{
    struct Case
    {
        const char* what;
        bool byIndex;
        int failAt;
        QStringList deleted;
        QStringList left;
        QString status;
    };
    // A failure ends the series. With failAt 1, JOB5 is gone, JOB3 fails and JOB2 is not
    // attempted, so five files remain.
    const Case cases[] = {
        {"by index, highest row first", true, -1, {"Delete #5", "Delete #3", "Delete #2"}, {"JOB0", "JOB1", "JOB4"}, {}},
        {"by name, highest row first", false, -1, {"Delete JOB5", "Delete JOB3", "Delete JOB2"},
         {"JOB0", "JOB1", "JOB4"}, {}},
        {"the second of three fails", true, 1, {"Delete #5", "Delete #3 failed"},
         {"JOB0", "JOB1", "JOB2", "JOB3", "JOB4"}, "Deleting JOB3 failed"},
        {"the first fails, by name", false, 0, {"Delete JOB5 failed"}, {"JOB0", "JOB1", "JOB2", "JOB3", "JOB4", "JOB5"},
         "Deleting JOB5 failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredFileShelf store;
        store.byIndex = c.byIndex;
        store.failAt = c.failAt;
        FileListPanel panel(store);
        // Selected out of order on purpose: the deletions must still come as 5, 3, 2, so that each
        // removal shifts only rows already dealt with.
        panel.Select({2, 5, 3});
        store.calls.clear();
        panel.Button("pbDelete")->click();
        EXPECT_EQ(store.Deleted(), c.deleted);
        EXPECT_EQ(store.calls.last(), "ListFiles") << "the list is read again, also after a failure";
        EXPECT_EQ(panel.Names(), c.left);
        EXPECT_EQ(panel.widget.StatusText(), c.status);
    }
}

TEST(FileList, ConfirmationNamesOneFileAndShiftSkipsIt)
{
    struct Case
    {
        const char* what;
        bool shift;
        std::vector<int> rows;
        int answer;   // 0 Yes, 1 No
        const char* text;   // empty: no box
        int deletions;
    };
    // The Shift case answers No: if a box did appear, nothing would be deleted and the expected
    // count of 2 would fail.
    const Case cases[] = {
        {"one file is named", false, {1}, 0, "Are you sure you want to delete 'JOB1'?", 1},
        {"several get the general text", false, {1, 2}, 0, "Are you sure you want to delete the selected files?", 2},
        {"No deletes nothing", false, {1, 2}, 1, "Are you sure you want to delete the selected files?", 0},
        {"Shift asks nothing", true, {1, 2}, 1, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredFileShelf store;
        FileListPanel panel(store, c.shift);
        panel.Select(c.rows);
        AnsweredBoxes boxes(c.answer);
        panel.Button("pbDelete")->click();
        EXPECT_EQ(store.Deleted().size(), c.deletions);
        if (*c.text == 0) {
            EXPECT_TRUE(boxes.asked.empty());
            continue;
        }
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0].title, "Delete file(s)?");
        // Only part of the text is compared, so the box may put markup around the question.
        EXPECT_TRUE(boxes.asked[0].text.contains(QString::fromLatin1(c.text))) << boxes.asked[0].text.toStdString();
        EXPECT_EQ(boxes.asked[0].defaultButton, 1) << "No is the default";
    }

    // Delete All asks too, unless Shift is held.
    for (bool shift : {false, true}) {
        StoredFileShelf store;
        FileListPanel panel(store, shift);
        AnsweredBoxes boxes(0);
        panel.Button("pbDeleteAll")->click();
        // The deletion must happen in both rounds; only the number of questions differs.
        EXPECT_EQ(boxes.asked.size(), shift ? 0u : 1u);
        EXPECT_TRUE(store.calls.contains("DeleteAll"));
        EXPECT_EQ(panel.widget.Files()->topLevelItemCount(), 0);
    }
}

TEST(FileList, ButtonsFollowTheSelectionAndTheProtocol)
{
    StoredFileShelf store;
    FileListPanel panel(store);
    QPushButton* run = panel.Button("pbRun");
    QPushButton* calc = panel.Button("pbCalcTime");
    QPushButton* del = panel.Button("pbDelete");
    // The panel itself is not shown, so isVisible() would be false for every button. isVisibleTo
    // tells whether the button would appear along with the panel.
    EXPECT_FALSE(panel.Button("pbDownload")->isVisibleTo(&panel.widget));

    // Run and Calc need exactly one selected row, Delete at least one.
    panel.Select({1, 3});
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(calc->isEnabled());
    EXPECT_TRUE(del->isEnabled());
    panel.Select({1});
    EXPECT_TRUE(run->isEnabled());
    EXPECT_TRUE(calc->isEnabled());
    // Changing the flag does not notify the panel; the new selection makes it ask the protocol
    // again.
    store.timeCalc = false;
    panel.Select({2});
    EXPECT_FALSE(calc->isEnabled()) << "a controller that computes no times";
    panel.widget.Files()->clearSelection();
    EXPECT_FALSE(del->isEnabled());

    EXPECT_EQ(run->text(), "Start");
    // The run button's label depends on the protocol's name and is refreshed by UpdateControls.
    store.name = QStringLiteral("Tarnix Pro");
    panel.widget.UpdateControls(true);
    EXPECT_EQ(run->text(), "Queue");
}

TEST(FileList, CalcTimeAsksByIndexOrNameAndSaysWhenRefused)
{
    for (bool byIndex : {true, false}) {
        for (bool answer : {true, false}) {
            SCOPED_TRACE(QStringLiteral("by index %1, answer %2").arg(byIndex).arg(answer).toStdString());
            StoredFileShelf store;
            store.byIndex = byIndex;
            store.calcAnswer = answer;
            // The two empty entries only place the time at index 2, the selected row.
            store.infos = QStringList({"", "", "0:12.345"});
            FileListPanel panel(store);
            panel.Select({2});
            store.calls.clear();
            panel.Button("pbCalcTime")->click();
            EXPECT_EQ(store.calls.value(0), byIndex ? "CalcTime #2" : "CalcTime JOB2");
            // The list is read again after a refusal too, which is why the time shows in all four
            // rounds.
            EXPECT_EQ(store.calls.value(1), "ListFiles");
            EXPECT_EQ(panel.widget.Files()->topLevelItem(2)->text(2), "0:12.345");
            // The status stays empty exactly when the controller accepted the request.
            EXPECT_EQ(panel.widget.StatusText().isEmpty(), answer) << panel.widget.StatusText().toStdString();
        }
    }
}

TEST(FileList, AFailedListKeepsTheRowsAndSaysSo)
{
    StoredFileShelf store;
    FileListPanel panel(store);
    // Switched off only after the panel has loaded its six rows, so there is something to keep.
    store.listAnswer = false;
    panel.Button("pbRefresh")->click();
    EXPECT_EQ(panel.Names().size(), 6);
    EXPECT_FALSE(panel.widget.StatusText().isEmpty());
    store.listAnswer = true;
    // A listing that succeeds also clears the earlier message.
    panel.Button("pbRefresh")->click();
    EXPECT_TRUE(panel.widget.StatusText().isEmpty());
}

TEST(FileList, ControllerNamesAreShownEscapedAndCutButSentBackAsTheyCame)
{
    // 1 << 20 is 1,048,576 characters, far beyond what a cell may show.
    const QString longName(1 << 20, QLatin1Char('A'));
    StoredFileShelf store(0);
    store.names = QStringList({QString(), longName, QStringLiteral("a\r\nb\x1b[2J"), QStringLiteral("<b>bold</b>")});
    store.infos = QStringList({QStringLiteral("-1"), QStringLiteral("x\ty"), QString(), QString()});
    // Deleting by name puts the name that was sent into the log, where it can be compared with the
    // raw one.
    store.byIndex = false;
    FileListPanel panel(store, false);
    const QStringList shown = panel.Names();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "");
    // The limit includes the three dots.
    EXPECT_EQ(shown[1].size(), kMostShownNameChars);
    EXPECT_TRUE(shown[1].endsWith("..."));
    // Each control character becomes \x and two hex digits; the printable "[2J" after the escape
    // character stays as it is.
    EXPECT_EQ(shown[2], "a\\x0d\\x0ab\\x1b[2J");
    EXPECT_EQ(panel.widget.Files()->topLevelItem(1)->text(2), "x\\x09y");

    // The question shows the markup as text; the deletion names the file as
    // the controller sent it.
    panel.Select({3});
    AnsweredBoxes yes(0);
    panel.Button("pbDelete")->click();
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_TRUE(yes.asked[0].text.contains("&lt;b&gt;bold&lt;/b&gt;")) << yes.asked[0].text.toStdString();
    EXPECT_EQ(store.Deleted(), QStringList({"Delete <b>bold</b>"}));

    panel.Select({2});
    // Row 2 still exists because only the last row was deleted. The selected name comes back with
    // its control characters, not in the escaped form on screen.
    EXPECT_EQ(panel.widget.SelectedName(), QByteArray("a\r\nb\x1b[2J"));
}

TEST(FileList, AHugeListIsCappedWithANote)
{
    StoredFileShelf store(100000);
    FileListPanel panel(store);
    EXPECT_EQ(panel.widget.Files()->topLevelItemCount(), LaserFilesWidget::kMostRows);
    // Numbering starts at 1, so the last row kept, at index 9999, shows 10000.
    EXPECT_EQ(panel.widget.Files()->topLevelItem(LaserFilesWidget::kMostRows - 1)->text(0), "10000");
    EXPECT_EQ(panel.widget.StatusText(), "Showing the first 10000 of the 100000 files the controller listed");
}

TEST(FileList, StoredFileDisplayNameTable)
{
    struct Case
    {
        QString name;
        QString shown;
    };
    // 252 characters and three dots make 255, the longest name shown.
    const QString cut = QString(252, QLatin1Char('x')) + QStringLiteral("...");
    // A backslash is doubled so that it cannot be mistaken for the start of an escape. In the last
    // case 251 characters and two escapes of four make 259, over the limit. One place is left
    // before the dots, too little for a whole escape, so the cut falls at 251 rather than inside
    // it.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("PART.OUT"), QStringLiteral("PART.OUT")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        {QString::fromUtf8("\x7f\xc2\x85"), QStringLiteral("\\x7f\\x85")},
        {QString(255, QLatin1Char('x')), QString(255, QLatin1Char('x'))},
        {QString(256, QLatin1Char('x')), cut},
        {QString(251, QLatin1Char('x')) + QStringLiteral("\n\n"), cut.left(251) + QStringLiteral("...")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredFileDisplayName(c.name), c.shown) << c.name.left(20).toStdString();
}
