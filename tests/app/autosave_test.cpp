// Auto-save of the modified project, the restore file, and the offer of the
// copy at the next start, driven through the clock seam and answered boxes.
#include "app/mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "platform/instancelock.h"
#include "services/autosavefiles.h"
#include "services/newinstance.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "support/testtime.h"

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// `count` open paths of `vertices` points each on layer 0.
void AddPaths(Document& doc, int count, int vertices = 3)
{
    for (int i = 0; i < count; ++i) {
        auto path = std::make_unique<PathShape>();
        for (int v = 0; v < vertices; ++v)
            path->AddVertex(PathVertex::Line(Point2(10.0f + v * 1.5f, 10.0f + i * 0.05f)));
        for (int v = 0; v + 1 < vertices; ++v)
            path->AddPrim(0, v, v + 1);
        path->layer = GetCutSetting(0, false);
        doc.AddShape(std::move(path), true);
    }
}

// A window on the test's own clock, with every box and file dialog answered.
class AutoSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(dir.isValid());
        Clock::SetFixedNow(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            boxTexts << call.text;
            const int yes = call.buttons.indexOf(QStringLiteral("&Yes"));
            return answerYes && yes >= 0 ? yes : call.escapeButton;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest&, int&) {
            return dialogAnswers.isEmpty() ? QStringList() : QStringList{dialogAnswers.takeFirst()};
        });
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        Clock::SetFixedNow(QDateTime());
    }

    void MakeWindow(const InstanceLock* lock = nullptr, int autoSaveSeconds = 120)
    {
        w = std::make_unique<MainWindow>(nullptr, lock);
        state.preferences->AutoSaveSeconds = autoSaveSeconds;
        w->AutoSave().UntitledFolder = [this] { return Path("Documents"); };
        boxes.clear();
    }
    // One configured device, made current.
    void AddDevice()
    {
        auto device = std::make_unique<DeviceProfile>();
        device->Name = QStringLiteral("GRBL");
        device->DisplayName = QStringLiteral("Bench");
        device->Width = 400;
        device->Height = 300;
        state.preferences->DeviceList.push_back(std::move(device));
        state.preferences->DefaultDevice = 0;
        w->RefreshDeviceList();
    }
    void RunFirstShow() { ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "main_first_shown", Qt::DirectConnection)); }
    // A change to the document as the canvas reports it.
    void Modify()
    {
        AddPaths(*state.document, 1);
        SendLaserEvent(LaserEventId::ShapesModified);
    }
    // One auto-save tick after `seconds` have passed.
    void TickAfter(int seconds)
    {
        Clock::Advance(qint64(seconds) * 1000);
        w->AutoSaveTick();
    }
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString UntitledCopy() const
    {
        return Path(QStringLiteral("Documents/AutoSave_%1.kstx2")
                        .arg(QString::number(QCoreApplication::applicationPid(), 16)));
    }
    static QByteArray RestoreLines(const QString& project, const QString& backup)
    {
        return project.toUtf8() + '\n' + backup.toUtf8() + '\n';
    }
    // The restore files in the state folder, each copy's own and an earlier
    // version's single one.
    static QStringList RecordFiles()
    {
        QStringList files;
        for (const QFileInfo& f : QDir(GetStateFolder()).entryInfoList({"restore.kx", "restore_*.kx"}, QDir::Files,
                                                                       QDir::Name))
            files << f.absoluteFilePath();
        return files;
    }
    static void RemoveRecords()
    {
        for (const QString& f : RecordFiles())
            QFile::remove(f);
    }
    // What every restore file there holds, one after the other.
    QByteArray Restore() const
    {
        QByteArray all;
        for (const QString& f : RecordFiles())
            all += ReadFile(f);
        return all;
    }
    bool SaveAs(const QString& path)
    {
        dialogAnswers << path;
        return w->SaveProject(true);
    }

    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    QStringList boxes;
    QStringList boxTexts;
    bool answerYes = false;
    QStringList dialogAnswers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

TEST_F(AutoSave, TicksWriteOnlyAModifiedDocumentAfterTheInterval)
{
    // Interval off: the timer never starts and no tick writes.
    MakeWindow(nullptr, 0);
    Modify();
    EXPECT_FALSE(w->AutoSaveTimerRunning());
    TickAfter(100000);
    EXPECT_FALSE(QFile::exists(UntitledCopy()));

    state.preferences->AutoSaveSeconds = 30;
    // Unmodified: ticks write nothing.
    state.document->modified = false;
    TickAfter(1000);
    EXPECT_FALSE(QFile::exists(UntitledCopy()));

    // Modified: the timer starts with the change and the copy comes once
    // the interval has passed.
    Modify();
    ASSERT_TRUE(w->AutoSaveTimerRunning());
    TickAfter(20);
    EXPECT_FALSE(QFile::exists(UntitledCopy()));
    TickAfter(10);
    ASSERT_TRUE(QFile::exists(UntitledCopy()));
    EXPECT_TRUE(state.document->modified);
    EXPECT_TRUE(w->windowTitle().contains(" *"));
    EXPECT_TRUE(w->AutoSaveTimerRunning());
    EXPECT_EQ(w->LastAutoSaveTime(), Clock::EpochSeconds());
}

TEST_F(AutoSave, AModalBoxPostponesTheCopyUntilItCloses)
{
    MakeWindow(nullptr, 30);
    Modify();
    TickAfter(20);
    QDialog box(w.get());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    for (int i = 0; i < 6; ++i)
        TickAfter(10);
    EXPECT_FALSE(QFile::exists(UntitledCopy()));
    box.hide();
    TickAfter(10);
    EXPECT_TRUE(QFile::exists(UntitledCopy()));
}

TEST_F(AutoSave, TheCopyIsNamedBeforeAndAfterTheFirstSave)
{
    MakeWindow();
    AddPaths(*state.document, 5);
    Modify();
    // Without a name: the documents folder, made when missing; the name
    // stays for the life of the process.
    ASSERT_FALSE(QFileInfo::exists(Path("Documents")));
    w->DoAutoSave();
    ASSERT_TRUE(QFile::exists(UntitledCopy()));
    EXPECT_EQ(Restore(), RestoreLines("<untitled>", UntitledCopy()));
    Modify();
    w->DoAutoSave();
    EXPECT_EQ(QDir(Path("Documents")).entryList(QDir::Files).size(), 1);

    // The save removes both files.
    const QString p = Path("p.kstx2");
    ASSERT_TRUE(SaveAs(p));
    EXPECT_FALSE(QFile::exists(UntitledCopy()));
    EXPECT_TRUE(RecordFiles().isEmpty());
    const QByteArray saved = ReadFile(p);

    // With a name: beside the project; the project itself is untouched.
    Modify();
    w->DoAutoSave();
    const QString backup = Path("p_backup.kstx2");
    ASSERT_TRUE(QFile::exists(backup));
    EXPECT_EQ(Restore(), RestoreLines(p, backup));
    EXPECT_EQ(ReadFile(p), saved);
    EXPECT_EQ(state.document->projectPath, p);
    EXPECT_TRUE(state.document->modified);
    EXPECT_TRUE(w->windowTitle().startsWith("p *"));

    // Closing removes both as well.
    state.document->modified = false;
    ASSERT_TRUE(w->CloseProject());
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_TRUE(RecordFiles().isEmpty());
}

TEST_F(AutoSave, FilesTheProgramKeepsForItselfStayOutOfTheDocumentsFolder)
{
    MakeWindow();
    w->AutoSave().UntitledFolder = AutoSaveFiles().UntitledFolder; // the program's own choice
    Modify();
    w->DoAutoSave();
    const QString copy = w->AutoSave().Path();
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(QFileInfo(copy).absolutePath(), GetStateFolder());
    EXPECT_EQ(QFileInfo(w->AutoSave().RecordPath()).absolutePath(), GetStateFolder());
    EXPECT_EQ(Restore(), RestoreLines("<untitled>", copy));
    EXPECT_FALSE(GetStateFolder().startsWith(GetDocumentsFolder()));
    EXPECT_TRUE(QDir(GetDocumentsFolder()).entryList(QDir::Files).isEmpty())
        << "the save dialog's folder lists no file of the program's own";
}

TEST_F(AutoSave, UntitledAndUnwritableFoldersUseTheDocumentsName)
{
    MakeWindow();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(WriteFile(Path("plain"), "x"));
    const struct {
        const char* projectPath;
    } cases[] = {{"<untitled>"}, {"plain/p.kstx2"}};
    for (const auto& c : cases) {
        state.document->projectPath =
            QString::fromLatin1(c.projectPath).startsWith('<') ? QString::fromLatin1(c.projectPath)
                                                                : Path(QString::fromLatin1(c.projectPath));
        Modify();
        w->DoAutoSave();
        EXPECT_TRUE(QFile::exists(UntitledCopy())) << c.projectPath;
        EXPECT_EQ(Restore(), RestoreLines(state.document->projectPath, UntitledCopy())) << c.projectPath;
    }
    EXPECT_FALSE(QFile::exists(Path("<untitled>_backup.kstx2")));
    QDir::setCurrent(cwd);
}

TEST_F(AutoSave, AFailedCommitKeepsThePreviousCopyAndSaysWhy)
{
    MakeWindow();
    const QString p = Path("p.kstx2");
    AddPaths(*state.document, 4);
    ASSERT_TRUE(SaveAs(p));
    Modify();
    w->DoAutoSave();
    const QString backup = Path("p_backup.kstx2");
    const QByteArray copy = ReadFile(backup);
    const QByteArray restore = Restore();
    ASSERT_FALSE(copy.isEmpty());

    struct Case {
        const char* name;
        bool copyFails;
        QString named;
    } cases[] = {{"copy", true, backup}, {"restore file", false, w->AutoSave().RecordPath()}};
    for (const Case& c : cases) {
        w->AutoSave().saver.Commit = [&](QSaveFile& f) {
            if (c.copyFails) {
                f.cancelWriting();
                return false;
            }
            return f.commit();
        };
        w->AutoSave().CommitRestore = [&](QSaveFile& f) {
            if (!c.copyFails) {
                f.cancelWriting();
                return false;
            }
            return f.commit();
        };
        Modify();
        const qint64 before = w->LastAutoSaveTime();
        w->DoAutoSave();
        EXPECT_TRUE(w->MessageLabel()->text().contains(c.named)) << c.name << ": "
                                                                  << w->MessageLabel()->text().toStdString();
        EXPECT_EQ(Restore(), restore) << c.name;
        if (c.copyFails) {
            EXPECT_EQ(ReadFile(backup), copy);
            EXPECT_EQ(w->LastAutoSaveTime(), before);
        }
        EXPECT_TRUE(w->AutoSaveTimerRunning()) << c.name;
        EXPECT_TRUE(state.document->modified) << c.name;
    }
}

TEST_F(AutoSave, ASaveRemovesOnlyItsOwnRestoreFile)
{
    MakeWindow();
    const QString p = Path("p.kstx2");
    const QString backup = Path("p_backup.kstx2");
    AddPaths(*state.document, 2);
    ASSERT_TRUE(SaveAs(p));
    Modify();
    w->DoAutoSave();
    const QString own = w->AutoSave().RecordPath();
    ASSERT_EQ(ReadFile(own), RestoreLines(p, backup));

    // Another running copy auto-saved too: its restore file is its way
    // back, and this copy's save leaves it.
    const QString otherFile = GetStateFolder() + "/restore_other.kx";
    const QByteArray other = RestoreLines(Path("other.kstx2"), Path("other_backup.kstx2"));
    ASSERT_TRUE(WriteFile(otherFile, other));
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_EQ(RecordFiles(), QStringList{otherFile});
    EXPECT_EQ(ReadFile(otherFile), other);
    EXPECT_FALSE(QFile::exists(backup));

    // The next auto-save writes its own again, under the same name.
    Modify();
    w->DoAutoSave();
    EXPECT_EQ(w->AutoSave().RecordPath(), own);
    EXPECT_EQ(ReadFile(own), RestoreLines(p, backup));
    EXPECT_EQ(ReadFile(otherFile), other);
}

// ---- the start-up offer -------------------------------------------------------

TEST_F(AutoSave, TheStartUpOfferTable)
{
    enum Restore { Missing, OneLine, BackupGone, Unreadable, Good };
    const QString p = Path("p.kstx2");
    const QString backup = Path("p_backup.kstx2");
    QByteArray goodCopy;
    {
        // A real copy of a project with three paths.
        MakeWindow();
        AddPaths(*state.document, 3);
        ASSERT_TRUE(SaveAs(p));
        Modify();
        w->DoAutoSave();
        goodCopy = ReadFile(backup);
        w.reset();
        ASSERT_FALSE(goodCopy.isEmpty());
    }
    const QByteArray project = ReadFile(p);
    // The table is of the single restore file of an earlier version, which
    // is still offered; the copy's own goes.
    RemoveRecords();
    const QString legacy = AutoSaveFiles::LegacyRestoreFilePath();

    for (Restore kind : {Missing, OneLine, BackupGone, Unreadable, Good}) {
        for (bool held : {true, false}) {
            for (bool yes : {true, false}) {
                const std::string label = "case " + std::to_string(int(kind)) + (held ? " held" : " free") +
                                          (yes ? " yes" : " no");
                RemoveRecords();
                QFile::remove(backup);
                const QByteArray restoreText = kind == OneLine ? p.toUtf8() + '\n' : RestoreLines(p, backup);
                if (kind != Missing) {
                    ASSERT_TRUE(WriteFile(legacy, restoreText));
                }
                const QByteArray backupText = kind == Unreadable ? QByteArray("this is no project") : goodCopy;
                if (kind == Good || kind == OneLine || kind == Unreadable) {
                    ASSERT_TRUE(WriteFile(backup, backupText));
                }
                const QByteArray backupBytes = ReadFile(backup);

                InstanceLock lock(Path("lock"));
                ASSERT_EQ(lock.Acquire(), true);
                if (!held)
                    lock.Release();
                answerYes = yes;
                MakeWindow(&lock);
                AddDevice();
                RunFirstShow();

                const bool asked = held && (kind == Unreadable || kind == Good);
                EXPECT_EQ(boxes.contains("Restore File Found"), asked) << label;
                // The offer removes the restore file it read, except when the
                // backup was restored: then it stays until the restored work is
                // saved. A copy without the marker leaves it to the copy that
                // holds it.
                EXPECT_EQ(QFile::exists(legacy), (kind != Missing && !held) || (asked && yes && kind == Good))
                    << label;
                // The backup is never deleted, nor written by a failed read.
                EXPECT_EQ(ReadFile(backup), backupBytes) << label;
                EXPECT_EQ(ReadFile(p), project) << label;

                const Document* doc = state.document.get();
                ASSERT_NE(doc, nullptr) << label;
                if (asked && yes && kind == Good) {
                    EXPECT_EQ(doc->projectPath, p) << label;
                    EXPECT_TRUE(doc->modified) << label;
                    EXPECT_EQ(doc->CountShapes(), 4) << label;
                    EXPECT_TRUE(w->windowTitle().startsWith("p * - ")) << w->windowTitle().toStdString();
                } else {
                    EXPECT_NE(doc->projectPath, p) << label;
                    EXPECT_NE(doc->projectPath, backup) << label;
                }
                if (asked && yes && kind == Unreadable) {
                    EXPECT_TRUE(w->MessageLabel()->text().contains(backup)) << label;
                }
                w.reset();
            }
        }
    }
}

TEST_F(AutoSave, ARestoredProjectSavesToItsOwnPlaceWithoutAsking)
{
    const QString p = Path("p.kstx2");
    const QString backup = Path("p_backup.kstx2");
    {
        MakeWindow();
        AddPaths(*state.document, 3);
        ASSERT_TRUE(SaveAs(p));
        Modify();
        w->DoAutoSave();
        w.reset();  // as a crash would: both files stay
    }
    const QByteArray before = ReadFile(p);
    InstanceLock lock(Path("lock"));
    ASSERT_TRUE(lock.Acquire());
    answerYes = true;
    MakeWindow(&lock);
    AddDevice();
    RunFirstShow();
    ASSERT_EQ(state.document->projectPath, p);
    EXPECT_EQ(Restore(), RestoreLines(p, backup));  // kept until the work is saved
    EXPECT_TRUE(QFile::exists(backup));

    EXPECT_EQ(state.document->CountShapes(), 4);

    dialogAnswers << Path("never.kstx2");
    ASSERT_TRUE(w->SaveProject(false));
    EXPECT_EQ(dialogAnswers.size(), 1);  // no file dialog was shown
    EXPECT_FALSE(QFile::exists(Path("never.kstx2")));
    EXPECT_NE(ReadFile(p), before);  // the restored work, with its fourth path
    EXPECT_FALSE(state.document->modified);
    // The saved project holds the backup's work: both go.
    EXPECT_TRUE(RecordFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_TRUE(w->windowTitle().startsWith("p - ")) << w->windowTitle().toStdString();
}

// A restored project is offered again after a second crash that comes before
// it was saved, whether or not it was auto-saved in between; a close without
// saving ends the offer but keeps the backup; a save ends both.
TEST_F(AutoSave, TheRestoreMarkerOutlivesASecondCrash)
{
    const QString p = Path("p.kstx2");
    const QString backup = Path("p_backup.kstx2");
    enum End { SecondCrash, AutoSaveThenCrash, CloseWithoutSaving, Save };
    for (End end : {SecondCrash, AutoSaveThenCrash, CloseWithoutSaving, Save}) {
        SCOPED_TRACE(int(end));
        QFile::remove(p);
        QFile::remove(backup);
        RemoveRecords();
        {
            MakeWindow();
            AddPaths(*state.document, 3);
            ASSERT_TRUE(SaveAs(p));
            Modify();
            w->DoAutoSave();
            w.reset(); // the first crash
        }
        InstanceLock lock(Path("lock"));
        ASSERT_TRUE(lock.Acquire());
        answerYes = true;
        MakeWindow(&lock);
        AddDevice();
        RunFirstShow();
        ASSERT_EQ(state.document->CountShapes(), 4);
        switch (end) {
        case SecondCrash:
            break;
        case AutoSaveThenCrash:
            Modify();
            w->DoAutoSave();
            break;
        case CloseWithoutSaving:
            state.document->modified = false;
            ASSERT_TRUE(w->CloseProject());
            break;
        case Save:
            ASSERT_TRUE(w->SaveProject(false));
            break;
        }
        w.reset(); // the second crash, or the end after a close or save

        const bool offered = end == SecondCrash || end == AutoSaveThenCrash;
        EXPECT_EQ(!RecordFiles().isEmpty(), offered);
        EXPECT_EQ(QFile::exists(backup), end != Save);
        MakeWindow(&lock);
        AddDevice();
        RunFirstShow();
        EXPECT_EQ(boxes.contains("Restore File Found"), offered);
        if (offered) {
            EXPECT_EQ(state.document->projectPath, p);
            EXPECT_EQ(state.document->CountShapes(), end == AutoSaveThenCrash ? 5 : 4);
            EXPECT_TRUE(state.document->modified);
        }
        w.reset();
        lock.Release();
    }
}

// Copies that ended without closing their projects (their locks went with
// them, as a kill's do): every one is offered in one question, newest first.
// Yes brings the newest back here and starts a copy of the program for each
// other one; No lets the restore files go and keeps every backup. The
// restore file of a copy that still runs is never offered.
TEST_F(AutoSave, EveryAbandonedCopyIsOfferedInOneQuestion)
{
    const QString p1 = Path("p1.kstx2");
    const QString p2 = Path("p2.kstx2");
    const QString running = GetStateFolder() + "/restore_running.kx";
    ASSERT_TRUE(QDir().mkpath(GetStateFolder()));
    QLockFile runningLock(running + ".lock");
    runningLock.setStaleLockTime(0);
    ASSERT_TRUE(runningLock.tryLock(0));
    QStringList started;
    const InstanceStarter previousStarter = SetInstanceStarter([&](const QString&, const QStringList& args) {
        started = args;
        return true;
    });
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        RemoveRecords();
        QStringList records;
        for (const QString& p : {p1, p2}) {
            MakeWindow();
            AddPaths(*state.document, p == p1 ? 2 : 3);
            ASSERT_TRUE(SaveAs(p));
            Modify();
            w->DoAutoSave();
            records << w->AutoSave().RecordPath();
            w.reset();
        }
        ASSERT_EQ(records.size(), 2);
        ASSERT_NE(records[0], records[1]);
        // The first copy's copy is the older one.
        QFile first(records[0]);
        ASSERT_TRUE(first.open(QIODevice::ReadWrite));
        ASSERT_TRUE(first.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        first.close();
        ASSERT_TRUE(WriteFile(running, RestoreLines(Path("r.kstx2"), Path("r_backup.kstx2"))));
        ASSERT_TRUE(WriteFile(Path("r_backup.kstx2"), "the running copy's work"));

        InstanceLock lock(Path("lock"));
        ASSERT_TRUE(lock.Acquire());
        answerYes = yes;
        boxTexts.clear();
        started.clear();
        MakeWindow(&lock);
        AddDevice();
        RunFirstShow();

        ASSERT_EQ(boxes.count("Restore File Found"), 1);
        const QString text = boxTexts[boxes.indexOf("Restore File Found")];
        EXPECT_TRUE(text.contains("Project: " + p2 + "\nProject: " + p1)) << text.toStdString();
        EXPECT_FALSE(text.contains("r.kstx2")) << text.toStdString();
        for (const QString& backup : {Path("p1_backup.kstx2"), Path("p2_backup.kstx2"), Path("r_backup.kstx2")})
            EXPECT_TRUE(QFile::exists(backup)) << backup.toStdString();
        EXPECT_TRUE(QFile::exists(running));
        if (yes) {
            EXPECT_EQ(state.document->projectPath, p2);
            EXPECT_EQ(state.document->CountShapes(), 4);
            EXPECT_TRUE(state.document->modified);
            EXPECT_EQ(started, (QStringList{"--forcenew", "--prefsdir", GetSettingsFolder(), "--restore", records[0]}));
            // Left for the copy started for it, which can take it.
            ASSERT_TRUE(QFile::exists(records[0]));
            AutoSaveFiles other;
            EXPECT_TRUE(other.Claim(records[0]));
        } else {
            EXPECT_TRUE(started.isEmpty());
            EXPECT_EQ(RecordFiles(), QStringList{running});
            EXPECT_NE(state.document->projectPath, p2);
        }
        w.reset();
        lock.Release();
    }

    // The copy started for a restore file brings its work back without a
    // question, once: another window that holds it, or a file that is no
    // restore file of the program's, is refused with a word.
    RemoveRecords();
    MakeWindow();
    AddPaths(*state.document, 2);
    ASSERT_TRUE(SaveAs(p1));
    Modify();
    w->DoAutoSave();
    const QString record = w->AutoSave().RecordPath();
    w.reset();
    for (const int round : {0, 1, 2}) {
        SCOPED_TRACE(round);
        AutoSaveFiles holder;
        if (round == 1) {
            ASSERT_TRUE(holder.Claim(record));
        }
        MakeWindow();
        w->SetCommandLine({"kestrelux", "--forcenew", "--restore", round == 2 ? p1 : record});
        AddDevice();
        RunFirstShow();
        EXPECT_TRUE(boxes.isEmpty());
        if (round == 0) {
            EXPECT_EQ(state.document->projectPath, p1);
            EXPECT_TRUE(state.document->modified);
            EXPECT_EQ(state.document->CountShapes(), 3);
        } else {
            EXPECT_NE(state.document->projectPath, p1);
            EXPECT_TRUE(w->MessageLabel()->text().contains(round == 1 ? record : p1))
                << w->MessageLabel()->text().toStdString();
        }
        w.reset();
    }
    SetInstanceStarter(previousStarter);
}

TEST_F(AutoSave, AnUntitledCopyAnEarlierProcessLeftIsNotWrittenOver)
{
    MakeWindow();
    ASSERT_TRUE(QDir().mkpath(Path("Documents")));
    ASSERT_TRUE(WriteFile(UntitledCopy(), "an earlier process's work"));
    Modify();
    w->DoAutoSave();
    EXPECT_EQ(ReadFile(UntitledCopy()), "an earlier process's work");
    EXPECT_NE(w->AutoSave().Path(), UntitledCopy());
    EXPECT_TRUE(QFile::exists(w->AutoSave().Path()));
    EXPECT_EQ(Restore(), RestoreLines("<untitled>", w->AutoSave().Path()));
}

// ---- a writer killed half way -------------------------------------------------

// Runs only as the child of the test below: opens the project, changes it,
// and auto-saves it until the first block is written; there it says so and
// waits to be killed.
TEST(AutoSaveChild, WritesUntilKilled)
{
    const QString project = QString::fromLocal8Bit(qgetenv("KX_AUTOSAVE_CHILD_PROJECT"));
    if (project.isEmpty())
        GTEST_SKIP() << "runs only as the child of AutoSave.AKilledWriterLeavesThePreviousCopyWhole";
    RegisterAppResources();
    AppState state;
    SetMessageBoxResponder([](const MessageBoxCall& call) { return call.escapeButton; });
    MainWindow w;
    w.LoadProject(project, false, false, true);
    ASSERT_EQ(state.document->projectPath, project);
    AddPaths(*state.document, 10, 40);
    state.document->modified = true;
    w.AutoSave().saver.Written = [](qint64 written) {
        if (written <= 0)
            return;
        std::fputs("\nHALFWAY\n", stdout);
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    w.DoAutoSave();
    std::fputs("\nFINISHED\n", stdout);
}

TEST_F(AutoSave, AKilledWriterLeavesThePreviousCopyWhole)
{
    const QString p = Path("p.kstx2");
    const QString backup = Path("p_backup.kstx2");
    {
        MakeWindow();
        AddPaths(*state.document, 2000, 40);
        ASSERT_TRUE(SaveAs(p));
        Modify();
        w->DoAutoSave();
        w.reset();
    }
    const QByteArray project = ReadFile(p);
    const QByteArray copy = ReadFile(backup);
    ASSERT_GT(copy.size(), 2 * 256 * 1024) << "the copy must take more than one block";
    const QByteArray restore = Restore();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KX_AUTOSAVE_CHILD_PROJECT", p);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=AutoSaveChild.WritesUntilKilled", "--prefsdir", GetSettingsFolder()});
    ASSERT_TRUE(child.waitForStarted(TestBound(30000))) << child.errorString().toStdString();
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("\nHALFWAY\n") && child.state() == QProcess::Running && waited.elapsed() < TestBound(240000)) {
        child.waitForReadyRead(1000);
        out += child.readAllStandardOutput();
    }
    const bool halfway = out.contains("\nHALFWAY\n");
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(TestBound(30000));
    ASSERT_TRUE(halfway) << out.toStdString() << child.readAllStandardError().toStdString();

    EXPECT_EQ(ReadFile(p), project);
    EXPECT_EQ(ReadFile(backup), copy);
    EXPECT_EQ(Restore(), restore);
    EXPECT_EQ(restore, RestoreLines(p, backup));

    // The next start offers the copy under the project's name.
    InstanceLock lock(Path("lock"));
    ASSERT_TRUE(lock.Acquire());
    answerYes = true;
    MakeWindow(&lock);
    AddDevice();
    RunFirstShow();
    EXPECT_TRUE(boxes.contains("Restore File Found"));
    EXPECT_EQ(state.document->projectPath, p);
    EXPECT_EQ(state.document->CountShapes(), 2001);
    EXPECT_TRUE(w->windowTitle().startsWith("p * - ")) << w->windowTitle().toStdString();
}

}  // namespace
