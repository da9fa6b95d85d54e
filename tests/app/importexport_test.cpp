// Import and export through the main window, with every question and file
// dialog answered by the test.
#include "app/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <sys/types.h>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "machine/consolewidget.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "text/variabletextsettings.h"
#include "translators/translatordescriptor.h"
#include "translators/translatorregistry.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"
#include "support/dxfimportdrawings.h"
#include "support/svgimportroad.h"
#include "support/testtime.h"

namespace {

// A file that cannot be opened and an empty one both give an empty array, so a test that compares
// two results must first check that there is something in them.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A failed ASSERT leaves only this helper; the failure is recorded but the calling test goes on.
// The file is closed on return, so the window can read it at once.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A square of `size` mm at (x, y) of a millimetre page, y down; a second
// square beside it when `two`.
QByteArray SquareSvg(int x, int y, int size, bool two = false)
{
    // A view box of 200 units over 200 mm makes one unit one millimetre.
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">";
    svg += "<rect x=\"" + QByteArray::number(x) + "\" y=\"" + QByteArray::number(y) + "\" width=\""
        + QByteArray::number(size) + "\" height=\"" + QByteArray::number(size) + "\" stroke=\"#ff0000\" fill=\"none\"/>";
    // The second square starts 10 mm after the first: for x 0 and size 10 it lies at x 20 to 25,
    // so the pair is 25 mm wide.
    if (two)
        svg += "<rect x=\"" + QByteArray::number(x + size + 10) + "\" y=\"" + QByteArray::number(y)
            + "\" width=\"5\" height=\"5\" stroke=\"#0000ff\" fill=\"none\"/>";
    return svg + "</svg>";
}

// Runs the real window with scripted answers. A test queues box and dialog answers before it
// triggers a command, and afterwards reads the recorded boxes and requests. Each answer is used up
// by the next question, so the order of queueing must be the order of asking.
class ImportExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(dir.isValid());
        // Answers are given by button caption and turned into the button's index. With nothing
        // queued, or a caption the box does not have, the escape button is taken, so an unexpected
        // question ends as if Escape was pressed.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            if (!boxAnswers.isEmpty()) {
                const QString button = boxAnswers.takeFirst();
                const int index = call.buttons.indexOf(button);
                return index >= 0 ? index : call.escapeButton;
            }
            return call.escapeButton;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int& selected) {
            requests << request;
            // Noted before a queued filter overwrites it, so the list holds the filter the window
            // itself preselected.
            selectedFilters << selected;
            if (!answerFilter.isEmpty())
                selected = answerFilter.takeFirst();
            // With no answer queued the empty list plays a cancelled dialog.
            return dialogAnswers.isEmpty() ? QStringList() : dialogAnswers.takeFirst();
        });
        w = std::make_unique<MainWindow>();
        // Tests check that no box came up, so one shown while the window was built must not count.
        boxes.clear();
    }
    void TearDown() override
    {
        // The window is destroyed while its responders are still installed. The keyboard query and
        // both responders are set for the whole program, not for this window, so they are put back
        // for the next test.
        w.reset();
        InputModifiers::SetQuery({});
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
    }

    // An empty document in place of the current one, as File New makes it.
    void Fresh()
    {
        // Clearing the mark first means there are no unsaved changes for CloseProject to ask
        // about.
        if (Doc())
            Doc()->modified = false;
        ASSERT_TRUE(w->CloseProject());
        w->NewDocument();
    }
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QStringList Titles() const
    {
        QStringList t;
        for (const MessageBoxCall& c : boxes)
            t << c.title;
        return t;
    }
    // Gives the whole text since the window was made. A test that wants only the new part notes
    // the size first and cuts there with mid().
    QString Console()
    {
        w->DrainMessageQueue();
        return w->Console()->Text();
    }
    // Fetched from the state at each call, as closing, opening and making a new project can put
    // another document in place.
    Document* Doc() { return state.document.get(); }
    // Walks the top level only, so an imported group counts as one shape however many it holds.
    QVector<Shape*> TopShapes()
    {
        QVector<Shape*> out;
        for (Shape* s = Doc()->GetFirstShape(); s; s = s->Next())
            out << s;
        return out;
    }
    // A project file with `count` rectangles, written through the window.
    QString MakeProject(const QString& name, int count)
    {
        Fresh();
        for (int i = 0; i < count; ++i) {
            auto rect = std::make_unique<RectShape>(5.0f, 5.0f, 0.0f);
            // The 10 mm squares stand 20 mm apart, with centres at x 20, 40, 60 and so on, so they
            // do not touch.
            rect->SetTransform(Matrix2x3(1, 0, 0, 1, 20.0f * (i + 1), 20.0f));
            rect->layer = GetCutSetting(0, false);
            Doc()->AddShape(std::move(rect), true);
        }
        const QString path = Path(name);
        // Saving asks for the file name, so the answer has to be queued before the call.
        dialogAnswers << QStringList{path};
        EXPECT_TRUE(w->SaveProject(true));
        // The caller gets an empty document and an empty list of requests, so the dialog of this
        // save does not show up in its counts.
        Fresh();
        requests.clear();
        return path;
    }

    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    QList<MessageBoxCall> boxes;
    QStringList boxAnswers;
    QList<FileDialogRequest> requests;
    QList<int> selectedFilters;
    // While this is empty, the filter the window preselected stays chosen.
    QList<int> answerFilter;
    // Each entry is the full answer to one dialog, and may hold several files for an import of
    // many.
    QList<QStringList> dialogAnswers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

} // namespace

TEST_F(ImportExport, EachFileOfTheDialogIsOneUndoStep)
{
    WriteAll(Path("a.svg"), SquareSvg(0, 0, 10));
    WriteAll(Path("b.svg"), SquareSvg(50, 50, 20, true));
    state.preferences->GroupImportedShapes = true;
    // One answer with two files: a single dialog leads to two imports, each with its own undo step
    // and console line.
    dialogAnswers << QStringList{Path("a.svg"), Path("b.svg")};
    w->Form()->actionImport->trigger();

    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Import a file");
    EXPECT_EQ(requests[0].mode, int(FileDialogOpenMany));
    EXPECT_EQ(requests[0].filters, BuildImportFileFilters());
    EXPECT_EQ(selectedFilters[0], 0);
    EXPECT_EQ(state.preferences->LastImportPath, dir.path());
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    EXPECT_EQ(Console().count(QRegularExpression("^File imported in \\d+ milliseconds$",
                                                 QRegularExpression::MultilineOption)),
              2);

    UndoList* undo = state.undoList.get();
    // The list of names starts with the newest step, so the file imported last comes first.
    EXPECT_EQ(undo->GetUndoNames(), (QStringList{"Import b", "Import a"}));
    // One square alone, two squares as a group, each centred on the view.
    ASSERT_EQ(TopShapes().size(), 2);
    // Grouping is switched on, yet a file with a single shape gives that shape itself and not a
    // group of one.
    EXPECT_EQ(TopShapes()[0]->GetType(), int(ShapeType::Rect));
    EXPECT_EQ(TopShapes()[1]->GetType(), int(ShapeType::Group));
    const QPointF centre = w->Form()->ewEdit->ViewCentre();
    for (Shape* s : TopShapes()) {
        const Rect2 b = s->GetBounds();
        EXPECT_NEAR(b.x + b.w / 2, centre.x(), 1e-3);
        EXPECT_NEAR(b.y + b.h / 2, centre.y(), 1e-3);
    }
    // The last import is selected.
    EXPECT_EQ(w->GetSelectionList().Shapes(), QVector<Shape*>{TopShapes()[1]});

    // Undo takes the files back one at a time, the last one first.
    undo->Undo();
    EXPECT_EQ(TopShapes().size(), 1);
    undo->Undo();
    EXPECT_EQ(TopShapes().size(), 0);
    undo->Redo();
    undo->Redo();
    EXPECT_EQ(TopShapes().size(), 2);
    EXPECT_TRUE(Doc()->modified);
}

TEST_F(ImportExport, GroupsFollowThePreferences)
{
    // The settings and the kind of file stand first, then the expected result. With two squares,
    // grouping gives one top shape and no grouping gives two; `selected` is 0 when selecting is
    // off and otherwise the number of top shapes.
    struct Case {
        bool group, select, two;
        int topShapes;
        int firstType;
        int selected;
    } cases[] = {
        {true, true, false, 1, ShapeType::Rect, 1},  {false, true, false, 1, ShapeType::Rect, 1},
        {true, false, true, 1, ShapeType::Group, 0}, {false, true, true, 2, ShapeType::Rect, 2},
    };
    WriteAll(Path("one.svg"), SquareSvg(0, 0, 10));
    WriteAll(Path("two.svg"), SquareSvg(0, 0, 10, true));
    for (const Case& c : cases) {
        Fresh();
        state.undoList->Clear();
        state.preferences->GroupImportedShapes = c.group;
        state.preferences->SelectImportedShapes = c.select;
        ASSERT_TRUE(w->ImportFile(Path(c.two ? "two.svg" : "one.svg"), Point2(100, 100), true, false));
        const QString what = QString("group %1 select %2 two %3").arg(c.group).arg(c.select).arg(c.two);
        EXPECT_EQ(TopShapes().size(), c.topShapes) << what.toStdString();
        EXPECT_EQ(TopShapes().value(0)->GetType(), c.firstType) << what.toStdString();
        EXPECT_EQ(w->GetSelectionList().Count(), c.selected) << what.toStdString();
        EXPECT_EQ(state.undoList->GetUndoCount(), 1) << what.toStdString();
        // A single undo must empty the document in every row, also where the group was dissolved
        // into two shapes.
        state.undoList->Undo();
        EXPECT_EQ(TopShapes().size(), 0) << what.toStdString();
    }
    // Opening a file that is not a project imports it without an undo step,
    // dissolved and unselected.
    state.preferences->GroupImportedShapes = true;
    state.undoList->Clear();
    w->LoadProject(Path("two.svg"), false, false, false);
    // Two shapes although grouping was just switched on: opening does not follow that preference.
    EXPECT_EQ(TopShapes().size(), 2);
    EXPECT_EQ(w->GetSelectionList().Count(), 0);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(ImportExport, AProjectIntoAnEmptyDocumentAsksFirst)
{
    const QString project = MakeProject("p.kstx", 3);
    // The same bytes under another extension: the rows for this file ask nothing, so the question
    // hangs on the extension and not on the contents.
    WriteAll(Path("p.halv"), ReadAll(project));
    // The question comes only for a .kstx file, into an empty document, when the import is not
    // quiet. The last three rows break one of these conditions each.
    struct Case {
        const char* answer; // empty: Escape
        bool quiet;
        const char* file;
        bool fullDocument;
        bool asked;
        int shapesAfter;
        bool undoStep;
    } cases[] = {
        {"&Open", false, "p.kstx", false, true, 3, false},
        {"&Import", false, "p.kstx", false, true, 1, true}, // one imported group
        {"&Cancel", false, "p.kstx", false, true, 0, false},
        {"", false, "p.kstx", false, true, 0, false},
        {"", false, "p.kstx", true, false, 2, true},
        {"", false, "p.halv", false, false, 1, true},
        {"", true, "p.kstx", false, false, 1, true},
    };
    state.preferences->GroupImportedShapes = true;
    for (const Case& c : cases) {
        Fresh();
        state.undoList->Clear();
        // One rectangle makes the document not empty. The project then joins it as one group,
        // which gives the two shapes this row expects.
        if (c.fullDocument) {
            auto rect = std::make_unique<RectShape>(1.0f, 1.0f, 0.0f);
            rect->layer = GetCutSetting(0, false);
            Doc()->AddShape(std::move(rect), true);
        }
        boxes.clear();
        // An empty answer queues nothing, so the responder returns the escape button, which is
        // "&Cancel" for this box.
        if (*c.answer)
            boxAnswers << c.answer;
        // True in the cancelled rows as well: a user who changes their mind is not a failed
        // import.
        EXPECT_TRUE(w->ImportFile(Path(c.file), Point2(50, 50), true, c.quiet)) << c.answer;
        const QString what = QString("%1 %2 quiet %3").arg(c.file, c.answer).arg(c.quiet);
        if (c.asked) {
            ASSERT_EQ(Titles(), QStringList{"Import Kestrelux Project?"}) << what.toStdString();
            EXPECT_EQ(boxes[0].buttons, (QStringList{"&Open", "&Import", "&Cancel"}));
            EXPECT_EQ(boxes[0].defaultButton, 0);
            EXPECT_EQ(boxes[0].escapeButton, 2);
            EXPECT_TRUE(boxes[0].text.contains("Did you mean to 'Open' the project file instead?"));
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << what.toStdString() << Titles().join(", ").toStdString();
        }
        EXPECT_EQ(TopShapes().size(), c.shapesAfter) << what.toStdString();
        // Only adding to the document can be undone. "&Open" replaces the project and "&Cancel"
        // does nothing, so neither leaves a step.
        EXPECT_EQ(state.undoList->CanUndo(), c.undoStep) << what.toStdString();
        // An answer that was not used must not reach a box of the next row.
        boxAnswers.clear();
    }
    // "&Open" opened the project itself.
    Fresh();
    boxAnswers << "&Open";
    w->ImportFile(project, Point2(), true, false);
    EXPECT_EQ(Doc()->projectPath, project);
}

TEST_F(ImportExport, ShiftKeepsFileCoordinatesAndTheCommandPortCentresDrawingsAndBitmaps)
{
    WriteAll(Path("sq.svg"), SquareSvg(10, 20, 10));
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // 1000 dots per metre is one dot per millimetre, so the picture measures 20 x 10 mm.
    picture.setDotsPerMeterX(1000);
    picture.setDotsPerMeterY(1000);
    ASSERT_TRUE(picture.save(Path("pic.png")));
    state.preferences->GroupImportedShapes = true;
    struct Case {
        const char* file;
        bool shift, quiet;
        bool centred;
    } cases[] = {
        // The quiet import of the command port centres a drawing too.
        {"sq.svg", false, false, true}, {"sq.svg", true, false, false}, {"sq.svg", false, true, true},
        {"pic.png", false, true, true}, {"pic.png", true, false, false},
    };
    // Where the square lies in the file: x 10-20, y 20-30, y down from the
    // top of the page, which the reader puts at y 0.
    const Rect2 fileBox(10, -30, 10, 10);
    for (const Case& c : cases) {
        Fresh();
        // Replaces the state of the real keyboard. The case is captured by value, as the query
        // stays installed after this round of the loop.
        InputModifiers::SetQuery([c] { return c.shift ? Qt::ShiftModifier : Qt::NoModifier; });
        ASSERT_TRUE(w->ImportFile(Path(c.file), Point2(300, 200), true, c.quiet)) << c.file;
        ASSERT_EQ(TopShapes().size(), 1);
        const Rect2 b = TopShapes()[0]->GetBounds();
        const QString what = QString("%1 shift %2 quiet %3").arg(c.file).arg(c.shift).arg(c.quiet);
        if (c.centred) {
            // The centre of the box is checked, not its corner, as the point given to ImportFile
            // is where the middle of the drawing goes.
            EXPECT_NEAR(b.x + b.w / 2, 300.0f, 1e-3) << what.toStdString();
            EXPECT_NEAR(b.y + b.h / 2, 200.0f, 1e-3) << what.toStdString();
        } else if (QByteArray(c.file).endsWith(".svg")) {
            EXPECT_NEAR(b.x, fileBox.x, 1e-3) << what.toStdString();
            EXPECT_NEAR(b.y, fileBox.y, 1e-3) << what.toStdString();
        } else {
            // A bitmap with Shift goes to the middle of the bed (the default
            // bed while no device is chosen).
            EXPECT_NEAR(b.x + b.w / 2, state.workArea.width * 0.5f, 1e-3) << what.toStdString();
        }
    }
}

// A photo through File > Import: the shape has the pixels, resolution and
// orientation Qt's reader gave (EXIF orientation is not applied), kept in
// grey; a cut or oversized JPEG is refused with one box naming the file.
TEST_F(ImportExport, AJpegPhotoKeepsItsSizeResolutionAndOrientation)
{
    QImage photo(300, 200, QImage::Format_RGB32);
    // The colour changes in both directions and alternates in blocks of 10 pixels, so the photo
    // has detail for the encoder to work on.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 300, y * 255 / 200, (x / 10 + y / 10) % 2 ? 200 : 40));
    photo.setDotsPerMeterX(10000); // 254 dpi: 30 x 20 mm
    photo.setDotsPerMeterY(10000);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&buffer, "JPG", 90));
    }
    // EXIF orientation 6 ("turn 90 degrees clockwise to show") in an APP1
    // segment right after the start of the image.
    const QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
    QByteArray app1("\xFF\xE1", 2);
    // The segment length is two bytes, high byte first, and counts itself: 2 + 6 + 26 = 34. That
    // fits in the low byte, so the high one is 0.
    app1 += char(0);
    app1 += char(2 + 6 + tiff.size());
    app1 += QByteArray("Exif\0\0", 6) + tiff;
    QByteArray turned = jpeg;
    // Offset 2 is just behind the two-byte marker that starts a JPEG, so the rest of the photo
    // moves back unchanged.
    turned.insert(2, app1);
    WriteAll(Path("photo.jpg"), turned);
    QBuffer qtBuffer;
    qtBuffer.setData(turned);
    qtBuffer.open(QIODevice::ReadOnly);
    // Qt's own reading is the yardstick. QImageReader does not apply the orientation unless told
    // to, so the size stays 300 x 200 and is not turned to 200 x 300.
    const QImage qt = QImageReader(&qtBuffer).read();
    ASSERT_EQ(qt.size(), QSize(300, 200));

    ASSERT_TRUE(w->ImportFile(Path("photo.jpg"), Point2(100, 100), true, false));
    ASSERT_EQ(TopShapes().size(), 1);
    auto* bitmap = dynamic_cast<BitmapShape*>(TopShapes()[0]);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->sourceImage.size(), qt.size());
    EXPECT_EQ(bitmap->sourceImage.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(bitmap->sourceImage.dotsPerMeterX(), qt.dotsPerMeterX());
    EXPECT_EQ(bitmap->sourceImage.dotsPerMeterY(), qt.dotsPerMeterY());
    const Rect2 b = bitmap->GetBounds();
    // 300 dots at 10000 dots per metre are 30 mm, and 200 dots are 20 mm.
    EXPECT_NEAR(b.w, 30.0f, 0.01f);
    EXPECT_NEAR(b.h, 20.0f, 0.01f);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();

    QByteArray huge = jpeg;
    // Searches for the frame header, where the height follows the marker at offset 5 and the width
    // at offset 7, each high byte first. Both become 60000, stored as 234 and 96 because 234 * 256
    // + 96 = 60000. The loop limit keeps the four writes inside the array.
    for (int i = 2; i + 9 < huge.size(); ++i) {
        if (quint8(huge[i]) == 0xFF && quint8(huge[i + 1]) == 0xC0) {
            huge[i + 5] = char(60000 >> 8);
            huge[i + 6] = char(60000 & 255);
            huge[i + 7] = char(60000 >> 8);
            huge[i + 8] = char(60000 & 255);
            break;
        }
    }
    // Half the file keeps the beginning, so the photo is recognised as a JPEG but its pixel data
    // ends too early.
    WriteAll(Path("cut.jpg"), jpeg.left(jpeg.size() / 2));
    WriteAll(Path("huge.jpg"), huge);
    Shape* kept = TopShapes()[0];
    const int steps = state.undoList->GetUndoCount();
    for (const QString& bad : {Path("cut.jpg"), Path("huge.jpg")}) {
        boxes.clear();
        EXPECT_FALSE(w->ImportFile(bad, Point2(), true, false)) << bad.toStdString();
        ASSERT_EQ(boxes.size(), 1) << bad.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(bad))) << boxes[0].text.toStdString();
        // Compares pointers, so the shape from the good import must be the very same object and
        // not one that was made again.
        EXPECT_EQ(TopShapes(), QVector<Shape*>{kept});
        EXPECT_EQ(state.undoList->GetUndoCount(), steps);
    }
}

TEST_F(ImportExport, BadFilesAreRefusedWithAMessageAndChangeNothing)
{
    WriteAll(Path("x.xyz"), "data");
    WriteAll(Path("noext"), "data");
    WriteAll(Path("empty.svg"), "");
    WriteAll(Path("broken.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
    WriteAll(Path("nothing.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    WriteAll(Path("binary.dxf"), QByteArray("AutoCAD Binary DXF\r\n\x1a\0\0SECTION\0\x02ENTITIES\0", 41));
    QByteArray bomb;
    for (int i = 0; i < 80; ++i)  // blocks inside blocks, 80 deep
        bomb += "0\nBLOCK\n2\nB" + QByteArray::number(i) + "\n0\nINSERT\n2\nB" + QByteArray::number(i + 1)
            + "\n0\nENDBLK\n";
    // B0 inserts B1, B1 inserts B2, and so on down to B80, which holds the only line. The drawing
    // inserts B0, so a reader must go through all 80 levels to find something to draw.
    WriteAll(Path("bomb.dxf"), "0\nSECTION\n2\nBLOCKS\n" + bomb
                                   + "0\nBLOCK\n2\nB80\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDBLK\n0\nENDSEC\n"
                                     "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB0\n0\nENDSEC\n0\nEOF\n");
    const QString fifo = Path("pipe.svg");
    // Opening a FIFO for reading waits until someone writes to it, so it has to be recognised
    // before it is opened; otherwise the import would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        QString title;     // empty: no box
        QString textPart;
        bool nothingLine;  // "Nothing imported" on the console
    } cases[] = {
        {Path("x.xyz"), "Open failed", "doesn't recognize the extension xyz\nin filename: " + Path("x.xyz"), false},
        {Path("noext"), "Open failed", "doesn't recognize the extension \nin filename: ", false},
        {fifo, "Open failed", "it is not a regular file", false},
        {dir.path(), "Open failed", "it is a folder", false},
        {Path("missing.svg"), "Open failed", Path("missing.svg"), false},
        {Path("empty.svg"), "Error parsing SVG", Path("empty.svg"), true},
        {Path("broken.svg"), "Error parsing SVG", Path("broken.svg"), true},
        {Path("nothing.svg"), "Nothing imported", Path("nothing.svg") + "\nNo shapes were found in it", true},
        {Path("binary.dxf"), "Nothing imported", "It has no ENTITIES section", true},
        {Path("bomb.dxf"), "DXF import", Path("bomb.dxf"), true},
    };
    // A shape that is already there shows that a refused file leaves the existing drawing alone.
    auto keep = std::make_unique<RectShape>(3.0f, 3.0f, 0.0f);
    keep->layer = GetCutSetting(0, false);
    Shape* kept = keep.get();
    Doc()->AddShape(std::move(keep), true);
    for (const Case& c : cases) {
        boxes.clear();
        // The console keeps the lines of earlier files, so only what comes after this length
        // belongs to the present one.
        const int consoleBefore = Console().size();
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(w->ImportFile(c.path, Point2(), true, false)) << c.path.toStdString();
        // Catches a reader that waits on the FIFO or gets lost in the nested blocks, which the
        // other checks could not report.
        EXPECT_LT(timer.elapsed(), TestBound(10000)) << c.path.toStdString();
        if (c.title.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
        } else {
            ASSERT_EQ(Titles(), QStringList{c.title}) << c.path.toStdString();
            EXPECT_TRUE(boxes[0].text.contains(c.textPart)) << boxes[0].text.toStdString();
        }
        // Checked both ways: files refused before reading must not write this line, and files that
        // were read without result must.
        EXPECT_EQ(Console().mid(consoleBefore).contains("Nothing imported"), c.nothingLine) << c.path.toStdString();
        if (c.nothingLine) {
            EXPECT_TRUE(Console().mid(consoleBefore).contains(QDir::toNativeSeparators(c.path)))
                << Console().mid(consoleBefore).toStdString();
        }
        EXPECT_EQ(TopShapes(), QVector<Shape*>{kept});
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    }
}

// Every reader, given an empty file and a file of plain text under its
// extension, tells why nothing came in: its own box or the window's, one,
// naming the file. Through the Import command, as the user meets it.
TEST_F(ImportExport, AFileThatGivesNothingSaysWhyForEveryReader)
{
    QStringList extensions = {"png", "jpg"};
    // The extensions are taken from the registered translators, so a new reader that can import is
    // covered without a change here.
    for (TranslatorDescriptor* d = GetFirstTranslatorDescriptor(); d; d = d->Next())
        if (d->canImport)
            extensions << d->extensions;
    // Without these two checks an empty registry would leave just the pictures and the test would
    // still pass.
    ASSERT_TRUE(extensions.contains("dxf"));
    ASSERT_TRUE(extensions.contains("plt"));
    Doc()->modified = false;
    for (const QString& ext : extensions) {
        for (const QByteArray& content : {QByteArray(), QByteArray("These are notes, not a drawing.\n")}) {
            const QString path = Path((content.isEmpty() ? "empty." : "notes.") + ext);
            WriteAll(path, content);
            const std::string what = QFileInfo(path).fileName().toStdString();
            boxes.clear();
            // A project into the empty document asks first; the answer here
            // is to import its shapes.
            const bool asks = ext == "kstx" || ext == "kstx2";
            if (asks)
                boxAnswers << "&Import";
            dialogAnswers << QStringList{path};
            w->Form()->actionImport->trigger();
            EXPECT_TRUE(TopShapes().isEmpty()) << what;
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << what;
            // A project file gives the question first and the reason second, so the reason is
            // looked for in the last box.
            ASSERT_EQ(boxes.size(), asks ? 2 : 1) << what << ": " << Titles().join(", ").toStdString();
            EXPECT_TRUE(boxes.last().text.contains(QDir::toNativeSeparators(path)))
                << what << ": " << boxes.last().text.toStdString();
        }
    }
    // The flag was cleared before the loop, so this covers all files together: none of them may
    // have marked the project as changed.
    EXPECT_FALSE(Doc()->modified);
}

TEST_F(ImportExport, EpsAndDxfThroughTheImportCommandWithTheirReports)
{
    // An Illustrator EPS comes in through the dialog by its own extension;
    // one without Illustrator's comments is refused as before.
    QFile::copy(QStringLiteral(KX_SOURCE_DIR "/tests/app/data/illustrator.eps"), Path("illustrator.eps"));
    QFile::copy(QStringLiteral(KX_SOURCE_DIR "/tests/app/data/plain.eps"), Path("plain.eps"));
    dialogAnswers << QStringList{Path("illustrator.eps")};
    w->Form()->actionImport->trigger();
    ASSERT_EQ(TopShapes().size(), 1) << Titles().join(", ").toStdString();
    const Rect2 square = TopShapes()[0]->GetBounds();
    // 25.4 mm is one inch, or 72 points, the unit of PostScript coordinates.
    EXPECT_NEAR(square.w, 25.4, 0.01);
    EXPECT_NEAR(square.h, 25.4, 0.01);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    EXPECT_EQ(requests.last().filters, BuildImportFileFilters());
    EXPECT_TRUE(requests.last().filters.join(' ').contains("*.eps"));

    dialogAnswers << QStringList{Path("plain.eps")};
    w->Form()->actionImport->trigger();
    ASSERT_EQ(Titles(), QStringList{"Unsupported file type"});
    EXPECT_TRUE(boxes[0].text.contains("Embedded PostScript")) << boxes[0].text.toStdString();
    // The square of the first import is still the only shape, so the refused file added nothing.
    EXPECT_EQ(TopShapes().size(), 1);

    // A periodic spline in model space and a circle in paper space: the
    // spline comes in, and the report names the circle left out.
    boxes.clear();
    // In DXF, code 67 with the value 1 puts the circle in paper space. The spline's flags 11 are
    // closed, periodic and planar (1 + 2 + 8), and code 71 gives degree 3.
    QByteArray dxf = "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n67\n1\n10\n50\n20\n50\n40\n5\n"
                     "0\nSPLINE\n8\n0\n70\n11\n71\n3\n";
    // A spline needs as many knots as points plus degree plus one: 7 + 3 + 1 = 11. Even steps from
    // 0 to 10 make it uniform.
    for (int k = 0; k < 11; ++k)
        dxf += "40\n" + QByteArray::number(k) + "\n";
    // The corners of a 20 mm square, the first three again after the last.
    for (const char* p : {"0\n20\n0", "20\n20\n0", "20\n20\n20", "0\n20\n20", "0\n20\n0", "20\n20\n0",
                          "20\n20\n20"})
        dxf += QByteArray("10\n") + p + "\n30\n0\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    WriteAll(Path("layout.dxf"), dxf);
    dialogAnswers << QStringList{Path("layout.dxf")};
    w->Form()->actionImport->trigger();
    ASSERT_EQ(Titles(), QStringList{"DXF import"});
    EXPECT_EQ(boxes[0].text, Path("layout.dxf") + "\n1 entity in paper space was left out");
    // One is the square from the EPS, the other the spline. The circle gives no shape, only the
    // line in the report.
    ASSERT_EQ(TopShapes().size(), 2);
    // The closed uniform cubic of the square's corners: from 5/6 to 115/6
    // mm across (the middle of a side is (P0 + 23 P1 + 23 P2 + P3) / 48).
    const Rect2 curve = TopShapes()[1]->GetBounds();
    EXPECT_NEAR(curve.w, 110.0 / 6.0, 0.05);
    EXPECT_NEAR(curve.h, 110.0 / 6.0, 0.05);
}

TEST_F(ImportExport, ExportWritesTheWholeProjectOrTheSelectionAsSvg)
{
    WriteAll(Path("two.svg"), SquareSvg(0, 0, 10, true));
    // Neither grouped nor selected: with an empty selection the export takes the whole project,
    // and the two squares stay separate shapes.
    state.preferences->GroupImportedShapes = false;
    state.preferences->SelectImportedShapes = false;
    ASSERT_TRUE(w->ImportFile(Path("two.svg"), Point2(100, 100), true, false));
    ASSERT_EQ(TopShapes().size(), 2);

    const QString out = Path("out"); // typed without extension
    dialogAnswers << QStringList{out};
    // Index 2 is the third filter, SVG. The typed name has no extension, so the chosen filter
    // decides the format and the ".svg" added to the name.
    answerFilter << 2;
    w->Form()->actionExport->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Export project vectors to file");
    EXPECT_EQ(requests[0].mode, int(FileDialogSave));
    EXPECT_EQ(requests[0].filters,
              (QStringList{"Illustrator Files (*.ai)", "AutoCAD DXF Files (*.dxf)", "SVG Files (*.svg)"}));
    // Nothing has been exported yet, so the dialog opens in the documents folder and, as the next
    // line checks, has no filter preselected.
    EXPECT_EQ(requests[0].folder, GetDocumentsFolder());
    EXPECT_EQ(selectedFilters[0], -1);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    const QByteArray svg = ReadAll(out + ".svg");
    EXPECT_EQ(svg.count("<rect"), 2) << svg.constData();
    EXPECT_EQ(state.preferences->LastExportPath, dir.path());
    EXPECT_EQ(state.preferences->LastExportType, "SVG Files (*.svg)");
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    // The outside check of the XML runs only where the tool is installed; elsewhere the test
    // passes without it.
    if (!xmllint.isEmpty()) {
        EXPECT_EQ(QProcess::execute(xmllint, {"--noout", out + ".svg"}), 0);
    }

    // The selection alone, with the filter chosen last preselected.
    w->SetSelection({TopShapes()[0]});
    dialogAnswers << QStringList{Path("sel.svg")};
    w->Form()->actionExport->trigger();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].caption, "Export selected vectors to file");
    EXPECT_EQ(selectedFilters[1], 2) << "the SVG filter, after the Illustrator and DXF ones";
    EXPECT_EQ(requests[1].folder, dir.path());
    // The document still holds two squares, so a single one in the file shows that only the
    // selection was written.
    EXPECT_EQ(ReadAll(Path("sel.svg")).count("<rect"), 1);
}

// A FIFO at the export path is refused before anything is written, and a
// target that turns into one while the file is written is refused at the
// commit: in both cases it stays a FIFO.
TEST_F(ImportExport, ExportsRefuseAFifoAndLeaveItInPlace)
{
    // Both ways of exporting are needed: a selected bitmap is saved as a picture, while a
    // rectangle is written as a vector drawing.
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(Path("pic.png")));
    ASSERT_TRUE(w->ImportFile(Path("pic.png"), Point2(50, 50), true, false));
    Shape* bitmap = TopShapes().value(0);
    ASSERT_NE(bitmap, nullptr);
    auto rect = std::make_unique<RectShape>(3.0f, 3.0f, 0.0f);
    rect->layer = GetCutSetting(0, false);
    Shape* vector = rect.get();
    Doc()->AddShape(std::move(rect), true);
    auto makeFifo = [](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    // Asks the file system for the type without opening the path, which could block on a FIFO.
    auto isFifo = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    };
    struct Case {
        const char* name;
        Shape* selected;
        bool duringWrite; // the FIFO appears while the picture is written
    } cases[] = {{"pipe.svg", vector, false}, {"pipe.png", bitmap, false}, {"late.png", bitmap, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        // The same window serves all cases, so hooks left by the one before are taken off first.
        w->exportCommit = nullptr;
        w->exportImageWrite = nullptr;
        if (c.duringWrite) {
            // The FIFO is made only when the picture is about to be written, after the first look
            // at the path found nothing wrong. The picture is then written for real, so the
            // refusal has to come from the commit.
            w->exportImageWrite = [&](const QImage& image, QImageWriter& writer) {
                return makeFifo(path) && writer.write(image);
            };
        } else {
            ASSERT_TRUE(makeFifo(path));
        }
        w->SetSelection({c.selected});
        boxes.clear();
        dialogAnswers << QStringList{path};
        w->Form()->actionExport->trigger();
        ASSERT_EQ(Titles(), QStringList{"Export failed"});
        EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains("it is not a regular file")) << boxes[0].text.toStdString();
        EXPECT_TRUE(isFifo(path));
        // The star also finds temporary files whose name starts with that of the target.
        // QDir::System is needed because a FIFO is not listed as an ordinary file.
        EXPECT_EQ(QDir(dir.path()).entryList({QString(c.name) + "*"}, QDir::AllEntries | QDir::System),
                  QStringList{c.name})
            << "no temporary file left";
    }
}

TEST_F(ImportExport, AFailedExportKeepsTheOldFileAndSaysWhy)
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(Path("pic.png")));
    ASSERT_TRUE(w->ImportFile(Path("pic.png"), Point2(50, 50), true, false));
    Shape* bitmap = TopShapes().value(0);
    ASSERT_NE(bitmap, nullptr);
    auto rect = std::make_unique<RectShape>(3.0f, 3.0f, 0.0f);
    rect->layer = GetCutSetting(0, false);
    Shape* vector = rect.get();
    Doc()->AddShape(std::move(rect), true);

    // Where the export is made to fail: Commit when the finished file should take its place,
    // Encode while the picture is being written. With None the window itself refuses the
    // combination of shape and extension.
    enum Seam { None, Commit, Encode };
    struct Case {
        const char* name;
        Shape* selected;
        Seam seam;
        const char* reasonPart;
    } cases[] = {
        {"out.svg", vector, Commit, ""},
        {"out.png", bitmap, Commit, ""},
        {"out.png", bitmap, Encode, ""},
        {"out.dxf", vector, Commit, ""},
        {"out.plt", vector, None, "cannot write files with the extension 'plt'"},
        {"out.png", vector, None, "only a single bitmap can be saved as a PNG picture"},
    };
    for (const Case& c : cases) {
        const QString path = Path(c.name);
        // The export must fail without touching these bytes, so the target exists before each
        // case.
        WriteAll(path, "precious old bytes");
        w->exportCommit = nullptr;
        w->exportImageWrite = nullptr;
        // Plays a commit that fails, for example on a full disk. Cancelling makes QSaveFile drop
        // its temporary file and leave the target as it was.
        if (c.seam == Commit)
            w->exportCommit = [](QSaveFile& file) {
                file.cancelWriting();
                return false;
            };
        if (c.seam == Encode)
            w->exportImageWrite = [](const QImage&, QImageWriter&) { return false; };
        w->SetSelection({c.selected});
        boxes.clear();
        dialogAnswers << QStringList{path};
        w->Form()->actionExport->trigger();
        ASSERT_EQ(Titles(), QStringList{"Export failed"}) << c.name << " seam " << c.seam;
        EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
        // Every text contains the empty string, so rows without a reason check only the title and
        // the path.
        EXPECT_TRUE(boxes[0].text.contains(c.reasonPart)) << boxes[0].text.toStdString();
        EXPECT_EQ(ReadAll(path), QByteArray("precious old bytes")) << c.name << " seam " << c.seam;
        EXPECT_EQ(QDir(dir.path()).entryList({"out*"}, QDir::Files), QStringList{c.name}) << "no temporary file left";
        // Names are used again and the listing above expects a single file, so each case has to
        // clean up after itself.
        QFile::remove(path);
    }
}

TEST_F(ImportExport, OneBitmapSavesAsAPictureWhateverTheCaseOfItsExtension)
{
    // A picture whose left column is black: mirrored it would be on the right.
    QImage picture(6, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 3; ++y)
        picture.setPixel(0, y, qRgb(0, 0, 0));
    // Together with the black column this mark shows both directions: a picture turned upside down
    // would have it in the bottom row.
    picture.setPixel(5, 0, qRgb(128, 128, 128)); // top right marks up
    ASSERT_TRUE(picture.save(Path("pic.png")));
    ASSERT_TRUE(w->ImportFile(Path("pic.png"), Point2(50, 50), true, false));
    w->SetSelection({TopShapes().value(0)});

    // The extension is in capitals, and the file is later read under exactly this name, so it must
    // be recognised without being changed.
    dialogAnswers << QStringList{Path("logo.PNG")};
    w->Form()->actionExport->trigger();
    ASSERT_EQ(requests.size(), 1);
    // The three picture formats follow the vector ones because the selection is a single bitmap;
    // the project with two squares was offered only the vector formats.
    EXPECT_EQ(requests[0].filters,
              (QStringList{"Illustrator Files (*.ai)", "AutoCAD DXF Files (*.dxf)", "SVG Files (*.svg)",
                           "PNG file (*.png)", "JPG file (*.jpg)",
                           "BMP file (*.bmp)"}));
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    QImage plain(Path("logo.PNG"), "PNG");
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(qGray(plain.pixel(0, 1)), 0);
    EXPECT_EQ(qGray(plain.pixel(5, 1)), 255);
    EXPECT_EQ(qGray(plain.pixel(5, 0)), 128);

    // A device that mirrors X writes it mirrored left to right.
    state.preferences->MirrorX = true;
    dialogAnswers << QStringList{Path("mirrored.bmp")};
    w->Form()->actionExport->trigger();
    QImage mirrored(Path("mirrored.bmp"));
    ASSERT_FALSE(mirrored.isNull());
    EXPECT_EQ(qGray(mirrored.pixel(5, 1)), 0);
    EXPECT_EQ(qGray(mirrored.pixel(0, 0)), 128);
}

TEST_F(ImportExport, AnExportedTextCarriesItsValueAndTheDesignKeepsItsTemplate)
{
    VariableTextSettings vars;
    vars.Current = 42;
    // The settings live on the stack, so the deleter does nothing, and the pointer is reset at the
    // end before they go out of scope.
    state.variableText = Owned<VariableTextSettings>(&vars, [](VariableTextSettings*) {});
    auto makeText = [](int mode, const QString& text) {
        auto t = std::make_unique<TextShape>();
        t->font = FontRegistry::GetTTFFont("DejaVu Sans");
        t->height = 10.0f;
        t->variableMode = mode;
        t->SetText(text);
        t->layer = GetCutSetting(0, false);
        return t;
    };
    // Mode 3 puts the current number into the template: "dd" with 42 should come out as 42, just
    // like the plain text of mode 0 made further down.
    auto serial = makeText(3, "dd");
    TextShape* t = serial.get();
    Doc()->AddShape(std::move(serial), true);
    w->SetSelection({t});
    dialogAnswers << QStringList{Path("serial.svg")};
    w->Form()->actionExport->trigger();
    // The value is filled in only for the time of the export; afterwards the switch is off again
    // and the design shows its template.
    EXPECT_FALSE(state.VariableTextEnabled);
    EXPECT_EQ(t->GetDisplayText(), QStringLiteral("dd"));

    Fresh();
    auto literal = makeText(0, "42");
    TextShape* l = literal.get();
    Doc()->AddShape(std::move(literal), true);
    w->SetSelection({l});
    dialogAnswers << QStringList{Path("literal.svg")};
    w->Form()->actionExport->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    const QByteArray a = ReadAll(Path("serial.svg"));
    // Two missing files would compare as equal, so the first is checked for content.
    ASSERT_FALSE(a.isEmpty());
    // Equal byte for byte: nothing in the file may tell that the text came from a template.
    EXPECT_EQ(a, ReadAll(Path("literal.svg")));
    EXPECT_FALSE(state.VariableTextEnabled);
    state.variableText.reset();
}

TEST_F(ImportExport, NewAndOpenStartFromAFreshVariableTextState)
{
    VariableTextSettings vars;
    CutSetting output; // a layer that is burned
    state.variableText = Owned<VariableTextSettings>(&vars, [](VariableTextSettings*) {});
    Fresh();
    // Set after Fresh, because a new document puts these settings back to their defaults.
    vars.Current = 5;
    vars.AutoAdvance = true;
    const QString project = Path("numbers.kstx2");
    dialogAnswers << QStringList{project};
    ASSERT_TRUE(w->SaveProject(true));

    // Values that differ from both the defaults and the saved project, so it shows if any of them
    // survives the new document.
    vars.Current = 99;
    vars.Rows = {{"left over"}};
    vars.Filename = Path("gone.csv");
    Fresh();
    EXPECT_EQ(vars.Current, 0);
    EXPECT_FALSE(vars.AutoAdvance);
    EXPECT_TRUE(vars.Rows.isEmpty());
    EXPECT_TRUE(vars.Filename.isEmpty());

    // Spoiled again before loading: 5 can then come only from the file, and the empty rows only
    // from a load that clears them.
    vars.Current = 99;
    vars.Rows = {{"left over"}};
    w->LoadProject(project, false, false, false);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    EXPECT_EQ(vars.Current, 5);
    EXPECT_TRUE(vars.AutoAdvance);
    EXPECT_TRUE(vars.Rows.isEmpty());

    // After a job the number moves on only for variable text that is output.
    EXPECT_FALSE(w->AdvanceVariableTextIfNeeded());
    // The document has no text yet, so nothing was advanced.
    EXPECT_EQ(vars.Current, 5);
    auto text = std::make_unique<TextShape>();
    text->font = FontRegistry::GetTTFFont("DejaVu Sans");
    text->height = 5.0f;
    text->variableMode = 3;
    text->SetText("dddd");
    // Points at the local cut setting, so the document must drop this text before the test ends.
    // The Fresh call at the end does that.
    text->layer = &output;
    Doc()->AddShape(std::move(text), true);
    EXPECT_TRUE(w->AdvanceVariableTextIfNeeded());
    EXPECT_EQ(vars.Current, 6);
    vars.AutoAdvance = false;
    // Still true although the number stays at 6: the result tells that variable text is being
    // output, not that the number moved.
    EXPECT_TRUE(w->AdvanceVariableTextIfNeeded());
    EXPECT_EQ(vars.Current, 6);
    Fresh();
    state.variableText.reset();
}

namespace {

// The leaves of a design in drawing order, each with its type, cut setting
// and world outline.
struct ImportedLeaf {
    int type = 0;
    // Compared as a pointer, so two leaves match only when they use the very same cut setting.
    const CutSetting* layer = nullptr;
    QVector<Point2> points;
};

// Goes depth first and adds only the shapes inside groups, not the groups themselves. A drawing
// therefore gives the same list whether its outer group was kept or dissolved.
void CollectImportedLeaves(Shape* s, QVector<ImportedLeaf>& out)
{
    if (s->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
            CollectImportedLeaves(c, out);
        return;
    }
    ImportedLeaf leaf;
    leaf.type = s->GetType();
    leaf.layer = s->layer;
    if (PathShape* path = s->GetPath()) {
        // Points inside a group are relative to it, so they are mapped to the document first;
        // otherwise dissolving a group would change the numbers.
        const Matrix2x3 m = s->GetWorldMatrix();
        for (int i = 0; i < path->verts.Size(); ++i)
            leaf.points.append(m.Map(path->verts[i].Pos()));
    }
    out.append(leaf);
}

Point2 CentreOf(const Rect2& b)
{
    return Point2(b.x + b.w / 2.0f, b.y + b.h / 2.0f);
}

} // namespace

// The shapes File > Import puts in the document are the translator's for the
// same file, in the same order and on the same cut settings, moved only by
// the centring on the view: what the import road benchmark's replica
// (svgroad::ImportThroughRoad) reads is what the window takes. Drawings of
// the benchmarks' kinds: SVG paths in rotated groups with style-sheet
// colours, closed cubics in transformed groups, and DXF entities of every
// kind on ten layers, with lines to join.
TEST_F(ImportExport, FileImportTakesTheTranslatorsShapes)
{
    int paths = 0;
    const struct {
        const char* name;
        QByteArray bytes;
        bool group;
        bool select;
    } cases[] = {
        {"mixed.svg", svgroad::MixedDrawing(300 * 1000, paths), false, true},
        {"cubics.svg", svgroad::CubicGroupsDrawing(600), true, true},
        // Enough curves that the placing takes their bounds on threads.
        {"many-cubics.svg", svgroad::CubicGroupsDrawing(12000), false, true},
        {"mixed.dxf", dxfbench::MakeMixedDrawing(1500), false, false},
        {"lines.dxf", dxfbench::MakeDxfDrawing(3000, 300), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        state.undoList->Clear();
        state.preferences->GroupImportedShapes = c.group;
        state.preferences->SelectImportedShapes = c.select;
        const QString path = Path(QString::fromLatin1(c.name));
        WriteAll(path, c.bytes);

        QString reason;
        // The yardstick: the same file read without the window, owned by the test and not part of
        // the document.
        std::unique_ptr<Shape> alone = svgroad::ImportThroughRoad(path, reason);
        ASSERT_TRUE(alone) << reason.toStdString();
        QVector<ImportedLeaf> want;
        CollectImportedLeaves(alone.get(), want);
        // Guards against a drawing that came out nearly empty, for which the comparison would
        // prove little.
        ASSERT_GT(want.size(), 100);

        dialogAnswers << QStringList{path};
        w->Form()->actionImport->trigger();
        EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
        QVector<ImportedLeaf> got;
        for (Shape* s : TopShapes())
            CollectImportedLeaves(s, got);
        ASSERT_EQ(got.size(), want.size());
        // Without grouping the outer group is dissolved by one level, so its direct children
        // become the top shapes. Groups further inside stay whole.
        const int parts = alone->GetType() == ShapeType::Group ? static_cast<GroupShape*>(alone.get())->ChildCount() : 1;
        EXPECT_EQ(TopShapes().size(), c.group ? 1 : parts);
        EXPECT_EQ(w->GetSelectionList().Count(), c.select ? TopShapes().size() : 0);

        // Starts from the box of a real shape and grows by the corners of the others, so no point
        // from outside the drawing gets into it.
        Rect2 gb = TopShapes().first()->GetBounds();
        for (Shape* s : TopShapes()) {
            gb.IncludePoint(s->GetBounds().Min());
            gb.IncludePoint(s->GetBounds().Max());
        }
        const QPointF centre = w->Form()->ewEdit->ViewCentre();
        EXPECT_NEAR(CentreOf(gb).x, centre.x(), 1e-2);
        EXPECT_NEAR(CentreOf(gb).y, centre.y(), 1e-2);
        // One shift for the whole drawing, taken from the two centres. Every point must then fit
        // it, so a scaled drawing or a single part out of place would show.
        const Point2 shift(CentreOf(gb).x - CentreOf(alone->GetBounds()).x,
                           CentreOf(gb).y - CentreOf(alone->GetBounds()).y);
        for (int i = 0; i < want.size(); ++i) {
            // ASSERT ends the test at the first difference; with thousands of leaves EXPECT would
            // flood the output.
            ASSERT_EQ(got[i].type, want[i].type) << i;
            ASSERT_EQ(got[i].layer, want[i].layer) << i;
            ASSERT_EQ(got[i].points.size(), want[i].points.size()) << i;
            for (int k = 0; k < want[i].points.size(); ++k) {
                ASSERT_NEAR(got[i].points[k].x, want[i].points[k].x + shift.x, 2e-3) << i << "/" << k;
                ASSERT_NEAR(got[i].points[k].y, want[i].points[k].y + shift.y, 2e-3) << i << "/" << k;
            }
        }
        // One undo step takes the whole drawing away.
        EXPECT_EQ(state.undoList->GetUndoCount(), 1);
        state.undoList->Undo();
        EXPECT_TRUE(TopShapes().isEmpty());
    }
}

namespace {

// Counts the selection changes the window is told of.
class ImportSelectionEventCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (int(e->type()) == int(LaserEventId::SelectionChanged))
            ++count;
        // False lets the event go on to the window, so counting does not change what is being
        // counted.
        return false;
    }
};

} // namespace

// An imported group dissolved into selected parts is one change of the
// selection for the window, on import, undo and redo alike: each telling
// walks the whole selection (panels, edit bar bounds, action states), which
// took a second and more for a large drawing when the group was selected
// first and its parts after.
TEST_F(ImportExport, ImportTellsTheWindowOfOneSelectionChange)
{
    Fresh();
    state.undoList->Clear();
    // Not grouped but selected is the combination that could tell the window twice, once for the
    // group and once for its parts.
    state.preferences->GroupImportedShapes = false;
    state.preferences->SelectImportedShapes = true;
    const QString path = Path(QStringLiteral("parts.svg"));
    int paths = 0;
    WriteAll(path, svgroad::MixedDrawing(20 * 1000, paths));

    ImportSelectionEventCounter counter;
    // Installed after the new document is made, so the events of that step are not counted.
    w->installEventFilter(&counter);
    dialogAnswers << QStringList{path};
    w->Form()->actionImport->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    const QVector<Shape*> parts = TopShapes();
    ASSERT_GT(parts.size(), 1);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(w->GetSelectionList().Shapes(), parts);
    // The flag on each shape and the selection list are kept apart, so both have to agree.
    for (Shape* s : parts)
        EXPECT_TRUE(s->selected);

    counter.count = 0;
    state.undoList->Undo();
    EXPECT_TRUE(TopShapes().isEmpty());
    EXPECT_TRUE(w->GetSelectionList().IsEmpty());
    // Taking the shapes away empties the selection, and that too is told once and not for each
    // part.
    EXPECT_EQ(counter.count, 1);

    counter.count = 0;
    state.undoList->Redo();
    // The pointers match those noted after the import: redo puts the same shapes back, in the same
    // order.
    EXPECT_EQ(TopShapes(), parts);
    EXPECT_EQ(w->GetSelectionList().Shapes(), parts);
    EXPECT_EQ(counter.count, 1);
    // The counter is a local object and the window outlives it, so the filter is taken off before
    // the test ends.
    w->removeEventFilter(&counter);
}
