/*
 * Asks the user for file paths, through an installed responder, an external helper process or Qt's
 * own file dialog, in that order of preference. The helper is handed a text file with the request
 * and is expected to replace its content with the chosen paths, while its exit code carries the
 * filter index or a cancel. A helper that fails in some way leads to the Qt dialog, but a cancel
 * does not, so the user is not asked twice. For a plain save the first path is then given an
 * extension from the request's default or the selected filter. The filter index is both input and
 * output along the whole path.
 */
#include "foundation/filedialog.h"

#include "foundation/appstate.h"
#include "foundation/readatmost.h"
#include "foundation/preferencevalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDebug>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QWidget>

#include <memory>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An answer holds one path per line; even thousands of chosen files stay far
// below this. Anything larger is not an answer.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

constexpr int kStartTimeoutMs = 30000;
// Each wait in RunExternal blocks for at most this long before events are handled again, so a
// larger value makes the window respond more slowly.
constexpr int kPollSliceMs = 20;

// Detail lines of the hand-over go to the debug log only while it is on.
void DebugLine(const QString& text)
{
    if (AppState::DebugLogging.load())
        qDebug().noquote() << text;
}

// Only Failed lets RunFileDialog open the Qt dialog; Cancelled counts as the user's final answer
// and leaves the result empty.
enum class ExternalOutcome { Answered, Cancelled, Failed };

// One request line never spans two: a caption or a file name with a line
// break must not be able to add lines of its own to the request.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool IsWildcard(const QString& ext)
{
    return ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?'));
}

// Compares one filter entry with a typed suffix, ignoring case. The wildcard expression is
// anchored at both ends, so "jp*" accepts "jpg" but "p*" does not.
bool ExtensionMatches(const QString& entry, const QString& suffix)
{
    if (!IsWildcard(entry))
        return entry.compare(suffix, Qt::CaseInsensitive) == 0;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(entry),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(suffix).hasMatch();
}

// Looks through all filters, not just the selected one, so a typed ".jpg" is kept while a PNG
// filter is selected if another filter lists jpg. A filter such as "All files (*)" yields the
// entry "*", which accepts whatever suffix was typed.
bool SuffixInAnyFilter(const QStringList& filters, const QString& suffix)
{
    for (const QString& f : filters) {
        for (const QString& ext : FilterExtensions(f)) {
            if (ExtensionMatches(ext, suffix))
                return true;
        }
    }
    return false;
}

// The folder for the request file: the user's runtime folder when it is
// really private to this user, else a fresh private folder of our own. The
// shared temporary folder is never used directly, so no other local user can
// plant a link at the request's name or answer in our place.
class PrivateFolder
{
public:
    PrivateFolder()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (IsPrivate(runtime)) {
            path_ = runtime;
            return;
        }
        own_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                               QStringLiteral("/KestreluxFileDialog_XXXXXX"));
        if (own_->isValid())
            path_ = own_->path();
    }

    bool IsValid() const { return !path_.isEmpty(); }
    QString Path() const { return path_; }

    // Accepts an absolute path to an existing directory that belongs to the effective user and has
    // no permission bits for group or others: mode 0700 passes, 0750 does not. An unset variable
    // arrives as an empty string and is refused.
    static bool IsPrivate(const QString& folder)
    {
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            return false;
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return false;
        return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    }

private:
    QString path_;
    // Null when the runtime folder is used. Otherwise it owns the fresh folder, which is deleted
    // with its contents when this object goes, so the PrivateFolder must outlive the helper run.
    std::unique_ptr<QTemporaryDir> own_;
};

// Runs the helper and waits for it to end. selectedFilter and result are written only on Answered,
// so after a failure or a cancel the caller still has the filter index it passed in.
ExternalOutcome RunExternal(const FileDialogRequest& request, int& selectedFilter,
                            const QString& helperPath, QStringList& result)
{
    if (helperPath.isEmpty() || !QFileInfo(helperPath).isFile()) {
        DebugLine(QStringLiteral("KXFileDialog not found at ") + helperPath);
        return ExternalOutcome::Failed;
    }

    // Declared before the request file so that it is destroyed after it: the file is removed
    // first, then the folder.
    PrivateFolder folder;
    if (!folder.IsValid()) {
        DebugLine(QStringLiteral("KXFileDlg temporary file open failed"));
        return ExternalOutcome::Failed;
    }
    // Exclusive creation, owner read/write only.
    QTemporaryFile file(folder.Path() +
                        QStringLiteral("/KestreluxFileDialog_%1_XXXXXX.txt")
                            .arg(QCoreApplication::applicationPid(), 0, 16));
    if (!file.open()) {
        DebugLine(QStringLiteral("KXFileDlg temporary file open failed"));
        return ExternalOutcome::Failed;
    }
    const QByteArray text = BuildFileDialogRequestText(request, selectedFilter);
    // The flush moves buffered bytes to the file, so a write error shows up here and not after the
    // helper has started on a partial request.
    if (file.write(text) != text.size() || !file.flush()) {
        DebugLine(QStringLiteral("KXFileDlg temporary file open failed"));
        return ExternalOutcome::Failed;
    }
    // Closing keeps the file on disk; it is removed only when the QTemporaryFile is destroyed at
    // the end of this function, after the answer has been read from the same path.
    file.close();
    const QString requestPath = file.fileName();

    QProcess proc;
    proc.setProgram(helperPath);
    proc.setArguments({requestPath});
    // The helper sees end of file on its standard input instead of sharing the application's.
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start();
    if (!proc.waitForStarted(kStartTimeoutMs)) {
        DebugLine(QStringLiteral("KXFileDlg process launch error ") + proc.errorString() +
                  QStringLiteral(" Args: ") + proc.arguments().join(QLatin1Char(' ')));
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(1000);
        }
        return ExternalOutcome::Failed;
    }

    // Keep the window painting and the timers running while the helper's
    // dialog is open.
    while (proc.state() != QProcess::NotRunning) {
        if (proc.waitForFinished(kPollSliceMs))
            break;
        QCoreApplication::processEvents();
    }

    // Has to come before the exit code is looked at, because the code means nothing after a crash.
    if (proc.exitStatus() == QProcess::CrashExit) {
        const QMetaEnum e = QMetaEnum::fromType<QProcess::ProcessError>();
        DebugLine(QStringLiteral("KXFileDlg process launch error ") +
                  QLatin1String(e.valueToKey(proc.error())) + QLatin1Char(' ') + proc.errorString() +
                  QStringLiteral(" Args: ") + proc.arguments().join(QLatin1Char(' ')));
        return ExternalOutcome::Failed;
    }

    // Exit codes arrive as one byte; the helper's negative codes (a cancel)
    // come back as 128..255.
    int code = proc.exitCode();
    if (code > 127)
        code -= 256;
    if (code < 0)
        return ExternalOutcome::Cancelled;

    FileDialogAnswer answer;
    QString error;
    if (!ReadFileDialogAnswer(requestPath, answer, error)) {
        DebugLine(QStringLiteral("KXFileDlg answer unreadable: ") + error);
        return ExternalOutcome::Failed;
    }
    // The request starts with the line "KXDLG", so a file the helper left untouched reads as
    // unanswered even if the exit code was 0. An emptied file does count as answered, with no
    // paths.
    if (!answer.answered)
        return ExternalOutcome::Failed;
    result = answer.paths;
    selectedFilter = code;
    return ExternalOutcome::Answered;
}

// Shows the Qt dialog and blocks until it closes. On a cancel neither selectedFilter nor result is
// touched, which is why the caller clears result first.
void RunToolkit(const FileDialogRequest& request, int& selectedFilter,
                const FileDialogPreferences& prefs, QStringList& result)
{
    QFileDialog dlg(request.parent, request.caption);
    dlg.setNameFilters(request.filters);
    if (request.mode == FileDialogSave || request.mode == FileDialogSaveAsNamed) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDirectory(request.folder);
        if (!request.name.isEmpty())
            dlg.selectFile(request.name);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(request.mode == FileDialogOpenMany ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
        dlg.setDirectory(request.folder);
    }
    // The index comes from the caller and may be out of range; the dialog then keeps its own
    // initial filter. The name filters must already be set for the selection to find its entry.
    if (selectedFilter >= 0 && selectedFilter < request.filters.size())
        dlg.selectNameFilter(request.filters.at(selectedFilter));
    if (prefs.exist && prefs.bypassSystemDialogs)
        dlg.setOption(QFileDialog::DontUseNativeDialog);

    if (dlg.exec() == QDialog::Accepted) {
        // The filter is found again by its full text, so of two identical filters the first index
        // is returned, and -1 if the dialog reports a text that is not in the list.
        // CompleteSavePath accepts -1 and takes no extension from a filter then.
        selectedFilter = request.filters.indexOf(dlg.selectedNameFilter());
        result = dlg.selectedFiles();
    }
}

// The one responder slot of the process, created on first use. It has no lock of its own, so
// replacing it while another thread runs a dialog needs outside coordination.
FileDialogResponder& Responder()
{
    static FileDialogResponder responder;
    return responder;
}

} // namespace

// Hands back the previous responder, so a caller can install its own for a while and put the old
// one back afterwards.
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder)
{
    return std::exchange(Responder(), std::move(responder));
}

// Takes the text between the first "(" and the last ")" and turns spaces into semicolons: "Images
// (*.png *.jpg)" gives "*.png;*.jpg". Without "(" the result is empty; without ")" the list runs
// to the end of the text.
QString FilterPatternList(const QString& filter)
{
    const int open = filter.indexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    QString list = filter.mid(open + 1);
    const int close = list.lastIndexOf(QLatin1Char(')'));
    if (close >= 0)
        list.truncate(close);
    list.replace(QLatin1Char(' '), QLatin1Char(';'));
    return list;
}

// "Images (*.png *.jpg)" gives "png" and "jpg". Both "(*)" and "(*.*)" come out as the single
// entry "*", so callers must be ready for wildcards. Repeated spaces leave empty parts, which are
// skipped.
QStringList FilterExtensions(const QString& filter)
{
    QString list = FilterPatternList(filter);
    list.remove(QStringLiteral("*."));
    return list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Builds the request as UTF-8 lines, each a short key and its value. The first line doubles as the
// marker by which ReadFileDialogAnswer recognises a request that was not answered, so the two must
// change together.
QByteArray BuildFileDialogRequestText(const FileDialogRequest& request, int selectedFilter)
{
    QByteArray out;
    auto line = [&out](const QString& s) {
        out += OneLine(s).toUtf8();
        out += '\n';
    };

    line(QStringLiteral("KXDLG"));
    // Stays 0 without a parent. effectiveWinId does not force a native window into being, as winId
    // would.
    quintptr handle = 0;
    if (request.parent)
        handle = quintptr(request.parent->window()->effectiveWinId());
    line(QStringLiteral("H:") + QString::number(handle));
    switch (request.mode) {
    case FileDialogOpenOne:
        line(QStringLiteral("M:O"));
        line(QStringLiteral("O:S"));
        break;
    case FileDialogOpenMany:
        line(QStringLiteral("M:O"));
        line(QStringLiteral("O:M"));
        break;
    case FileDialogSave:
    case FileDialogSaveAsNamed:
        line(QStringLiteral("M:S"));
        break;
    default:
        break;
    }
    line(QStringLiteral("T:") + request.caption);
    if (!request.defaultExtension.isEmpty())
        line(QStringLiteral("E:") + request.defaultExtension);
    // Each filter contributes two fields, its full text and its pattern list: "F:Images (*.png
    // *.jpg)|*.png;*.jpg". The index in the "I:" line counts filters, not fields.
    QStringList entries;
    for (const QString& f : request.filters) {
        entries << f;
        entries << FilterPatternList(f);
    }
    line(QStringLiteral("F:") + entries.join(QLatin1Char('|')));
    line(QStringLiteral("I:") + QString::number(selectedFilter));
    // The helper is given backslashes; ReadFileDialogAnswer turns them back into slashes in the
    // paths it returns.
    line(QStringLiteral("P:") + QString(request.folder).replace(QLatin1Char('/'), QLatin1Char('\\')));
    if (!request.name.isEmpty())
        line(QStringLiteral("N:") + request.name);
    return out;
}

// Returns false with a message only when the file can't be opened or is too large. True means that
// it was read, not that the user chose something: callers must also look at answer.answered.
bool ReadFileDialogAnswer(const QString& path, FileDialogAnswer& answer, QString& error)
{
    answer = FileDialogAnswer();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > kMaxAnswerBytes) {
        error = QStringLiteral("%1: answer larger than %2 bytes").arg(path).arg(kMaxAnswerBytes);
        return false;
    }
    // Asks for one byte more than is allowed, so a file that grew after the size check is still
    // noticed instead of being cut off without a sign.
    const QByteArray data = ReadAtMost(f, kMaxAnswerBytes + 1);
    if (data.size() > kMaxAnswerBytes) {
        error = QStringLiteral("%1: answer larger than %2 bytes").arg(path).arg(kMaxAnswerBytes);
        return false;
    }
    // UTF-8 or UTF-16 when a byte-order mark says so, else the local encoding.
    QTextCodec* codec = QTextCodec::codecForUtfText(data, QTextCodec::codecForLocale());
    const QString text = codec->toUnicode(data);

    answer.answered = true;
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef& raw : lines) {
        // Trimming also removes the "\r" of Windows line ends, which would otherwise become part
        // of the path.
        const QString line = raw.trimmed().toString();
        if (line.isEmpty())
            continue;
        // The marker on any line voids the whole answer, including paths already collected from
        // lines above it.
        if (line == QLatin1String("KXDLG")) {
            answer.answered = false;
            answer.paths.clear();
            break;
        }
        answer.paths << QString(line).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return true;
}

// Decides whether a chosen save name needs an extension. With the default "kx" and a PNG filter in
// the list, "/a/plan" becomes "/a/plan.kx", "/a/v1.2" becomes "/a/v1.2.kx" because no filter knows
// "2", and "/a/plan.png" stays. Only a path that was changed is made absolute; others are returned
// exactly as given.
QString CompleteSavePath(const QString& path, const QStringList& filters, int selectedFilter,
                         const QString& defaultExtension)
{
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    QString out = path;
    bool changed = false;

    if (!defaultExtension.isEmpty()) {
        if (suffix.isEmpty()) {
            // Rebuilt from the base name instead of appended to, so that "plan." becomes "plan.kx"
            // and not "plan..kx".
            out = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') +
                  defaultExtension;
            changed = true;
        } else if (suffix.compare(defaultExtension, Qt::CaseInsensitive) == 0) {
            // already right
        } else if (filters.isEmpty() || !SuffixInAnyFilter(filters, suffix)) {
            out += QLatin1Char('.') + defaultExtension;
            changed = true;
        }
    } else {
        // Without a known filter there is nothing to take an extension from.
        QString first;
        if (selectedFilter >= 0 && selectedFilter < filters.size()) {
            // Wildcard entries can't serve as an extension, so the first literal one is taken:
            // "*.jp?;*.png" gives "png". If the filter has none, the path stays as it is.
            for (const QString& ext : FilterExtensions(filters.at(selectedFilter))) {
                if (!IsWildcard(ext)) {
                    first = ext;
                    break;
                }
            }
        }
        if (!first.isEmpty() && (suffix.isEmpty() || !SuffixInAnyFilter(filters, suffix))) {
            out += QLatin1Char('.') + first;
            changed = true;
        }
    }
    if (changed)
        out = QFileInfo(out).absoluteFilePath();
    return out;
}

// exist is set only when a preference record is present, so RunFileDialog can tell a setting that
// is off from one that can't be read.
FileDialogPreferences CurrentFileDialogPreferences()
{
    FileDialogPreferences prefs;
    const AppState* state = AppState::Current();
    if (state && state->preferences) {
        prefs.exist = true;
        prefs.bypassSystemDialogs = state->preferences.Values()->BypassSystemDialogs;
        prefs.useExternalFileDialog = state->preferences.Values()->UseExternalFileDialog;
    }
    return prefs;
}

QString ExternalFileDialogPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/KXFileDialog");
}

// Picks the source of the answer and completes a save name. Only FileDialogSave gets an extension
// added; FileDialogSaveAsNamed returns the name as chosen. An empty list means that nothing was
// chosen.
QStringList RunFileDialog(const FileDialogRequest& request, int& selectedFilter,
                          const FileDialogEnvironment& env)
{
    QStringList result;
    const FileDialogPreferences& prefs = env.prefs;
    // Without preferences the helper is tried first. With them it needs useExternalFileDialog on
    // and bypassSystemDialogs off; the latter also makes RunToolkit use Qt's own widgets instead
    // of the native dialog.
    const bool tryExternal =
        !prefs.exist || (!prefs.bypassSystemDialogs && prefs.useExternalFileDialog);

    bool needToolkit = true;
    // A responder replaces both dialogs, and even an empty answer from it is final. Its save names
    // still go through the extension step below.
    if (Responder()) {
        result = Responder()(request, selectedFilter);
        needToolkit = false;
    } else if (tryExternal) {
        switch (RunExternal(request, selectedFilter, env.helperPath, result)) {
        case ExternalOutcome::Answered:
        case ExternalOutcome::Cancelled:
            needToolkit = false;
            break;
        case ExternalOutcome::Failed:
            break;
        }
    }
    if (needToolkit) {
        // Nothing a failed helper left behind may pass as the user's choice.
        result.clear();
        RunToolkit(request, selectedFilter, prefs, result);
    }
    // An empty answer is no choice; completing it would make a name of
    // nothing but the extension.
    if (request.mode == FileDialogSave && !result.isEmpty() && !result.at(0).isEmpty())
        result[0] = CompleteSavePath(result.at(0), request.filters, selectedFilter,
                                     request.defaultExtension);
    return result;
}

QStringList ShowFileDialogWithFilterIndex(QWidget* parent, const QString& caption,
                                          const QStringList& filters, int& selectedFilter,
                                          const QString& folder, int mode, const QString& name,
                                          const QString& defaultExtension)
{
    FileDialogRequest request;
    request.parent = parent;
    request.caption = caption;
    request.filters = filters;
    request.folder = folder;
    request.mode = mode;
    request.name = name;
    request.defaultExtension = defaultExtension;
    FileDialogEnvironment env;
    env.prefs = CurrentFileDialogPreferences();
    env.helperPath = ExternalFileDialogPath();
    return RunFileDialog(request, selectedFilter, env);
}

QStringList ShowFileDialog(QWidget* parent, const QString& caption, const QStringList& filters,
                           const QString& folder, int mode, const QString& name,
                           const QString& defaultExtension)
{
    // Starts at the first filter; the index the user ends up with is dropped, so callers that need
    // it must use ShowFileDialogWithFilterIndex.
    int index = 0;
    return ShowFileDialogWithFilterIndex(parent, caption, filters, index, folder, mode, name,
                                         defaultExtension);
}

// Completes a path without a suffix and updates both strings together: "/a/plan" with "Images
// (*.png *.bmp)" becomes "/a/plan.png" and suffix becomes "png". Both stay untouched if a suffix
// is already given or the filter offers no literal extension, as with "(*.*)".
void AddExtensionFromFilter(QString& path, QString& suffix, const QString& filter)
{
    if (!suffix.isEmpty())
        return;
    const int start = filter.indexOf(QLatin1String("(*."));
    if (start < 0)
        return;
    // Skips the three characters "(*." so that the extension starts right here.
    const int from = start + 3;
    const int close = filter.indexOf(QLatin1Char(')'), from);
    if (close < 0)
        return;
    // Only the first pattern: "(*.png *.bmp)" gives "png", not "png *.bmp".
    int end = from;
    while (end < close && filter.at(end) != QLatin1Char(' ') && filter.at(end) != QLatin1Char(';'))
        ++end;
    const QString ext = filter.mid(from, end - from);
    if (ext.isEmpty() || IsWildcard(ext))
        return;
    // A name typed with a final dot, such as "plan.", gets no second one.
    if (!path.endsWith(QLatin1Char('.')))
        path += QLatin1Char('.');
    path += ext;
    suffix = ext;
}
