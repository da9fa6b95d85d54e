// The art library panel offscreen, over libraries written by the program
// itself, every question answered by the test.
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <QTest>

#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artbrowser.h"
#include "libraries/artlibrary.h"
#include "libraries/artlibrarylist.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"

namespace {

// The macro has to be a string literal, since it is joined with the folder name at compile time.
QString BrowserData(const QString& name) { return QStringLiteral(KX_TEST_DATA_DIR "/kxart/") + name; }

// A file that can't be opened gives the same empty array as an empty file, so callers should
// compare with bytes that aren't empty.
QByteArray BrowserBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The canvas selection as the panel sees it.
class BrowserSelection : public SelectionService
{
public:
    // Hands out the list itself, not a copy. It holds bare pointers to shapes that belong to the
    // test, so it has to be emptied before those shapes go.
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

// Gives each test a panel over a fresh folder with two readable libraries. Message boxes and file
// dialogs never open: responders answer them from the queues boxAnswers and dialogAnswers, and the
// boxes are recorded for the test to check. An empty queue means the escape button or a cancelled
// dialog.
class ArtBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDisplayUnits(0);
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            // The answer is matched with the full button text, so a mnemonic belongs to it, as in
            // "&Yes". A text that no button has falls back to the escape button, just as an empty
            // queue does.
            boxes << call;
            const QString answer = boxAnswers.isEmpty() ? QString() : boxAnswers.takeFirst();
            const int index = call.buttons.indexOf(answer);
            return index >= 0 ? index : call.escapeButton;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest&, int&) {
            return dialogAnswers.isEmpty() ? QStringList() : dialogAnswers.takeFirst();
        });
        // The fixture library, written by the program's own writer.
        ArtLibrary lib;
        ASSERT_TRUE(lib.CreateFile(Path("Shapes.kxart")));
        // Added in neither alphabetical nor size order, so that a sorted list can be told from one
        // in the order of adding.
        for (const auto& g : {std::make_pair("Sign", QSizeF(25.4, 10)), std::make_pair("Star2", QSizeF(5, 5)),
                              std::make_pair("Star10", QSizeF(8, 8)), std::make_pair("Arrow", QSizeF(3, 6))}) {
            // RectShape takes half the width and height: 12.7 here becomes the 25.4 that the panel
            // shows for Sign.
            RectShape r(float(g.second.width() / 2), float(g.second.height() / 2));
            r.layer = &layer;
            ASSERT_TRUE(lib.AddGraphic({&r}, g.first));
        }
        ASSERT_TRUE(lib.Save());
        ArtLibrary empty;
        ASSERT_TRUE(empty.CreateFile(Path("Empty.kxart")));
        // Gone.kxart is never written. It stands for a library that is in the preferences but
        // can't be read.
        state.preferences->ArtLibraries = QStringList{Path("Shapes.kxart"), Path("Empty.kxart"), Path("Gone.kxart")};
        dock = std::make_unique<ArtBrowser>();
        ArtBrowserHost host;
        // The callbacks stand in for the main window. What the panel would place on the canvas is
        // kept in pasted, and an import gives a 4 x 4 rectangle without looking at the file.
        host.pasteShapeList = [this](const QByteArray& xml) { pasted << xml; };
        host.readImport = [this](const QString&) -> std::unique_ptr<Shape> {
            auto r = std::make_unique<RectShape>(2.0f, 2.0f);
            r->layer = &layer;
            return r;
        };
        dock->SetHost(host);
        dock->ReloadLibraries();
    }
    void TearDown() override
    {
        // The panel goes first, because it hands out pointers to the loaded libraries that are
        // freed next. The responders capture this fixture, so they have to be taken out before it
        // is destroyed.
        dock.reset();
        FreeAllArtLibraries();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        InputModifiers::SetQuery({});
        SetDisplayUnits(0);
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // Finds a child by object name and type and gives null when there is none. The tests use the
    // result unchecked, so renaming a widget of the panel means renaming it here too.
    template <class T>
    T* Find(const char* name) const { return dock->findChild<T*>(QLatin1String(name)); }
    QTreeWidget* Libs() const { return Find<QTreeWidget>("twLibs"); }
    QListWidget* Content() const { return Find<QListWidget>("lwContent"); }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Content()->count(); ++i)
            names << Content()->item(i)->text();
        return names;
    }
    // The row is the place in the tree, which is sorted by name: at the start 0 is Empty and 1 is
    // Shapes. The old selection is cleared so that exactly one library is chosen.
    void SelectLibrary(int row)
    {
        Libs()->clearSelection();
        Libs()->topLevelItem(row)->setSelected(true);
    }
    void ShowDock()
    {
        dock->resize(710, 562);
        dock->show();
        // The layout is made when the posted layout request is handled.
        QApplication::processEvents();
    }
    // Drops URLs at the centre of a child widget of the panel.
    void DropFiles(QWidget* target, const QStringList& files)
    {
        // The events go to the panel, with the position in its own coordinates, so the panel has
        // to work out which child was hit. That needs a finished layout: show the panel before
        // calling this.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        const QPoint at = target->mapTo(dock.get(), target->rect().center());
        // Qt hands moves and the drop only to the widget that took the enter.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dock.get(), &enter);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dock.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dock.get(), &drop);
    }

    AppState state;
    // The shapes made by the fixture point to this one setting and don't own it.
    CutSetting layer;
    QTemporaryDir dir;
    std::unique_ptr<ArtBrowser> dock;
    QList<QByteArray> pasted;
    QList<MessageBoxCall> boxes;
    QStringList boxAnswers;
    QList<QStringList> dialogAnswers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

TEST_F(ArtBrowserTest, LibrariesListInNameOrderAndGraphicsShowTheirSize)
{
    // The library that cannot be read is left out (and so out of the
    // preferences at the next save).
    ASSERT_EQ(Libs()->topLevelItemCount(), 2);
    EXPECT_EQ(Libs()->topLevelItem(0)->text(0), QString("Empty"));
    EXPECT_EQ(Libs()->topLevelItem(1)->text(0), QString("Shapes"));
    // Nothing is selected after loading, so there is no current library and importing is off until
    // one is chosen.
    EXPECT_EQ(dock->CurrentLibrary(), nullptr);
    EXPECT_FALSE(Find<QPushButton>("pbImportFromFile")->isEnabled());
    SelectLibrary(1);
    ASSERT_NE(dock->CurrentLibrary(), nullptr);
    EXPECT_TRUE(Find<QPushButton>("pbImportFromFile")->isEnabled());
    // Numbers in names are compared by value. A plain text comparison would put Star10 before
    // Star2.
    EXPECT_EQ(Names(), QStringList({"Arrow", "Sign", "Star2", "Star10"}));
    EXPECT_FALSE(Content()->item(1)->icon().isNull());
    EXPECT_TRUE(Content()->item(1)->toolTip().contains("Sign - 25.4 x 10"));

    Content()->setCurrentRow(1);
    EXPECT_EQ(Find<QLabel>("lblGraphicInfo")->text(), QString("Sign - 25.4mm x 10mm"));
    SetDisplayUnits(2);
    // Row 1 is already current, and setting it again would signal no change. Going by way of row 0
    // makes the panel write the label anew in inches: 10 / 25.4 = 0.393701.
    Content()->setCurrentRow(0);
    Content()->setCurrentRow(1);
    EXPECT_EQ(Find<QLabel>("lblGraphicInfo")->text(), QString("Sign - 1in x 0.393701in"));
    EXPECT_TRUE(Find<QPushButton>("pbAddToProject")->isEnabled());

    // The icon size slider.
    auto* slider = Find<QSlider>("hsIconSize");
    slider->setValue(0);
    EXPECT_EQ(Find<QLabel>("lblIconSize")->text(), QString("16 x 16"));
    EXPECT_EQ(Content()->iconSize(), QSize(16, 16));
    slider->setValue(8);
    EXPECT_EQ(Find<QLabel>("lblIconSize")->text(), QString("256 x 256"));
    EXPECT_EQ(Content()->iconSize(), QSize(256, 256));

    // A double click places the graphic.
    emit Content()->itemDoubleClicked(Content()->item(1));
    // The signal is emitted without a mouse, and the host callback has to receive the graphic
    // exactly once.
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_TRUE(pasted[0].contains("KestreluxShapes"));
}

TEST_F(ArtBrowserTest, SearchHidesLibrariesAndGraphicsWithoutTheText)
{
    SelectLibrary(1);
    // The search ignores case: "star" finds Star2 and Star10.
    Find<QLineEdit>("leSearch")->setText("star");
    EXPECT_TRUE(Libs()->topLevelItem(0)->isHidden()) << "no graphic of Empty matches";
    EXPECT_FALSE(Libs()->topLevelItem(1)->isHidden());
    QStringList shown;
    // Rows that don't match are hidden, not removed, so the count stays the same and the loop has
    // to ask each row. Clearing the search can then show them again.
    for (int i = 0; i < Content()->count(); ++i)
        if (!Content()->item(i)->isHidden())
            shown << Content()->item(i)->text();
    EXPECT_EQ(shown, QStringList({"Star2", "Star10"}));
    Find<QLineEdit>("leSearch")->clear();
    EXPECT_FALSE(Libs()->topLevelItem(0)->isHidden());
    for (int i = 0; i < Content()->count(); ++i)
        EXPECT_FALSE(Content()->item(i)->isHidden());
}

TEST_F(ArtBrowserTest, DeleteAsksUnlessControlIsHeldAndSavesEachTime)
{
    SelectLibrary(1);
    Content()->item(1)->setSelected(true);
    Content()->setCurrentRow(1);
    Find<QPushButton>("pbDeleteGraphic")->click();  // answered No
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QString("Delete Graphic?"));
    EXPECT_EQ(boxes[0].text, QString("Are you sure you want to delete 'Sign' from the library?"));
    EXPECT_EQ(Content()->count(), 4);

    Content()->clearSelection();
    // Rows 0, 2 and 3 are Arrow, Star2 and Star10, which leaves Sign.
    for (int row : {0, 2, 3})
        Content()->item(row)->setSelected(true);
    // click() carries no modifier keys, so the panel's query is answered here with Ctrl held.
    // TearDown removes the query again.
    InputModifiers::SetQuery([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    Find<QPushButton>("pbDeleteGraphic")->click();
    EXPECT_EQ(boxes.size(), 1) << "Ctrl: no question";
    EXPECT_EQ(Names(), QStringList({"Sign"}));
    // A second library object reads the file back, which shows that the deletion reached the disk
    // and not just the panel.
    ArtLibrary onDisk;
    ASSERT_TRUE(onDisk.Load(Path("Shapes.kxart")));
    ASSERT_EQ(onDisk.entries.size(), 1);
    EXPECT_EQ(onDisk.entries[0].name, QString("Sign"));
}

TEST_F(ArtBrowserTest, DropsLoadLibrariesOnTheTreeAndImportOnTheList)
{
    dock->resize(710, 562);
    dock->show();
    // The layout is made when the posted layout request is handled.
    QApplication::processEvents();
    // Drops are aimed at the centre of a widget, so a child without a size would make them land in
    // the wrong place.
    ASSERT_GT(Content()->width(), 0);
    ASSERT_GT(Libs()->height(), 0);
    // A copy of a good library with an upper-case suffix, to show that the suffix is compared
    // without regard to case.
    QFile::copy(Path("Empty.kxart"), Path("Logo.KXART"));
    QFile picture(Path("Badge.svg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // The content doesn't matter, because the host's import callback never opens the file. Only
    // the name counts: Badge.svg becomes the graphic Badge.
    picture.write("<svg/>");
    picture.close();

    // On the list, without a library chosen: nothing; a library file is
    // never imported as a graphic.
    DropFiles(Content(), {Path("Logo.KXART")});
    EXPECT_EQ(Libs()->topLevelItemCount(), 2);
    SelectLibrary(1);
    DropFiles(Content(), {Path("Logo.KXART"), Path("Badge.svg")});
    EXPECT_EQ(Libs()->topLevelItemCount(), 2);
    EXPECT_TRUE(Names().contains("Badge"));

    // On the tree: loaded (the suffix in any case), chosen.
    DropFiles(Libs(), {Path("Logo.KXART"), Path("Badge.svg"), BrowserData("pastend.kxart")});
    // Of the three files only Logo becomes a library, between Empty and Shapes. The picture is
    // passed over without a message, and the damaged library accounts for the single box below.
    ASSERT_EQ(Libs()->topLevelItemCount(), 3);
    EXPECT_EQ(Libs()->topLevelItem(1)->text(0), QString("Logo"));
    EXPECT_TRUE(Libs()->topLevelItem(1)->isSelected());
    ASSERT_EQ(boxes.size(), 1) << "the damaged library is named in a message";
    EXPECT_TRUE(boxes[0].text.contains("pastend.kxart"));
}

// Log lines, for the reasons a panel gives without a box.
class LogCapture
{
public:
    // Unlike the lines of a box, these outlive the capture: the list is static and isn't cleared
    // here, so a test has to clear it before the step it watches.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::Handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { Lines() << text; }
    QtMessageHandler previous = nullptr;
};

TEST_F(ArtBrowserTest, ThumbnailsAreMeasuredBeforeTheyAreDecoded)
{
    // A library whose first thumbnail declares 20000 x 20000 pixels: 1.6 GB
    // decoded, from 865 bytes.
    QFile::copy(BrowserData("hugethumb.kxart"), Path("Huge.kxart"));
    LogCapture log;
    LogCapture::Lines().clear();
    ShowDock();
    DropFiles(Libs(), {Path("Huge.kxart")});
    // The check for null makes a failed load show up as an empty name instead of a crash.
    ASSERT_EQ(dock->CurrentLibrary() ? dock->CurrentLibrary()->name : QString(), QString("Huge"));
    ASSERT_EQ(Names(), QStringList({"Huge", "Small"}));
    EXPECT_TRUE(boxes.isEmpty());
    // The refused picture: a tool tip without a picture, and a log line
    // naming the file, the graphic and the size.
    QListWidgetItem* huge = Content()->item(0);
    EXPECT_FALSE(huge->toolTip().contains("<img")) << huge->toolTip().toStdString();
    EXPECT_TRUE(huge->toolTip().contains("Huge - 5 x 5"));
    // value(0) gives an empty string when no line matches, so the expectation below fails with the
    // whole log printed.
    const QString line = LogCapture::Lines().filter("20000 x 20000").value(0);
    EXPECT_TRUE(line.contains(QDir::toNativeSeparators(Path("Huge.kxart"))) && line.contains("\"Huge\"")
                && line.contains("more than 4096 x 4096"))
        << LogCapture::Lines().join('\n').toStdString();
    // The ordinary one beside it keeps its picture in the tool tip.
    EXPECT_TRUE(Content()->item(1)->toolTip().contains("<img src=\"data:image/png;base64,"));
}

TEST_F(ArtBrowserTest, AGraphicThatInflatesPastItsBoundIsRefusedWithItsName)
{
    QFile::copy(BrowserData("shapebomb.kxart"), Path("Bombs.kxart"));
    ShowDock();
    DropFiles(Libs(), {Path("Bombs.kxart")});
    // The library loads and lists its graphic as usual. The bound is met when the graphic's data
    // is read for placing, so the refusal comes with the click on the button.
    ASSERT_EQ(Names(), QStringList({"Bomb"}));
    Content()->item(0)->setSelected(true);
    Content()->setCurrentRow(0);
    Find<QPushButton>("pbAddToProject")->click();
    EXPECT_TRUE(pasted.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QString("Could not read graphic"));
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(Path("Bombs.kxart"))) && boxes[0].text.contains("damaged"))
        << boxes[0].text.toStdString();
}

TEST_F(ArtBrowserTest, DraggedRowsGiveTheFirstReadableGraphic)
{
    SelectLibrary(1);
    // Builds the data Qt's item views put into a drag: for each item its row, its column and a map
    // of roles to values. The text is the same "x" for every row, so only the row number can pick
    // the graphic.
    auto rows = [](std::initializer_list<int> list) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (int row : list)
            out << qint32(row) << qint32(0) << QMap<int, QVariant>{{Qt::DisplayRole, QString("x")}};
        auto data = std::make_unique<QMimeData>();
        data->setData("application/x-qabstractitemmodeldatalist", bytes);
        return data;
    };
    QByteArray xml;
    EXPECT_TRUE(dock->GetDroppedGraphicData(rows({9, 2, 1}).get(), xml));
    ArtLibrary lib;
    ASSERT_TRUE(lib.Load(Path("Shapes.kxart")));
    QByteArray star2;
    // The row in the list serves as the index in the library, so row 2 has to give the same bytes
    // as entry 2 of the file read back.
    ASSERT_TRUE(lib.ReadGraphicData(2, star2));
    EXPECT_EQ(xml, star2) << "row 9 does not exist; row 2 is the first readable";
    EXPECT_FALSE(dock->GetDroppedGraphicData(rows({7}).get(), xml));
    // Two bytes are less than the four of a row number, so reading fails at the first field and no
    // graphic is found.
    auto garbage = std::make_unique<QMimeData>();
    garbage->setData("application/x-qabstractitemmodeldatalist", "\x01\x02");
    EXPECT_FALSE(dock->GetDroppedGraphicData(garbage.get(), xml));
    // Only the list of graphics counts as a source of graphic drags; the tree of libraries
    // doesn't.
    EXPECT_TRUE(dock->IsDragSource(Content()));
    EXPECT_FALSE(dock->IsDragSource(Libs()));
}

TEST_F(ArtBrowserTest, ImportFromProjectFollowsACanvasSelectionMadeBeforeTheLibrary)
{
    ShowDock();
    auto* import = Find<QPushButton>("pbImportFromProject");
    Libs()->clearSelection();
    // The window tells the panel of a canvas selection; no library to add to.
    dock->SetProjectSelectionAvailable(true);
    // The button needs both a canvas selection and a current library. The panel has to remember
    // the selection it was told of, because it isn't told again when a library is chosen later.
    EXPECT_FALSE(import->isEnabled());
    // A library made after the selection takes it.
    dialogAnswers << QStringList{Path("Fresh.kxart")};
    Find<QPushButton>("pbNewLibrary")->click();
    EXPECT_TRUE(import->isEnabled());
    // Another library clicked in the list, likewise.
    const auto item = [this](const QString& name) {
        // Looked up by name, since the new library sorts between the others and moves Shapes from
        // row 1 to row 2.
        const QList<QTreeWidgetItem*> found = Libs()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    };
    QTreeWidgetItem* shapes = item("Shapes");
    ASSERT_TRUE(shapes);
    // A click as the user makes it, not a selection set by code. The item's rectangle is in the
    // coordinates of the viewport, so the click has to go there and not to the tree itself.
    QTest::mouseClick(Libs()->viewport(), Qt::LeftButton, Qt::NoModifier, Libs()->visualItemRect(shapes).center());
    ASSERT_EQ(dock->CurrentLibrary()->name, QString("Shapes"));
    EXPECT_TRUE(import->isEnabled());
    // The selection gone: greyed, whichever library is chosen.
    dock->SetProjectSelectionAvailable(false);
    QTest::mouseClick(Libs()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Libs()->visualItemRect(item("Empty")).center());
    ASSERT_EQ(dock->CurrentLibrary()->name, QString("Empty"));
    EXPECT_FALSE(import->isEnabled());
}

TEST_F(ArtBrowserTest, NewLibraryAndSelectionAsGraphic)
{
    dialogAnswers << QStringList{Path("Fresh.kxart")};
    Find<QPushButton>("pbNewLibrary")->click();
    ASSERT_EQ(Libs()->topLevelItemCount(), 3);
    EXPECT_EQ(dock->CurrentLibrary()->name, QString("Fresh"));
    // A new library is written to disk at once, before any graphic is added; without graphics it
    // is eight bytes long.
    EXPECT_EQ(BrowserBytes(Path("Fresh.kxart")).toHex(), QByteArray("0000000800000000"));
    EXPECT_EQ(state.preferences->LastArtLibraryPath, dir.path());

    // Nothing selected on the canvas: the failure box.
    BrowserSelection selection;
    state.selection = &selection;
    // The panel is told of a selection while the list is really empty. This enables the button and
    // lets the click get as far as the failure.
    dock->SetProjectSelectionAvailable(true);
    ASSERT_TRUE(Find<QPushButton>("pbImportFromProject")->isEnabled());
    // Gives the same name at every import and accepts it, so the second import below runs into the
    // entry made by the first.
    SetTargetFilenameResponder([](const TargetFilenameCall&, QByteArray& name, bool&) {
        name = "Plate";
        return true;
    });
    Find<QPushButton>("pbImportFromProject")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QString("Could not update library"));

    // Two shapes selected: one graphic, saved at once; the same name again
    // asks before it replaces.
    RectShape a(5, 5), b(10, 2);
    a.layer = b.layer = &layer;
    selection.SetSelection({&a, &b});
    Find<QPushButton>("pbImportFromProject")->click();
    EXPECT_EQ(Names(), QStringList({"Plate"}));
    // The answer is queued only now: the first import of Plate asked nothing, and an unanswered
    // question would take the escape button.
    boxAnswers << "&Yes";
    // Moves b to 40 to 60 while a stays at -5 to 5. The new graphic is 65 wide where the first was
    // 20, so the width on disk tells which of the two was kept.
    b.SetTransform(Matrix2x3::FromTranslation(Point2(50, 0)));
    Find<QPushButton>("pbImportFromProject")->click();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].title, QString("Entry already exists"));
    EXPECT_EQ(Names(), QStringList({"Plate"}));
    ArtLibrary onDisk;
    ASSERT_TRUE(onDisk.Load(Path("Fresh.kxart")));
    ASSERT_EQ(onDisk.entries.size(), 1);
    EXPECT_NEAR(onDisk.entries[0].width, 65.0, 1e-3) << "the replacing graphic: -5 to 60";
    // TearDown doesn't undo these. The selection is a local of this test, so the state has to let
    // go of it here, and the list is emptied because a and b are destroyed before it.
    SetTargetFilenameResponder({});
    selection.SetSelection({});
    state.selection = nullptr;
}

} // namespace
