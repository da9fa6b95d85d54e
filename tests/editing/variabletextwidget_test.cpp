// The "Variable Text" panel over the program's variable text settings:
// stepping, CSV files (good, ragged, missing, not regular, too large) and
// baking.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "document/document.h"
#include "document/textshape.h"
#include "editing/variabletextwidget.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "text/variabletextsettings.h"
#include "undo/undolist.h"

namespace {

// Answers the panel's message boxes and file dialogs from code, so no test waits for a user. What
// was asked is kept in boxes and dialogs for the checks.
class VariableTextPanelTest : public ::testing::Test
{
protected:
    VariableTextPanelTest()
    {
        state.preferences = MakeOwned<Preferences>();
        state.undoList = MakeOwned<UndoList>();
        state.document = MakeOwned<Document>();
        state.variableText = MakeOwned<VariableTextSettings>();
        // Each box is kept as "title: text", the form in which the refusal cases spell their
        // expected messages.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + QStringLiteral(": ") + call.text;
            return 0;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& r, int&) {
            dialogs << r.caption + QStringLiteral(" | ") + r.filters.join(QLatin1Char(';'));
            // An empty list means the dialog was cancelled; otherwise the one path in next is the
            // user's choice.
            return next.isEmpty() ? QStringList() : QStringList{next};
        });
    }
    ~VariableTextPanelTest() override
    {
        // Both responders capture this, so they must be replaced before the fixture is gone.
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
    }

    // Finds a widget by its object name. EXPECT_TRUE is used because the ASSERT macros return
    // without a value and do not compile in a function that returns a pointer.
    template <typename T>
    T* Child(VariableTextWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    void Browse(VariableTextWidget& w, const QString& path)
    {
        // Must be set before the click, because the responder reads it while the click is still
        // being handled.
        next = path;
        Child<QPushButton>(w, "pbBrowse")->click();
    }

    VariableTextSettings& Settings() { return *state.variableText; }

    AppState state;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
    QStringList boxes, dialogs;
    QString next;
};

TEST_F(VariableTextPanelTest, StepsWrapAndEditsReachTheSettings)
{
    // Set before the panel is built, since the panel takes its first values from the settings.
    Settings().Start = 1;
    Settings().End = 10;
    Settings().Increment = 3;
    Settings().Current = 1;
    VariableTextWidget w;
    EXPECT_EQ(w.windowTitle(), "Variable Text");
    auto* current = Child<QSpinBox>(w, "sbCurrent");
    EXPECT_EQ(current->value(), 1);
    Child<QPushButton>(w, "pbPrev")->click();
    // The walk is 1, 4, 7, 10: back from Start is its last value.
    EXPECT_EQ(Settings().Current, 10);
    EXPECT_EQ(current->value(), 10);
    // 10 + 3 = 13 lies beyond End, so the step lands on Start.
    Child<QPushButton>(w, "pbNext")->click();
    EXPECT_EQ(Settings().Current, 1) << "past End wraps to Start";
    Child<QSpinBox>(w, "sbStart")->setValue(4);
    // Current is still 1 while Start has become 4, so the result shows that Reset goes to the new
    // Start.
    Child<QPushButton>(w, "pbReset")->click();
    EXPECT_EQ(Settings().Current, 4);
    Child<QSpinBox>(w, "sbIncrement")->setValue(2);
    EXPECT_EQ(Settings().Increment, 2);
    // Inverting whatever the setting holds makes the box really change, so its signal fires
    // whichever default applies.
    Child<QCheckBox>(w, "cbAutoAdvance")->setChecked(!Settings().AutoAdvance);
    EXPECT_EQ(Settings().AutoAdvance, Child<QCheckBox>(w, "cbAutoAdvance")->isChecked());
    // Settings changed elsewhere (a project load) show after the refresh.
    Settings().Current = 42;
    // Writing to the settings does not move the spin box by itself; the panel has to be told.
    w.UpdateFromSettings();
    EXPECT_EQ(current->value(), 42);
}

TEST_F(VariableTextPanelTest, CsvFilesLoadOrAreRefusedKeepingTheTable)
{
    VariableTextWidget w;
    Browse(w, QStringLiteral(KX_TEST_DATA_DIR "/merge_rows.csv"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first(), "Open CSV file | CSV files (*.csv *.txt)");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // The table has ten rows, so loading sets the range to rows 0 to 9 in steps of 1.
    EXPECT_EQ(Child<QSpinBox>(w, "sbStart")->value(), 0);
    EXPECT_EQ(Child<QSpinBox>(w, "sbEnd")->value(), 9);
    EXPECT_EQ(Child<QSpinBox>(w, "sbIncrement")->value(), 1);
    EXPECT_EQ(Child<QSpinBox>(w, "sbCurrent")->value(), 0);
    EXPECT_EQ(Child<QLabel>(w, "lblFilename")->text(), "merge_rows.csv");
    // The comma belongs to the cell, so the reader must not split there.
    EXPECT_EQ(Settings().GetCell(3, 2), "note, 3");
    // The preference holds the folder without the file name.
    EXPECT_EQ(state.preferences->LastCSVPath, QStringLiteral(KX_TEST_DATA_DIR));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString big = dir.filePath("big.csv");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused. The closing brace
        // then closes the file before the panel looks at it.
        ASSERT_TRUE(f.resize(VariableTextSettings::MaxCsvBytes + 1)); // sparse
    }
    const QString fifo = dir.filePath("pipe.csv");
    // Opening a FIFO for reading normally blocks until a writer appears, and here none does. The
    // panel must refuse it without waiting, or the test would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        QString box;
    };
    const Case cases[] = {
        {QStringLiteral(KX_TEST_DATA_DIR "/merge_ragged.csv"),
         "Bad CSV formatting: The CSV file had an error on line 1"},
        {dir.filePath("missing.csv"), "CSV file not found: The CSV file was not found, or could not be opened"},
        {fifo, "CSV file not found: The CSV file was not found, or could not be opened"},
        {big, "CSV file too large: The CSV file " + big + " is larger than 64 MiB and was not read"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison also proves that exactly one box appeared.
        boxes.clear();
        Browse(w, c.path);
        EXPECT_EQ(boxes, QStringList{c.box}) << c.path.toStdString();
        EXPECT_EQ(Settings().Rows.size(), 10) << "the previous table stays";
        EXPECT_EQ(Settings().End, 9);
        EXPECT_TRUE(Settings().Filename.endsWith("merge_rows.csv"));
        // After a refusal the tooltip names the file just tried, while Filename and the rows still
        // belong to the last good one.
        EXPECT_TRUE(Child<QLabel>(w, "lblFilename")->toolTip().contains(c.path)) << "the panel names what was read";
    }

    // Clear empties the file but keeps the numbers.
    Child<QPushButton>(w, "pbClear")->click();
    EXPECT_TRUE(Child<QLabel>(w, "lblFilename")->text().isEmpty());
    EXPECT_TRUE(Settings().Filename.isEmpty());
    EXPECT_EQ(Settings().End, 9);
    // No choice in the dialog changes nothing.
    Browse(w, QString());
    EXPECT_TRUE(Settings().Filename.isEmpty());
}

TEST_F(VariableTextPanelTest, TestShowsEvaluatedTextAndBakeRecordsOnlyWithVariableText)
{
    VariableTextWidget w;
    auto text = std::make_unique<TextShape>();
    text->SetText("plain");
    // Kept for the later checks, as the document takes over the shape in the next line.
    TextShape* t = text.get();
    state.document->AddShape(std::move(text), false);
    // The text has no variable mode yet, so baking must not leave an empty step on the undo list.
    Child<QPushButton>(w, "pbBake")->click();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0) << "nothing to bake";

    Settings().Current = 17;
    t->SetText("#{Serial}");
    t->variableMode = 3;
    auto* test = Child<QPushButton>(w, "pbTest");
    // A click() would send pressed and released in one go. Emitting them apart lets the test look
    // at the state while the button is held.
    emit test->pressed();
    EXPECT_TRUE(state.VariableTextEnabled);
    emit test->released();
    EXPECT_FALSE(state.VariableTextEnabled);
    Child<QPushButton>(w, "pbBake")->click();
    // Baking resets the mode to 0 as one undo step, and undoing it brings back both the mode and
    // the "#{Serial}" text.
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(t->variableMode, 0);
    state.undoList->Undo();
    EXPECT_EQ(t->variableMode, 3);
    EXPECT_EQ(t->text, "#{Serial}");
}

} // namespace
