// Opening, closing and saving projects through the main window, with every
// question and file dialog answered by the test.
#include "app/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/cutlibrary.h"
#include "machine/consolewidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "support/testtime.h"

namespace {

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A window whose boxes and file dialogs are answered from scripts. A box
// without a scripted answer is answered with its escape button and still
// recorded, so a test sees every question that was asked.
class ProjectFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(dir.isValid());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            windowNamesAtBoxes << (w ? w->windowTitle() : QString());
            const QString title = call.title;
            if (answers.contains(title) && !answers[title].isEmpty()) {
                const QString button = answers[title].takeFirst();
                const int index = call.buttons.indexOf(button);
                return index >= 0 ? index : call.escapeButton;
            }
            return call.escapeButton;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int& selected) {
            requests << request;
            selectedFilters << selected;
            const QString answer = dialogAnswers.isEmpty() ? QString() : dialogAnswers.takeFirst();
            return answer.isEmpty() ? QStringList() : QStringList{answer};
        });
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
    }

    void MakeWindow()
    {
        w = std::make_unique<MainWindow>();
        boxes.clear();
    }

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // A few shapes of different kinds, the document marked as changed.
    void AddShapes(int count = 3)
    {
        Document* doc = state.document.get();
        for (int i = 0; i < count; ++i) {
            switch (i % 3) {
            case 0: {
                auto path = std::make_unique<PathShape>();
                for (const Point2& p : {Point2(10 + i, 10), Point2(40 + i, 10), Point2(40 + i, 30)})
                    path->AddVertex(PathVertex::Line(p));
                path->AddPrim(0, 0, 1);
                path->AddPrim(0, 1, 2);
                path->layer = GetCutSetting(0, false);
                doc->AddShape(std::move(path), true);
                break;
            }
            case 1: {
                auto rect = std::make_unique<RectShape>(20.0f, 10.0f, 2.0f);
                rect->SetTransform(Matrix2x3(1, 0, 0, 1, 60.0f + i, 50.0f));
                rect->layer = GetCutSetting(1, false);
                doc->AddShape(std::move(rect), true);
                break;
            }
            default: {
                auto ellipse = std::make_unique<EllipseShape>(8.0f, 5.0f);
                ellipse->SetTransform(Matrix2x3(1, 0, 0, 1, 100.0f, 80.0f + i));
                ellipse->layer = GetCutSetting(2, false);
                doc->AddShape(std::move(ellipse), true);
                break;
            }
            }
        }
        doc->modified = true;
        // As after the records that add shapes: the layer list numbers the
        // layers in use, and the project keeps those numbers.
        SendLaserEvent(LaserEventId::LayerListChanged);
    }

    // Saves the current document under `path` through Save As.
    bool SaveAs(const QString& path)
    {
        dialogAnswers << path;
        return w->SaveProject(true);
    }
    // Three shapes saved under `path`, the file then cut inside the last
    // one: the reader keeps what came before. The damaged bytes.
    QByteArray SaveCutProject(const QString& path)
    {
        AddShapes(3);
        if (!SaveAs(path))
            return QByteArray();
        const QByteArray bytes = ReadFileBytes(path);
        const int last = bytes.lastIndexOf("<Shape");
        if (last <= 0)
            return QByteArray();
        WriteFileBytes(path, bytes.left(last + 20));
        return ReadFileBytes(path);
    }

    QStringList Titles() const
    {
        QStringList t;
        for (const MessageBoxCall& c : boxes)
            t << c.title;
        return t;
    }

    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    QList<MessageBoxCall> boxes;
    // The window's name while each box was asked.
    QStringList windowNamesAtBoxes;
    QMap<QString, QStringList> answers;
    QList<FileDialogRequest> requests;
    QList<int> selectedFilters;
    QStringList dialogAnswers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

TEST_F(ProjectFile, SaveReopenSaveIsByteIdentical)
{
    MakeWindow();
    AddShapes(6);
    w->UpdateWindowTitle(true);
    ASSERT_TRUE(w->windowTitle().contains(" *"));

    const QString b = Path("b.kstx2");
    ASSERT_TRUE(SaveAs(b));
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Save Project");
    EXPECT_EQ(requests[0].mode, int(FileDialogSave));
    EXPECT_EQ(requests[0].filters,
              (QStringList{"Kestrelux Legacy Project (*.kstx)", "Kestrelux Project (*.kstx2)"}));
    EXPECT_EQ(selectedFilters[0], 1);
    EXPECT_FALSE(state.document->modified);
    EXPECT_EQ(w->windowTitle(), "b");
    w->DrainMessageQueue();
    EXPECT_EQ(w->MessageLabel()->text(), "Project file saved as b.");
    EXPECT_EQ(state.preferences->RecentFiles.value(0), b);
    EXPECT_EQ(state.preferences->LastProjectPath, dir.path());

    w->LoadProject(b, true, true, false);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    ASSERT_TRUE(state.document);
    EXPECT_EQ(state.document->CountShapes(), 6);
    EXPECT_FALSE(state.document->modified);
    EXPECT_EQ(state.document->projectPath, b);
    w->DrainMessageQueue();
    EXPECT_TRUE(w->Console()->Text().contains(QRegularExpression("^Project loaded in \\d+ milliseconds$",
                                                                 QRegularExpression::MultilineOption)))
        << w->Console()->Text().toStdString();

    const QString c = Path("c.kstx2");
    ASSERT_TRUE(SaveAs(c));
    // The second dialog starts at the project's own folder and name.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].folder, dir.path());
    EXPECT_EQ(requests[1].name, "b");
    const QByteArray first = ReadFileBytes(b);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, ReadFileBytes(c));
    EXPECT_TRUE(first.startsWith("<?xml"));

    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    if (!xmllint.isEmpty()) {
        EXPECT_EQ(QProcess::execute(xmllint, {"--noout", b}), 0);
    }
    // The fixture of the program check (tests/app/data/b.kstx2) is this file.
    const QString keep = qEnvironmentVariable("KX_KEEP_PROJECT");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        EXPECT_TRUE(QFile::copy(b, keep));
    }
    // Nothing beside the two projects: no backup copies are left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"b.kstx2", "c.kstx2"}));
}

TEST_F(ProjectFile, UpperCaseSuffixIsAProjectAndLegacySaveRemembersItsFormat)
{
    MakeWindow();
    AddShapes();
    const QString legacy = Path("old.kstx");
    ASSERT_TRUE(SaveAs(legacy));
    EXPECT_EQ(state.preferences->ProjectSaveVersion, 0);
    QFile::rename(legacy, Path("UPPER.KSTX2"));

    w->LoadProject(Path("UPPER.KSTX2"), true, true, false);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    EXPECT_EQ(state.document->CountShapes(), 3);
    EXPECT_EQ(state.document->projectPath, Path("UPPER.KSTX2"));

    // After a legacy save the next Save As offers the current format.
    dialogAnswers << QString();
    EXPECT_FALSE(w->SaveProject(true));
    EXPECT_EQ(selectedFilters.last(), 1);
}

TEST_F(ProjectFile, TheSaveQuestionComesOnlyForAModifiedProjectWithShapes)
{
    MakeWindow();
    const QString other = Path("other.kstx2");
    AddShapes(1);
    ASSERT_TRUE(SaveAs(other));

    // Modified but empty: closed without a question.
    w->NewDocument();
    state.document->modified = true;
    w->LoadProject(other, true, true, false);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();

    // Modified with shapes: Cancel keeps it and loads nothing.
    Document* kept = state.document.get();
    kept->modified = true;
    w->LoadProject(other, true, true, false);
    EXPECT_EQ(Titles(), QStringList{"Save Project?"});
    EXPECT_EQ(boxes[0].buttons, (QStringList{"&Save", "&Discard", "&Cancel"}));
    EXPECT_EQ(boxes[0].defaultButton, 0);
    EXPECT_EQ(boxes[0].escapeButton, 2);
    EXPECT_EQ(state.document.get(), kept);

    // Discard opens the file. The kept document is told apart by what it
    // holds, not by its address: a new document may be given the freed one's.
    AddShapes(1);
    ASSERT_EQ(kept->CountShapes(), 2);
    boxes.clear();
    answers["Save Project?"] << "&Discard";
    w->LoadProject(other, true, true, false);
    kept = nullptr;
    EXPECT_EQ(Titles(), QStringList{"Save Project?"});
    EXPECT_EQ(state.document->CountShapes(), 1);
    EXPECT_EQ(state.document->projectPath, other);
    EXPECT_FALSE(state.document->modified);
}

// A file that does not open never costs the open project. Missing files,
// FIFOs, devices, folders and files that are no project are refused before
// the project is touched, without the save question; a project refused half
// way (nested too deep) and a file that imports nothing turn out not to open
// only after "Discard": the closed project comes back as it was. None of
// them is listed among the recent projects.
TEST_F(ProjectFile, AFileThatDoesNotOpenKeepsTheOpenProject)
{
    MakeWindow();
    const QString fifo = Path("pipe.kstx2");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    WriteFileBytes(Path("text.kstx2"), "this is no project");
    WriteFileBytes(Path("empty.kstx2"), "");
    QByteArray deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestreluxProject AppVersion=\"1.0.00\">\n";
    for (int i = 0; i < 300; ++i)
        deep += "<Shape Type=\"Group\"><XForm>1 0 0 1 0 0</XForm><Children>\n";
    for (int i = 0; i < 300; ++i)
        deep += "</Children></Shape>\n";
    deep += "</KestreluxProject>\n";
    WriteFileBytes(Path("deep.kstx2"), deep);
    WriteFileBytes(Path("empty.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    struct Case {
        QString path;
        QString title;
        bool closedFirst;
    };
    const Case cases[] = {
        {Path("missing.kstx2"), "Project not found", false},
        {fifo, "Project not opened", false},
        {"/dev/zero", "Project not opened", false},
        {dir.path(), "Project not opened", false},
        {Path("text.kstx2"), "Project not opened", false},
        {Path("empty.kstx2"), "Project not opened", false},
        {Path("deep.kstx2"), "Project not opened", true},
        {Path("empty.svg"), "Nothing imported", true},
    };
    const QString mine = Path("mine.kstx2");
    AddShapes(3);
    ASSERT_TRUE(SaveAs(mine));
    AddShapes(1); // changed since
    w->UpdateWindowTitle(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        boxes.clear();
        windowNamesAtBoxes.clear();
        answers.clear();
        answers["Save Project?"] << "&Discard";
        state.preferences->RecentFiles = QStringList{mine};
        QElapsedTimer timer;
        timer.start();
        w->LoadProject(c.path, true, true, false);
        EXPECT_LT(timer.elapsed(), TestBound(10000));
        QStringList expected;
        if (c.closedFirst)
            expected << "Save Project?";
        if (!c.title.isEmpty())
            expected << c.title;
        EXPECT_EQ(Titles(), expected);
        if (!c.title.isEmpty()) {
            EXPECT_TRUE(boxes.last().text.contains(c.path)) << boxes.last().text.toStdString();
        }
        // Behind every box the window names a project: the open one, or an
        // untitled one while an import that read nothing says why.
        for (const QString& name : qAsConst(windowNamesAtBoxes))
            EXPECT_TRUE(name.startsWith("mine *") || name.startsWith("<untitled>")) << name.toStdString();
        ASSERT_TRUE(state.document);
        EXPECT_EQ(state.document->CountShapes(), 4);
        EXPECT_EQ(state.document->projectPath, mine);
        EXPECT_TRUE(state.document->modified);
        EXPECT_TRUE(w->windowTitle().startsWith("mine *")) << w->windowTitle().toStdString();
        EXPECT_EQ(state.preferences->RecentFiles, QStringList{mine});
    }
    boxes.clear();
    w->LoadProject(Path("missing.kstx2"), true, true, false);
    EXPECT_EQ(boxes.value(0).text, QString("The file '%1' could not be found").arg(Path("missing.kstx2")));
    // The project that came back saves to its own file as before.
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_TRUE(requests.size() == 1) << "only the first Save As asked for a name";
    w->LoadProject(mine, true, true, false);
    EXPECT_EQ(state.document->CountShapes(), 4);
}

TEST_F(ProjectFile, ANewerFileAsksFirstAndNoKeepsTheOpenProject)
{
    MakeWindow();
    AddShapes(2);
    const QString path = Path("new.kstx2");
    ASSERT_TRUE(SaveAs(path));
    QByteArray bytes = ReadFileBytes(path);
    const QByteArray version = "AppVersion=\"" + ProductInfo::Version().toUtf8() + "\"";
    ASSERT_TRUE(bytes.contains(version));
    bytes.replace(version, "AppVersion=\"99.0.00\"");
    WriteFileBytes(path, bytes);

    // The open project, changed: No to the question leaves it as it is.
    AddShapes(1);
    const Document* open = state.document.get();
    state.preferences->RecentFiles.clear();
    w->LoadProject(path, true, true, false);
    ASSERT_EQ(Titles(), QStringList{"Project created with newer version"});
    EXPECT_TRUE(boxes[0].text.contains("(99.0.00)"));
    EXPECT_EQ(boxes[0].buttons.value(boxes[0].defaultButton), "&No");
    EXPECT_EQ(state.document.get(), open);
    EXPECT_EQ(state.document->CountShapes(), 3);
    EXPECT_TRUE(state.document->modified);
    EXPECT_TRUE(state.preferences->RecentFiles.isEmpty());

    boxes.clear();
    answers["Project created with newer version"] << "&Yes";
    answers["Save Project?"] << "&Discard";
    w->LoadProject(path, true, true, false);
    EXPECT_EQ(Titles(), (QStringList{"Project created with newer version", "Save Project?"}));
    EXPECT_EQ(state.document->CountShapes(), 2);
}

TEST_F(ProjectFile, OnlyAnExactDeviceNameOffersTheSwitch)
{
    {
        Preferences prefs;
        for (const char* name : {"Shop laser", "Garage laser"}) {
            auto d = std::make_unique<DeviceProfile>();
            d->Name = "GRBL";
            d->DisplayName = name;
            d->Width = 400;
            d->Height = 300;
            prefs.DeviceList.push_back(std::move(d));
        }
        prefs.DefaultDevice = 0;
        ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
    }
    MakeWindow();
    ASSERT_EQ(MainWindow::CurrentDeviceName(), "Shop laser");
    AddShapes(1);
    const QString path = Path("dev.kstx2");
    ASSERT_TRUE(SaveAs(path));
    const QByteArray bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes.contains("DeviceName=\"Shop laser\""));

    struct Case {
        QByteArray name;
        QString answer;
        bool asked;
        QString deviceAfter;
    };
    const Case cases[] = {
        {"Shop laser", "", false, "Shop laser"},
        {"garage laser", "", false, "Shop laser"},
        {"Unknown", "", false, "Shop laser"},
        {"Garage laser", "&No", true, "Shop laser"},
        {"Garage laser", "&Yes", true, "Garage laser"},
    };
    for (const Case& c : cases) {
        QByteArray changed = bytes;
        changed.replace("DeviceName=\"Shop laser\"", "DeviceName=\"" + c.name + "\"");
        WriteFileBytes(path, changed);
        boxes.clear();
        if (!c.answer.isEmpty())
            answers["Switch devices?"] << c.answer;
        w->LoadProject(path, true, true, false);
        EXPECT_EQ(Titles(), c.asked ? QStringList{"Switch devices?"} : QStringList()) << c.name.toStdString();
        EXPECT_EQ(MainWindow::CurrentDeviceName(), c.deviceAfter) << c.name.toStdString();
        EXPECT_EQ(state.document->CountShapes(), 1);
        if (c.deviceAfter != "Shop laser") {
            EXPECT_EQ(w->Form()->cbDeviceList->currentText(), c.deviceAfter);
            // Back to the first device for the next case.
            state.preferences->DefaultDevice = 0;
            w->RefreshDeviceList();
        }
    }
    // Switching silently (the command line) asks nothing.
    WriteFileBytes(path, QByteArray(bytes).replace("DeviceName=\"Shop laser\"", "DeviceName=\"Garage laser\""));
    boxes.clear();
    w->LoadProject(path, true, true, true);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(MainWindow::CurrentDeviceName(), "Garage laser");
}

TEST_F(ProjectFile, ReaderWarningsAreShownInsteadOfTheLoadTime)
{
    MakeWindow();
    const QString path = Path("cut.kstx2");
    ASSERT_FALSE(SaveCutProject(path).isEmpty());

    w->LoadProject(path, true, true, false);
    ASSERT_EQ(Titles(), QStringList{"Project file warnings:"});
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].buttons.size(), 1);
    EXPECT_TRUE(state.document->loadMessages.isEmpty());
    // Part of the file is lost: the document counts as changed.
    EXPECT_TRUE(state.document->modified);
    w->DrainMessageQueue();
    EXPECT_FALSE(w->Console()->Text().contains("Project loaded in"));
}

// A project read only in part never replaces its file without a word: Save
// asks, and its default keeps the original by asking for another name;
// Cancel writes nothing, also when the save comes from the close question;
// Replace writes the part, after which the project is whole again.
TEST_F(ProjectFile, SavingAProjectReadInPartAsksBeforeReplacingIt)
{
    MakeWindow();
    const QString path = Path("cut.kstx2");
    const QByteArray damaged = SaveCutProject(path);
    ASSERT_FALSE(damaged.isEmpty());
    const QString question = "Replace the original file?";

    w->LoadProject(path, true, true, false);
    ASSERT_TRUE(state.document->readIncomplete);
    boxes.clear();
    requests.clear();
    EXPECT_FALSE(w->SaveProject(false)); // answered with Escape: Cancel
    ASSERT_EQ(Titles(), QStringList{question});
    EXPECT_EQ(boxes[0].buttons, (QStringList{"Save &As...", "&Replace", "&Cancel"}));
    EXPECT_EQ(boxes[0].defaultButton, 0);
    EXPECT_TRUE(boxes[0].text.contains(path));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), damaged);

    // From the close question: Save, then Cancel here, closes nothing.
    boxes.clear();
    answers["Save Project?"] << "&Save";
    answers[question] << "&Cancel";
    EXPECT_FALSE(w->CloseProject());
    EXPECT_EQ(Titles(), (QStringList{"Save Project?", question}));
    EXPECT_EQ(state.document->projectPath, path);
    EXPECT_EQ(ReadFileBytes(path), damaged);

    // The default: another name; the damaged file stays as it is.
    const QString rescued = Path("rescued.kstx2");
    boxes.clear();
    answers[question] << "Save &As...";
    dialogAnswers << rescued;
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(ReadFileBytes(path), damaged);
    EXPECT_EQ(state.document->projectPath, rescued);
    EXPECT_FALSE(state.document->readIncomplete);
    boxes.clear();
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();

    // Replace: the part is written under the old name and reads whole.
    w->LoadProject(path, true, true, false);
    boxes.clear();
    answers[question] << "&Replace";
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_EQ(Titles(), QStringList{question});
    EXPECT_NE(ReadFileBytes(path), damaged);
    boxes.clear();
    w->LoadProject(path, true, true, false);
    EXPECT_TRUE(boxes.isEmpty()) << Titles().join(", ").toStdString();
    EXPECT_FALSE(state.document->readIncomplete);
    EXPECT_EQ(state.document->CountShapes(), 2);
}

TEST_F(ProjectFile, OtherFilesAreImportedAndNamedBesideTheirSource)
{
    MakeWindow();
    const QString svg = Path("base.svg");
    WriteFileBytes(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");

    // A file without shapes: nothing imported, the empty unnamed document
    // stays, a box that names the file says so, and the file is not listed
    // as recent.
    w->LoadProject(svg, true, true, false);
    ASSERT_EQ(Titles(), QStringList{"Nothing imported"});
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(svg))) << boxes[0].text.toStdString();
    w->DrainMessageQueue();
    EXPECT_TRUE(w->Console()->Text().contains("Nothing imported"));
    EXPECT_EQ(state.document->CountShapes(), 0);
    EXPECT_TRUE(state.document->projectPath.isEmpty());
    EXPECT_TRUE(state.preferences->RecentFiles.isEmpty());

    // With an importer the document is named "base.kstx2" beside the file.
    QStringList imported;
    w->SetImportHandler([&](const QString& path, const Point2&) {
        imported << path;
        AddShapes(2);
        return true;
    });
    boxes.clear();
    answers["Save Project?"] << "&Discard";
    w->LoadProject(svg, true, true, false);
    EXPECT_EQ(imported, QStringList{svg});
    EXPECT_EQ(state.document->projectPath, Path("base.kstx2"));
    EXPECT_EQ(state.preferences->LastImportPath, dir.path());

    // No file of that name yet: Save writes there without asking.
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(QFile::exists(Path("base.kstx2")));
}

TEST_F(ProjectFile, AnExistingProjectOfTheImportedNameIsNotOverwrittenWithoutAsking)
{
    MakeWindow();
    const QString base = Path("base.kstx2");
    WriteFileBytes(base, "precious");
    const QString svg = Path("base.svg");
    WriteFileBytes(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    w->SetImportHandler([&](const QString&, const Point2&) {
        AddShapes(1);
        return true;
    });
    w->LoadProject(svg, true, true, false);
    ASSERT_EQ(state.document->projectPath, base);

    // The first Save asks, starting on that name; cancelling writes nothing.
    EXPECT_FALSE(w->SaveProject(false));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].folder, dir.path());
    EXPECT_EQ(requests[0].name, "base");
    EXPECT_EQ(ReadFileBytes(base), QByteArray("precious"));

    // Another name is written; later saves go there without asking.
    const QString chosen = Path("mine.kstx2");
    dialogAnswers << chosen;
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_EQ(ReadFileBytes(base), QByteArray("precious"));
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_EQ(requests.size(), 2);
    EXPECT_TRUE(QFile::exists(chosen));
}

TEST_F(ProjectFile, AFailedWriteKeepsTheOldBytesAndTheDocumentModified)
{
    MakeWindow();
    AddShapes(2);
    const QString path = Path("keep.kstx2");
    ASSERT_TRUE(SaveAs(path));
    const QByteArray before = ReadFileBytes(path);
    AddShapes(1);

    w->Saver().Commit = [](QSaveFile& file) {
        file.cancelWriting();
        return false;
    };
    EXPECT_FALSE(w->SaveProject(false));
    ASSERT_EQ(Titles(), QStringList{"Save failed"});
    EXPECT_TRUE(boxes[0].text.contains(path));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(state.document->modified);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kstx2"});

    // Closing with Save and a failing writer keeps the project open.
    boxes.clear();
    answers["Save Project?"] << "&Save";
    Document* doc = state.document.get();
    EXPECT_FALSE(w->CloseProject());
    EXPECT_EQ(Titles(), (QStringList{"Save Project?", "Save failed"}));
    EXPECT_EQ(state.document.get(), doc);
}

// A failed Save As leaves the document with the name it had: the title,
// the next Save and the auto-save all still name the file the work is in.
TEST_F(ProjectFile, AFailedSaveAsKeepsTheOldNameAndTheNextSaveGoesThere)
{
    struct Case {
        const char* name;
        QString target;
        bool failCommit; // as a disk that fills up during the write
    };
    // The dialog gives a name with the project's extension: /dev/full is
    // reached through a link of that name.
    const QString full = Path("full.kstx2");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    const Case cases[] = {{"full device", full, false},
                          {"missing folder", Path("missing/new.kstx2"), false},
                          {"full disk", Path("new.kstx2"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeWindow();
        AddShapes(2);
        const QString path = Path("keep.kstx2");
        ASSERT_TRUE(SaveAs(path));
        const QByteArray before = ReadFileBytes(path);
        AddShapes(1);
        w->UpdateWindowTitle(true);
        const QString title = w->windowTitle();

        if (c.failCommit)
            w->Saver().Commit = [](QSaveFile& file) {
                file.cancelWriting();
                return false;
            };
        boxes.clear();
        EXPECT_FALSE(SaveAs(c.target));
        EXPECT_EQ(Titles(), QStringList{"Save failed"});
        EXPECT_EQ(state.document->projectPath, path);
        EXPECT_TRUE(state.document->modified);
        w->UpdateWindowTitle(true);
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_FALSE(QFileInfo(c.target).isFile());

        // The next Save writes the file the title names, without a dialog.
        w->Saver().Commit = [](QSaveFile& file) { return file.commit(); };
        EXPECT_TRUE(w->SaveProject(false));
        EXPECT_TRUE(dialogAnswers.isEmpty());
        EXPECT_NE(ReadFileBytes(path), before);
        EXPECT_FALSE(state.document->modified);
        EXPECT_EQ(QDir(dir.path()).entryList({"*.kstx2"}, QDir::Files | QDir::NoSymLinks), QStringList{"keep.kstx2"});
        w.reset();
        QFile::remove(path);
    }
}

TEST_F(ProjectFile, ClosingAsksBothQuestionsBeforeClosingAnything)
{
    MakeWindow();
    w->show();
    state.cutLibrary = MakeOwned<CutLibrary>();
    state.cutLibrary->SetModified(true);
    AddShapes(2);
    Document* doc = state.document.get();

    // The library's Cancel after the project's Discard keeps both.
    answers["Save Project?"] << "&Discard";
    answers["Save Library?"] << "&Cancel";
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Titles(), (QStringList{"Save Project?", "Save Library?"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(state.document.get(), doc);
    EXPECT_EQ(doc->CountShapes(), 2);
    EXPECT_TRUE(doc->modified);
    EXPECT_FALSE(w->IsClosing());

    // The project's Cancel asks nothing more.
    boxes.clear();
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Titles(), QStringList{"Save Project?"});
    EXPECT_EQ(state.document.get(), doc);

    // A library without a file asks for one; cancelling that keeps the
    // window.
    boxes.clear();
    answers["Save Project?"] << "&Discard";
    answers["Save Library?"] << "&Save";
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Titles(), (QStringList{"Save Project?", "Save Library?"}));
    EXPECT_EQ(state.document.get(), doc);

    // Discard and Discard close.
    boxes.clear();
    answers["Save Project?"] << "&Discard";
    answers["Save Library?"] << "&Discard";
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(w->IsClosing());
    EXPECT_EQ(state.document.get(), nullptr);
}

TEST_F(ProjectFile, RecentProjectsGetMnemonicsForTheFirstNine)
{
    MakeWindow();
    EXPECT_FALSE(w->RecentMenu()->isEnabled());
    for (int i = 10; i >= 1; --i)
        state.preferences->AddRecentFile(QString("/p/%1.kstx2").arg(i));
    w->UpdateRecentProjectsMenu();
    EXPECT_TRUE(w->RecentMenu()->isEnabled());
    const QList<QAction*>& actions = w->RecentActions();
    ASSERT_EQ(actions.size(), 24);
    EXPECT_EQ(actions[0]->text(), "&1 | /p/1.kstx2");
    EXPECT_EQ(actions[8]->text(), "&9 | /p/9.kstx2");
    EXPECT_EQ(actions[9]->text(), "10 | /p/10.kstx2");
    EXPECT_EQ(actions[9]->data().toString(), "/p/10.kstx2");
    EXPECT_TRUE(actions[9]->isVisible());
    EXPECT_FALSE(actions[10]->isVisible());

    // An entry opens its path.
    actions[0]->trigger();
    EXPECT_EQ(Titles(), QStringList{"Project not found"});
}

TEST_F(ProjectFile, OpenAsksForAFileWithTheProjectFilter)
{
    MakeWindow();
    AddShapes(1);
    const QString path = Path("open.kstx2");
    ASSERT_TRUE(SaveAs(path));
    requests.clear();
    w->NewDocument();
    dialogAnswers << path;
    w->Form()->action_Open->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Open Project");
    EXPECT_EQ(requests[0].mode, int(FileDialogOpenOne));
    EXPECT_EQ(requests[0].folder, dir.path());
    EXPECT_EQ(requests[0].filters.value(0), "Kestrelux Files (*.kstx2 *.kstx *.halv )");
    EXPECT_EQ(state.document->CountShapes(), 1);
    EXPECT_TRUE(w->Form()->action_Save->isEnabled());
}

TEST_F(ProjectFile, AHandedOverFileIsOpenedAfterTheAnswer)
{
    MakeWindow();
    AddShapes(1);
    const QString path = Path("handed.kstx2");
    ASSERT_TRUE(SaveAs(path));
    state.preferences->RecentFiles.clear();
    w->NewDocument();

    ASSERT_TRUE(w->OpenRequestedFile(path));
    EXPECT_EQ(state.document->CountShapes(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.document->CountShapes(), 1);
    EXPECT_EQ(state.preferences->RecentFiles, QStringList{path});

    // A file handed over while a load waits for an answer opens after it.
    const QString newer = Path("newer.kstx2");
    QByteArray bytes = ReadFileBytes(path);
    bytes.replace("AppVersion=\"" + ProductInfo::Version().toUtf8() + "\"", "AppVersion=\"99.0.00\"");
    WriteFileBytes(newer, bytes);
    const QString other = Path("other.kstx2");
    AddShapes(2);
    ASSERT_TRUE(SaveAs(other));
    w->NewDocument();
    bool handedOver = false;
    SetMessageBoxResponder([&](const MessageBoxCall& call) {
        boxes << call;
        if (!handedOver) {
            handedOver = true;
            EXPECT_TRUE(w->OpenRequestedFile(other));
            QCoreApplication::processEvents();
        }
        return 0; // Yes: read the newer file
    });
    w->LoadProject(newer, true, true, false);
    EXPECT_EQ(state.document->projectPath, newer);
    EXPECT_EQ(state.document->CountShapes(), 1);
    QElapsedTimer waited;
    waited.start();
    while (state.document->projectPath != other && waited.elapsed() < TestBound(30000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(state.document->projectPath, other);
    EXPECT_EQ(state.document->CountShapes(), 3);
    boxes.clear();
    SetMessageBoxResponder([&](const MessageBoxCall& call) {
        boxes << call;
        return call.escapeButton;
    });

    // Other files are imported but not remembered; one without shapes says
    // so in a box.
    const QString svg = Path("x.svg");
    WriteFileBytes(svg, "<svg/>");
    ASSERT_TRUE(w->OpenRequestedFile(svg));
    QCoreApplication::processEvents();
    EXPECT_EQ(Titles(), QStringList{"Nothing imported"});
    w->DrainMessageQueue();
    EXPECT_TRUE(w->Console()->Text().contains("Nothing imported")) << w->Console()->Text().toStdString();
    EXPECT_FALSE(state.preferences->RecentFiles.contains(svg));
}

} // namespace
