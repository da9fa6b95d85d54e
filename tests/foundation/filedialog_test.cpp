#include "foundation/filedialog.h"

#include "foundation/appstate.h"
#include "foundation/modaldriver.h"
#include "services/preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Sets or clears an environment variable for one test and puts it back.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        if (had_)
            old_ = qgetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    void Set(const QByteArray& value) { qputenv(name_, value); }
    void Unset() { qunsetenv(name_); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A stand-in for the helper program: a shell script that records the request
// it was given (its text, its file mode, its folder), then rewrites the
// request with a prepared answer, or leaves it, or crashes, and exits with a
// chosen code.
class FakeHelper
{
public:
    enum class Behaviour { Answer, LeaveUnanswered, CrashAfterWriting, DeleteRequest };

    FakeHelper() { EXPECT_TRUE(dir_.isValid()); }

    QString Path() const { return dir_.filePath("KXFileDialog"); }

    void Make(Behaviour b, const QByteArray& answer, int exitCode)
    {
        WriteAll(dir_.filePath("answer"), answer);
        QByteArray script = "#!/bin/sh\n";
        script += "D='" + QFile::encodeName(dir_.path()) + "'\n";
        script += "echo \"$#\" > \"$D/argc\"\n";
        script += "cp \"$1\" \"$D/request\"\n";
        script += "echo \"$1\" > \"$D/requestpath\"\n";
        script += "stat -c %a \"$1\" > \"$D/filemode\"\n";
        script += "stat -c %a \"$(dirname \"$1\")\" > \"$D/dirmode\"\n";
        switch (b) {
        case Behaviour::Answer:
            script += "cat \"$D/answer\" > \"$1\"\n";
            break;
        case Behaviour::LeaveUnanswered:
            break;
        case Behaviour::CrashAfterWriting:
            script += "cat \"$D/answer\" > \"$1\"\nkill -SEGV $$\n";
            break;
        case Behaviour::DeleteRequest:
            script += "rm -f \"$1\"\n";
            break;
        }
        script += "exit " + QByteArray::number(exitCode) + "\n";
        WriteAll(Path(), script);
        QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool Ran() const { return QFileInfo::exists(dir_.filePath("request")); }
    QByteArray Request() const { return ReadAll(dir_.filePath("request")); }
    QString Recorded(const char* what) const
    {
        return QString::fromLocal8Bit(ReadAll(dir_.filePath(what))).trimmed();
    }

private:
    QTemporaryDir dir_;
};

// Answers the toolkit file dialog from inside its own event loop, and notes
// whether the dialog was told to use its own widgets.
class DialogDriver
{
public:
    explicit DialogDriver(std::function<void(QFileDialog*)> action)
        : driver_([this, action = std::move(action)](QFileDialog* d) {
              nativeOff_ = d->testOption(QFileDialog::DontUseNativeDialog);
              action(d);
          })
    {
    }

    bool Seen() const { return driver_.Seen(); }
    bool NativeOff() const { return nativeOff_; }

private:
    bool nativeOff_ = false;
    ModalDriver<QFileDialog> driver_;
};

// Types a file name into the dialog's name field, as a user does.
// QFileDialog::selectFile leaves the field alone while it has the focus, and
// whether it has it yet depends on when the offscreen window was activated.
void TypeFileName(QFileDialog* d, const QString& name)
{
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(name);
    else
        d->selectFile(name);
}

FileDialogRequest OpenPictureRequest()
{
    FileDialogRequest r;
    r.caption = "Open Picture";
    r.filters = QStringList{"Bitmap files (*.png *.bmp)", "All files (*)"};
    r.folder = "/home/ann/Pictures";
    r.mode = FileDialogOpenOne;
    return r;
}

FileDialogEnvironment WithHelper(const FakeHelper& helper)
{
    FileDialogEnvironment env;  // no preferences yet: the helper is tried
    env.helperPath = helper.Path();
    return env;
}

} // namespace

// ---- The request text ----

TEST(FileDialog, RequestTextMatchesGolden)
{
    const QByteArray open = BuildFileDialogRequestText(OpenPictureRequest(), 0);
    EXPECT_EQ(open, ReadAll(KX_TEST_DATA_DIR "/filedialog_request_open.txt"));

    FileDialogRequest save;
    save.caption = "Save Project As";
    save.filters = QStringList{"Kestrelux projects (*.kstx *.kstx2)"};
    save.folder = QString::fromUtf8("/home/ann/Jobs/M\xc3\xbcller");
    save.mode = FileDialogSave;
    save.name = "front panel.kstx";
    save.defaultExtension = "kstx";
    EXPECT_EQ(BuildFileDialogRequestText(save, 0),
              ReadAll(KX_TEST_DATA_DIR "/filedialog_request_save.txt"));
}

TEST(FileDialog, RequestModeLinesAndLineBreaks)
{
    struct Case {
        int mode;
        QByteArray lines;
    };
    const Case cases[] = {
        {FileDialogOpenOne, "H:0\nM:O\nO:S\nT:"},
        {FileDialogOpenMany, "H:0\nM:O\nO:M\nT:"},
        {FileDialogSave, "H:0\nM:S\nT:"},
        {7, "H:0\nT:"},  // an unknown mode writes no mode line
    };
    for (const Case& c : cases) {
        FileDialogRequest r = OpenPictureRequest();
        r.mode = c.mode;
        EXPECT_TRUE(BuildFileDialogRequestText(r, 0).contains(c.lines)) << c.mode;
    }

    // A caption or name with line breaks stays on its own line: it cannot
    // add a "P:" line of its own.
    FileDialogRequest r = OpenPictureRequest();
    r.caption = "Open\nP:/etc";
    r.name = "a\r\nE:exe";
    const QList<QByteArray> lines = BuildFileDialogRequestText(r, 3).split('\n');
    EXPECT_TRUE(lines.contains("T:Open P:/etc"));
    EXPECT_TRUE(lines.contains("N:a  E:exe"));
    EXPECT_TRUE(lines.contains("I:3"));
    int pLines = 0;
    for (const QByteArray& l : lines)
        pLines += l.startsWith("P:") ? 1 : 0;
    EXPECT_EQ(pLines, 1);
}

TEST(FileDialog, FilterPatternsAndExtensions)
{
    struct Case {
        const char* filter;
        const char* patterns;
        QStringList extensions;
    };
    const Case cases[] = {
        {"Bitmap files (*.png *.bmp)", "*.png;*.bmp", {"png", "bmp"}},
        {"PNG file (*.png)", "*.png", {"png"}},
        {"All files (*)", "*", {"*"}},
        {"Projects (*.kstx  *.kstx2)", "*.kstx;;*.kstx2", {"kstx", "kstx2"}},
        {"No patterns", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterPatternList(c.filter), QString(c.patterns)) << c.filter;
        EXPECT_EQ(FilterExtensions(c.filter), c.extensions) << c.filter;
    }
}

// ---- The helper program ----

TEST(FileDialog, ExternalHelperAnswerParsed)
{
    FakeHelper helper;
    helper.Make(FakeHelper::Behaviour::Answer, "C:\\work\\a.png\r\n\r\n  C:\\work\\b c.png  \r\n", 1);
    DialogDriver driver([](QFileDialog* d) { d->reject(); });

    FileDialogRequest r = OpenPictureRequest();
    r.mode = FileDialogOpenMany;
    int index = 0;
    const QStringList result = RunFileDialog(r, index, WithHelper(helper));

    EXPECT_EQ(result, (QStringList{"C:/work/a.png", "C:/work/b c.png"}));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(driver.Seen()) << "an answered request needs no toolkit dialog";
    ASSERT_TRUE(helper.Ran());
    EXPECT_EQ(helper.Recorded("argc"), "1");
    EXPECT_EQ(helper.Request(), BuildFileDialogRequestText(r, 0));
    EXPECT_FALSE(QFileInfo::exists(helper.Recorded("requestpath"))) << "request file removed";
}

TEST(FileDialog, ExternalAnswerEncodings)
{
    const QString name = QString::fromUtf8("/home/ann/M\xc3\xbcller.png");
    auto utf16 = [](const QString& s, bool bigEndian) {
        QByteArray out;
        for (QChar ch : s) {
            const char hi = char(ch.unicode() >> 8), lo = char(ch.unicode() & 0xff);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        }
        return out;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"local 8-bit", QTextCodec::codecForLocale()->fromUnicode(name) + "\n"},
        {"UTF-8 with mark", "\xef\xbb\xbf" + name.toUtf8() + "\n"},
        {"UTF-16LE with mark", "\xff\xfe" + utf16(name + "\r\n", false)},
        {"UTF-16BE with mark", "\xfe\xff" + utf16(name + "\n", true)},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("answer.txt");
        WriteAll(path, c.bytes);
        FileDialogAnswer answer;
        QString error;
        ASSERT_TRUE(ReadFileDialogAnswer(path, answer, error)) << c.what;
        EXPECT_TRUE(answer.answered) << c.what;
        EXPECT_EQ(answer.paths, QStringList{name}) << c.what;
    }
}

TEST(FileDialog, ExternalAnswerReadErrorsNameTheFile)
{
    QTemporaryDir dir;
    FileDialogAnswer answer;
    QString error;
    const QString missing = dir.filePath("gone.txt");
    EXPECT_FALSE(ReadFileDialogAnswer(missing, answer, error));
    EXPECT_TRUE(error.contains(missing));

    // Far more than any answer: refused before it is read.
    const QString huge = dir.filePath("huge.txt");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(17 * 1024 * 1024));
    }
    error.clear();
    EXPECT_FALSE(ReadFileDialogAnswer(huge, answer, error));
    EXPECT_TRUE(error.contains(huge));
    EXPECT_TRUE(answer.paths.isEmpty());
}

TEST(FileDialog, RequestFileIsPrivate)
{
    QTemporaryDir runtime;
    QTemporaryDir shared;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));

    struct Case {
        const char* what;
        std::optional<QString> runtimeDir;
        bool expectRuntimeUsed;
    };
    const Case cases[] = {
        {"private runtime folder", runtime.path(), true},
        {"world-writable runtime folder", shared.path(), false},
        {"no runtime folder", std::nullopt, false},
        {"relative runtime folder", QString("run"), false},
    };
    EnvGuard env("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        if (c.runtimeDir)
            env.Set(QFile::encodeName(*c.runtimeDir));
        else
            env.Unset();
        FakeHelper helper;
        helper.Make(FakeHelper::Behaviour::Answer, "/tmp/x.png\n", 0);
        int index = 0;
        RunFileDialog(OpenPictureRequest(), index, WithHelper(helper));
        ASSERT_TRUE(helper.Ran()) << c.what;

        EXPECT_EQ(helper.Recorded("filemode"), "600") << c.what;
        const QString requestPath = helper.Recorded("requestpath");
        const QFileInfo request(requestPath);
        EXPECT_TRUE(request.fileName().startsWith(
            QString("KestreluxFileDialog_%1_").arg(QCoreApplication::applicationPid(), 0, 16)))
            << c.what << " " << requestPath.toStdString();
        EXPECT_EQ(request.absolutePath() == QDir(runtime.path()).absolutePath(),
                  c.expectRuntimeUsed)
            << c.what;
        EXPECT_NE(request.absolutePath(), QDir(shared.path()).absolutePath()) << c.what;
        EXPECT_NE(request.absolutePath(), QDir::tempPath()) << c.what;
        // The folder is the user's alone: nobody else can plant or swap files in it.
        EXPECT_EQ(helper.Recorded("dirmode"), "700") << c.what;
        EXPECT_FALSE(request.exists()) << c.what;
        if (!c.expectRuntimeUsed) {
            EXPECT_FALSE(QFileInfo::exists(request.absolutePath())) << "own folder removed";
        }
    }
}

TEST(FileDialog, HelperCancelNeedsNoToolkitDialog)
{
    struct Case {
        const char* what;
        QByteArray answer;
        int exitCode;
        int expectedIndex;
    };
    const Case cases[] = {
        {"negative exit code", "C:\\ignored.png\n", 255, 1},  // exit(-1) arrives as 255
        {"negative exit code -2", "", 254, 1},
        {"no path, filter index", "", 0, 0},
        {"no path, other index", "\n\n", 2, 2},
    };
    for (const Case& c : cases) {
        FakeHelper helper;
        helper.Make(FakeHelper::Behaviour::Answer, c.answer, c.exitCode);
        DialogDriver driver([](QFileDialog* d) { d->reject(); });
        int index = 1;
        const QStringList result = RunFileDialog(OpenPictureRequest(), index, WithHelper(helper));
        EXPECT_TRUE(result.isEmpty()) << c.what;
        EXPECT_EQ(index, c.expectedIndex) << c.what;
        EXPECT_FALSE(driver.Seen()) << c.what;
    }
}

TEST(FileDialog, HelperFailureFallsBackToToolkitDialog)
{
    QTemporaryDir files;
    const QString picture = files.filePath("chosen.png");
    WriteAll(picture, "png");

    struct Case {
        const char* what;
        std::optional<FakeHelper::Behaviour> behaviour;  // none: no helper program
        QByteArray answer;
    };
    const Case cases[] = {
        {"helper missing", std::nullopt, ""},
        {"request left unanswered", FakeHelper::Behaviour::LeaveUnanswered, ""},
        {"unanswered after paths", FakeHelper::Behaviour::Answer, "C:\\a.png\nKXDLG\nC:\\b.png\n"},
        {"helper crashed", FakeHelper::Behaviour::CrashAfterWriting, "C:\\half.png\n"},
        {"request file deleted", FakeHelper::Behaviour::DeleteRequest, ""},
    };
    for (const Case& c : cases) {
        FakeHelper helper;
        FileDialogEnvironment env = WithHelper(helper);
        if (c.behaviour)
            helper.Make(*c.behaviour, c.answer, 0);
        else
            env.helperPath = QDir(files.path()).filePath("KXFileDialog");

        // The user picks a file in the toolkit dialog.
        DialogDriver pick([&](QFileDialog* d) {
            TypeFileName(d, picture);
            static_cast<QDialog*>(d)->accept();
        });
        int index = 1;
        QStringList result = RunFileDialog(OpenPictureRequest(), index, env);
        EXPECT_TRUE(pick.Seen()) << c.what;
        EXPECT_EQ(result, QStringList{picture}) << c.what;

        // The user cancels it: nothing the failed helper wrote comes back.
        if (c.behaviour)
            helper.Make(*c.behaviour, c.answer, 0);
        DialogDriver cancel([](QFileDialog* d) { d->reject(); });
        index = 1;
        result = RunFileDialog(OpenPictureRequest(), index, env);
        EXPECT_TRUE(cancel.Seen()) << c.what;
        EXPECT_TRUE(result.isEmpty()) << c.what;
        EXPECT_EQ(index, 1) << c.what;
    }
}

TEST(FileDialog, PreferencesChooseTheDialog)
{
    QTemporaryDir files;
    const QString picture = files.filePath("chosen.bmp");
    WriteAll(picture, "bmp");

    struct Case {
        const char* what;
        FileDialogPreferences prefs;
        bool helperUsed;
        bool nativeOff;
    };
    const Case cases[] = {
        {"no preferences yet", {false, true, false}, true, false},
        {"external wanted", {true, false, true}, true, false},
        {"external wanted but bypassed", {true, true, true}, false, true},
        {"system dialogs bypassed", {true, true, false}, false, true},
        {"external not wanted", {true, false, false}, false, false},
    };
    for (const Case& c : cases) {
        FakeHelper helper;
        helper.Make(FakeHelper::Behaviour::Answer, "/from/helper.png\n", 0);
        FileDialogEnvironment env = WithHelper(helper);
        env.prefs = c.prefs;
        DialogDriver driver([&](QFileDialog* d) {
            d->selectNameFilter("All files (*)");
            TypeFileName(d, picture);
            static_cast<QDialog*>(d)->accept();
        });
        int index = 0;
        const QStringList result = RunFileDialog(OpenPictureRequest(), index, env);
        EXPECT_EQ(helper.Ran(), c.helperUsed) << c.what;
        EXPECT_EQ(driver.Seen(), !c.helperUsed) << c.what;
        if (c.helperUsed) {
            EXPECT_EQ(result, QStringList{"/from/helper.png"}) << c.what;
        } else {
            EXPECT_EQ(result, QStringList{picture}) << c.what;
            EXPECT_EQ(index, 1) << c.what << ": the chosen filter's position";
            EXPECT_EQ(driver.NativeOff(), c.nativeOff) << c.what;
        }
    }
}

TEST(FileDialog, ReadsPreferencesOfTheRunningProgram)
{
    ASSERT_EQ(AppState::Current(), nullptr);
    EXPECT_FALSE(CurrentFileDialogPreferences().exist);

    AppState state;
    EXPECT_FALSE(CurrentFileDialogPreferences().exist) << "no preferences loaded yet";

    state.preferences = MakeOwned<Preferences>();
    FileDialogPreferences p = CurrentFileDialogPreferences();
    EXPECT_TRUE(p.exist);
    EXPECT_FALSE(p.bypassSystemDialogs);
    EXPECT_FALSE(p.useExternalFileDialog);

    state.preferences->BypassSystemDialogs = true;
    state.preferences->UseExternalFileDialog = true;
    p = CurrentFileDialogPreferences();
    EXPECT_TRUE(p.bypassSystemDialogs);
    EXPECT_TRUE(p.useExternalFileDialog);
}

namespace {
QStringList g_logLines;
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_logLines << msg;
}
} // namespace

TEST(FileDialog, DetailLinesOnlyWhileDebugLogging)
{
    QTemporaryDir dir;
    FileDialogEnvironment env;
    env.helperPath = dir.filePath("KXFileDialog");  // not there
    for (const bool logging : {false, true}) {
        g_logLines.clear();
        AppState::DebugLogging = logging;
        QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
        DialogDriver cancel([](QFileDialog* d) { d->reject(); });
        int index = 0;
        RunFileDialog(OpenPictureRequest(), index, env);
        qInstallMessageHandler(previous);
        AppState::DebugLogging = false;

        EXPECT_TRUE(cancel.Seen());
        EXPECT_EQ(g_logLines.contains("KXFileDialog not found at " + env.helperPath), logging)
            << g_logLines.join(" | ").toStdString();
    }
}

// ---- Save mode ----

TEST(FileDialog, SaveCompletionRules)
{
    const QStringList project{"Kestrelux projects (*.kstx)"};
    const QStringList pictures{"PNG file (*.png)", "Bitmap files (*.bmp *.dib)", "All files (*)"};
    struct Case {
        const char* path;
        QStringList filters;
        int index;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"/work/part", project, 0, "kstx", "/work/part.kstx"},
        {"/work/part.rev", project, 0, "kstx", "/work/part.rev.kstx"},
        {"/work/part.KSTX", project, 0, "kstx", "/work/part.KSTX"},
        {"/work/part.", project, 0, "kstx", "/work/part.kstx"},
        {"/work/logo.bmp", pictures.mid(0, 2), 0, "png", "/work/logo.bmp"},  // another filter's
        {"/work/logo.gif", pictures.mid(0, 2), 0, "png", "/work/logo.gif.png"},
        {"/work/part.rev", {}, -1, "kstx", "/work/part.rev.kstx"},  // no filters at all
        {"/work/part.kstx", {}, -1, "kstx", "/work/part.kstx"},
        {"/work/logo", pictures, 0, "", "/work/logo.png"},
        {"/work/logo", pictures, 1, "", "/work/logo.bmp"},
        {"/work/logo.dib", pictures, 0, "", "/work/logo.dib"},
        {"/work/logo.gif", pictures.mid(0, 2), 1, "", "/work/logo.gif.bmp"},
        // "All files" names no extension to add, and accepts any suffix.
        {"/work/logo", pictures, 2, "", "/work/logo"},
        {"/work/logo.gif", pictures, 0, "", "/work/logo.gif"},
        // No filter known and no default: left as chosen.
        {"/work/logo", pictures, -1, "", "/work/logo"},
        {"/work/logo", pictures, 9, "", "/work/logo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompleteSavePath(c.path, c.filters, c.index, c.ext), QString(c.expected))
            << c.path << " index " << c.index << " ext " << c.ext;

    // A changed path is made absolute; an unchanged one is left alone.
    EXPECT_EQ(CompleteSavePath("part", project, 0, "kstx"), QDir::current().filePath("part.kstx"));
    EXPECT_EQ(CompleteSavePath("part.kstx", project, 0, "kstx"), "part.kstx");
}

TEST(FileDialog, SaveThroughHelperCompletesOnlyFirstPath)
{
    FakeHelper helper;
    helper.Make(FakeHelper::Behaviour::Answer, "\\work\\part\n\\work\\other\n", 0);
    FileDialogRequest r;
    r.caption = "Save";
    r.filters = QStringList{"Kestrelux projects (*.kstx)"};
    r.mode = FileDialogSave;
    r.defaultExtension = "kstx";
    int index = 0;
    EXPECT_EQ(RunFileDialog(r, index, WithHelper(helper)),
              (QStringList{"/work/part.kstx", "/work/other"}));
}

TEST(FileDialog, SaveThroughToolkitDialogTakesFilterExtension)
{
    QTemporaryDir dir;
    FileDialogRequest r;
    r.caption = "Export";
    r.filters = QStringList{"JPEG file (*.jpg)", "PNG file (*.png)"};
    r.folder = dir.path();
    r.mode = FileDialogSave;
    r.name = "first";
    FileDialogEnvironment env;
    env.prefs = {true, true, false};
    QString preselected;
    DialogDriver driver([&](QFileDialog* d) {
        preselected = d->selectedNameFilter();
        d->selectNameFilter("PNG file (*.png)");
        TypeFileName(d, "logo");
        static_cast<QDialog*>(d)->accept();
    });
    int index = 0;
    const QStringList result = RunFileDialog(r, index, env);
    EXPECT_EQ(preselected, "JPEG file (*.jpg)");
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result.at(0), QDir(dir.path()).filePath("logo.png"));
    EXPECT_EQ(index, 1);
}

TEST(FileDialog, ShowFileDialogPreselectsFirstFilter)
{
    // No helper beside the test program and no preferences: the toolkit
    // dialog, with the first filter preselected.
    ASSERT_FALSE(QFileInfo::exists(ExternalFileDialogPath()));
    EXPECT_EQ(QFileInfo(ExternalFileDialogPath()).fileName(), "KXFileDialog");
    EXPECT_EQ(QFileInfo(ExternalFileDialogPath()).absolutePath(),
              QCoreApplication::applicationDirPath());

    QTemporaryDir dir;
    QString preselected;
    DialogDriver driver([&](QFileDialog* d) {
        preselected = d->selectedNameFilter();
        TypeFileName(d, "part.rev");
        static_cast<QDialog*>(d)->accept();
    });
    const QStringList result =
        ShowFileDialog(nullptr, "Save Project As", {"Projects (*.kstx)", "Old projects (*.kst)"},
                       dir.path(), FileDialogSave, "part", "kstx");
    EXPECT_TRUE(driver.Seen());
    EXPECT_EQ(preselected, "Projects (*.kstx)");
    EXPECT_EQ(result, QStringList{QDir(dir.path()).filePath("part.rev.kstx")});
}

TEST(FileDialog, AddExtensionFromFilterRules)
{
    struct Case {
        const char* path;
        const char* suffix;
        const char* filter;
        const char* expectedPath;
        const char* expectedSuffix;
    };
    const Case cases[] = {
        {"/out/logo", "", "PNG file (*.png)", "/out/logo.png", "png"},
        {"/out/logo.", "", "PNG file (*.png)", "/out/logo.png", "png"},
        {"/out/logo.svg", "svg", "PNG file (*.png)", "/out/logo.svg", "svg"},  // has one
        {"/out/logo", "", "Pictures", "/out/logo", ""},                     // no "(*."
        {"/out/logo", "", "PNG file (*.png", "/out/logo", ""},              // no ")"
        {"/out/logo", "", "Bitmap files (*.png *.bmp)", "/out/logo.png", "png"},
        {"/out/logo", "", "All files (*.*)", "/out/logo", ""},
    };
    for (const Case& c : cases) {
        QString path = c.path;
        QString suffix = c.suffix;
        AddExtensionFromFilter(path, suffix, c.filter);
        EXPECT_EQ(path, QString(c.expectedPath)) << c.filter;
        EXPECT_EQ(suffix, QString(c.expectedSuffix)) << c.filter;
    }
}

TEST(FileDialog, AResponderAnswersInPlaceOfEveryDialog)
{
    QList<FileDialogRequest> seen;
    QStringList answer;
    const FileDialogResponder previous = SetFileDialogResponder([&](const FileDialogRequest& r, int& selected) {
        seen << r;
        selected = 1;
        return answer;
    });
    // A helper beside the program and toolkit preferences are both passed by.
    FakeHelper helper;
    helper.Make(FakeHelper::Behaviour::Answer, "/never\n", 0);
    FileDialogRequest r;
    r.caption = "Save Project";
    r.filters = QStringList{"Legacy (*.kstx)", "Project (*.kstx2)"};
    r.folder = "/work";
    r.mode = FileDialogSave;
    r.name = "b";
    int index = 0;
    EXPECT_TRUE(RunFileDialog(r, index, WithHelper(helper)).isEmpty());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].caption, "Save Project");
    EXPECT_EQ(seen[0].name, "b");
    EXPECT_EQ(index, 1);

    // The answer is completed as the dialog's would be.
    answer = QStringList{"/work/part"};
    index = 0;
    EXPECT_EQ(RunFileDialog(r, index, WithHelper(helper)), QStringList{"/work/part.kstx2"});
    // An empty first path is no choice and stays empty.
    answer = QStringList{QString()};
    EXPECT_EQ(RunFileDialog(r, index, WithHelper(helper)), QStringList{QString()});

    EXPECT_TRUE(SetFileDialogResponder(previous));
}
