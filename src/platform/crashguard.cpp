/*
 * Records a crash in two stages. Install opens the folders and prepares the bytes while the
 * process is healthy, then hooks the fatal signals and std::terminate; the signal handler only
 * opens files relative to those folders and writes the prepared bytes and the raw trace. At the
 * next start TakePreviousCrash consumes the marker, names the frames and rewrites the report. The
 * writing and the reading side agree only through file names and text delimiters, so a change to
 * one needs the same change in the other.
 */
#include "platform/crashguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Everything the handlers touch. A handler may run at any moment on any
// thread, so it reads only these: plain descriptors and pointers to bytes
// that were prepared before and are never changed while published.
constexpr int kMaxFrames = 16;
constexpr size_t kAltStackSize = 256 * 1024;
// A file above its limit counts as unreadable: ReadBounded returns nothing for it, not its first
// part.
constexpr qint64 kMaxMarkerSize = 64 * 1024;
constexpr qint64 kMaxReportSize = 4 * 1024 * 1024;
// The same names as ReportFileName and MarkerFileName return, here as plain characters that openat
// can take inside a handler. They must stay equal, or the next start looks for a different file.
const char kReportName[] = "Kestrelux_Crash_Log.txt";
const char kMarkerName[] = "crash.marker";
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Open directory descriptors, so that the handler can create its files by a constant relative name
// without building a path. -1 means the folder is not open and its file is skipped.
std::atomic<int> reportDir{-1};
std::atomic<int> markerDir{-1};
std::atomic<const QByteArray*> header{nullptr};       // "Crash Log Stack Trace for ... v...:\n\n "
std::atomic<const QByteArray*> reportMarker{nullptr}; // "R <report path>\n"
std::atomic<const QByteArray*> snapshot{nullptr};     // undo, redo and support data pieces
// Null when main was not found; the trace then runs on to the frame limit or the end of the stack.
std::atomic<const char*> mainStart{nullptr};
std::atomic<size_t> mainSize{0};
// Shared by both handlers: whichever sets it first does the writing, and a later entry ends the
// process at once.
std::atomic<int> entered{0};

// The owners of the published bytes. A replaced snapshot is kept for one
// more generation: a crash on another thread may still be reading it.
std::mutex ownersLock;
// The lock serves ordinary callers only. The handler must not take it, because the signal may have
// interrupted the thread that holds it.
std::unique_ptr<QByteArray> ownedHeader, ownedReportMarker, ownedSnapshot, retiredSnapshot;
std::unique_ptr<char[]> altStack;

// write may accept only part of the data, so the loop advances by what was taken. An interrupted
// call is repeated; another error or a zero result ends the attempt silently, since a handler has
// nobody to tell.
void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Ignores a closed descriptor and a slot that holds no bytes, so the handler can pass both on
// unchecked.
void WriteBytes(int fd, const QByteArray* bytes)
{
    if (fd >= 0 && bytes)
        WriteAll(fd, bytes->constData(), size_t(bytes->size()));
}

void WriteText(int fd, const char* text)
{
    if (fd >= 0)
        WriteAll(fd, text, std::strlen(text));
}

// The frames from the faulting instruction on, at most 16, ending with the
// frame of main. Fills `frames` and returns their count.
int CollectFrames(void* context, void** frames)
{
    void* all[64];
    const int n = backtrace(all, 64);
    const void* pc = nullptr;
#if defined(__x86_64__)
    if (context)
        pc = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context)
        pc = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
    // The handler's own frame and the signal trampoline come first.
    int first = n > 2 ? 2 : 0;
    // Skips the handler's own frames by finding the address at which the signal struck; the fixed
    // skip of two applies when it is not in the list. With 40 addresses, the fault at index 2 and
    // main not met, frames 2 to 17 are kept.
    for (int i = 0; i < n; ++i)
        if (pc && all[i] == pc) {
            first = i;
            break;
        }
    const char* start = mainStart.load();
    const size_t size = mainSize.load();
    int count = 0;
    for (int i = first; i < n && count < kMaxFrames; ++i) {
        frames[count++] = all[i];
        const char* at = static_cast<const char*>(all[i]);
        // The end is inclusive because a return address can lie just past the last call
        // instruction of main. The frame of main is already stored when the loop stops.
        if (start && at >= start && at <= start + size)
            break;
    }
    return count;
}

// Writes the report before the marker, because the marker's first line depends on whether the
// report could be opened. It leaves through _exit, which runs no exit handlers or static
// destructors; those could hang or fault again on damaged state.
extern "C" void OnFatalSignal(int, siginfo_t*, void* context)
{
    if (entered.exchange(1) != 0)
        ::_exit(1);
    void* frames[kMaxFrames];
    const int count = CollectFrames(context, frames);

    int report = -1;
    if (reportDir.load() >= 0)
        report = ::openat(reportDir.load(), kReportName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (report >= 0) {
        WriteBytes(report, header.load());
        // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result,
        // and the heap may be what broke.
        backtrace_symbols_fd(frames, count, report);
        WriteBytes(report, snapshot.load());
        ::close(report);
    }
    // The marker names the report and carries the trace too, so that the
    // next start can show it even when the report could not be written.
    if (markerDir.load() >= 0) {
        const int marker = ::openat(markerDir.load(), kMarkerName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (marker >= 0) {
            if (report >= 0)
                WriteBytes(marker, reportMarker.load());
            else
                WriteText(marker, "N\n");
            backtrace_symbols_fd(frames, count, marker);
            ::close(marker);
        }
    }
    ::_exit(1);
}

// Ends with _exit and not abort, so no SIGABRT follows and OnFatalSignal does not add a report.
// The single line "T" is what TakePreviousCrash recognises as an uncaught exception.
[[noreturn]] void OnTerminate()
{
    if (entered.exchange(1) == 0 && markerDir.load() >= 0) {
        const int marker = ::openat(markerDir.load(), kMarkerName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (marker >= 0) {
            WriteText(marker, "T\n");
            ::close(marker);
        }
    }
    ::_exit(1);
}

int OpenFolder(const QString& path)
{
    if (path.isEmpty())
        return -1;
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Stores the new pointer before the old bytes are let go, so the slot does not point at freed
// memory. With `retired`, publishing A, B and then C keeps B and frees A; without it the replaced
// bytes go at once. The caller holds ownersLock.
void Publish(std::atomic<const QByteArray*>& slot, std::unique_ptr<QByteArray>& owner, QByteArray bytes,
             std::unique_ptr<QByteArray>* retired)
{
    auto fresh = std::make_unique<QByteArray>(std::move(bytes));
    slot.store(fresh.get());
    if (retired)
        *retired = std::move(owner);
    owner = std::move(fresh);
}

// Exchanges first and closes afterwards, so the slot does not name a closed descriptor. An fd of
// -1 from a failed open also replaces the old folder and turns that output off.
void SwapFolder(std::atomic<int>& slot, int fd)
{
    const int old = slot.exchange(fd);
    if (old >= 0)
        ::close(old);
}

// Where main lies, so the trace can end there. The executable exports its
// symbols (ENABLE_EXPORTS), so main is found by name.
void FindMain()
{
    void* address = ::dlsym(RTLD_DEFAULT, "main");
    if (!address)
        return;
    Dl_info info;
    ElfW(Sym)* symbol = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) && symbol) {
        // The size goes in before the start: the handler reads the start first, and a start that
        // is set then has its size.
        mainSize.store(size_t(symbol->st_size));
        mainStart.store(static_cast<const char*>(address));
    }
}

} // namespace

bool CrashGuard::Install(const Setup& setup, QString* error)
{
    std::lock_guard<std::mutex> lock(ownersLock);
    QStringList problems;
    const int markerFd = OpenFolder(setup.markerFolder);
    if (markerFd < 0)
        problems << QStringLiteral("the settings folder %1 cannot be opened (%2)")
                        .arg(setup.markerFolder, QString::fromLocal8Bit(std::strerror(errno)));
    const int reportFd = OpenFolder(setup.reportFolder);
    if (reportFd < 0)
        problems << QStringLiteral("the report folder %1 cannot be opened (%2)")
                        .arg(setup.reportFolder, QString::fromLocal8Bit(std::strerror(errno)));

    Publish(header, ownedHeader,
            QStringLiteral("Crash Log Stack Trace for %1 v%2:\n\n ").arg(setup.productName, setup.version).toUtf8(),
            nullptr);
    // Made absolute because the next start may run in another working directory.
    const QString reportPath = QDir(QFileInfo(setup.reportFolder).absoluteFilePath()).filePath(ReportFileName());
    Publish(reportMarker, ownedReportMarker, "R " + QFile::encodeName(reportPath) + '\n', nullptr);
    // Keeps a snapshot set before this call or by an earlier installation. The placeholder equals
    // what SetSnapshot builds from empty lists, so the report has the "Undo Stack" heading that
    // marks the end of the trace.
    if (!snapshot.load())
        Publish(snapshot, ownedSnapshot, QByteArray("\n\nUndo Stack:\n\n\nRedo Stack:\n"), nullptr);
    SwapFolder(reportDir, reportFd);
    SwapFolder(markerDir, markerFd);
    FindMain();

    // The first backtrace loads the unwinder, which allocates: do it here,
    // not in the handler.
    void* warm[4];
    backtrace(warm, 4);

    // The system keeps using this memory after the call, so it is allocated once and held for the
    // life of the process. An alternate stack belongs to the thread that registers it; there the
    // handler can still run after the normal stack has overflowed.
    if (!altStack) {
        altStack = std::make_unique<char[]>(kAltStackSize);
        stack_t stack{};
        stack.ss_sp = altStack.get();
        stack.ss_size = kAltStackSize;
        if (::sigaltstack(&stack, nullptr) != 0)
            problems << QStringLiteral("no alternate signal stack (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    // SA_RESETHAND restores the signal's default action as the handler starts. The empty mask
    // leaves the other fatal signals deliverable, and a second one then meets `entered` and exits.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Done whether or not the folders opened, since the handler checks each descriptor itself.
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    std::set_terminate(OnTerminate);
    entered.store(0);

    if (error)
        *error = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

// Builds the text before taking the lock, which then covers only the swap. The undo names Move and
// Cut give "\n\nUndo Stack:\n\nMove\nCut\n\nRedo Stack:\n".
void CrashGuard::SetSnapshot(const QStringList& undoNames, const QStringList& redoNames, const QString& supportData)
{
    QByteArray bytes("\n\nUndo Stack:\n");
    for (const QString& name : undoNames)
        bytes += '\n' + name.toUtf8();
    bytes += "\n\nRedo Stack:\n";
    for (const QString& name : redoNames)
        bytes += '\n' + name.toUtf8();
    if (!supportData.isEmpty())
        bytes += "\n\nSupport Data:\n" + supportData.toUtf8() + "\n\n";
    std::lock_guard<std::mutex> lock(ownersLock);
    Publish(snapshot, ownedSnapshot, std::move(bytes), &retiredSnapshot);
}

QByteArray CrashGuard::SnapshotBytes()
{
    // Held across the load and the copy, so that a concurrent SetSnapshot cannot free the bytes in
    // between.
    std::lock_guard<std::mutex> lock(ownersLock);
    const QByteArray* bytes = snapshot.load();
    return bytes ? *bytes : QByteArray();
}

QString CrashGuard::DefaultReportFolder()
{
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                                QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

// Takes what lies between "(" and the next "+" or ")". "app(_Z3foov+0x1f)[0x4011]" gives "foo()",
// while "app(+0x1f)[0x4011]" has no symbol and gives the placeholder. A plain C name such as main
// does not demangle and is returned as it stands.
QString CrashGuard::FrameName(const QByteArray& rawLine)
{
    const QString unmapped = QStringLiteral("<couldn't map PC to fn name>");
    const int open = rawLine.indexOf('(');
    if (open < 0)
        return unmapped;
    int end = open + 1;
    while (end < rawLine.size() && rawLine[end] != '+' && rawLine[end] != ')')
        ++end;
    const QByteArray symbol = rawLine.mid(open + 1, end - open - 1);
    if (symbol.isEmpty())
        return unmapped;
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QString::fromUtf8(symbol);
}

namespace {

QByteArray ReadBounded(const QString& path, qint64 limit, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly) && f.size() <= limit;
    return *ok ? f.read(limit) : QByteArray();
}

} // namespace

// Without a marker the kind stays None. The function names come from the marker's copy of the
// trace, so they are available even when no report was written.
CrashGuard::Previous CrashGuard::TakePreviousCrash(const QString& markerFolder)
{
    Previous previous;
    const QString markerPath = QDir(markerFolder).filePath(MarkerFileName());
    if (!QFileInfo::exists(markerPath))
        return previous;
    bool ok = false;
    const QByteArray marker = ReadBounded(markerPath, kMaxMarkerSize, &ok);
    // Removed before it is interpreted, so that one crash is announced once even if a later step
    // returns early.
    QFile::remove(markerPath);
    QList<QByteArray> lines = marker.split('\n');
    const QByteArray first = lines.isEmpty() ? QByteArray() : lines.takeFirst();
    if (first == "T") {
        previous.kind = Previous::Exception;
        return previous;
    }
    previous.kind = Previous::Report;
    if (first.startsWith("R "))
        previous.reportPath = QFile::decodeName(first.mid(2));
    QStringList names;
    for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty() && names.size() < kMaxFrames)
            names << FrameName(line);
    previous.trace = names.join(QLatin1Char('\n'));
    if (previous.reportPath.isEmpty())
        return previous;

    // The report written in the crash carries the raw frames; the user
    // sends it, so they become function names now.
    const QByteArray report = ReadBounded(previous.reportPath, kMaxReportSize, &ok);
    // The blank line and space that end the header mark where the trace starts, and the undo
    // heading marks where it ends. Both are matched literally against what Install and SetSnapshot
    // produce.
    const int traceStart = report.indexOf("\n\n ");
    const int traceEnd = report.indexOf("\n\nUndo Stack:\n");
    // A file at that path without the expected opening and both delimiters in order is left
    // untouched.
    if (!ok || !report.startsWith("Crash Log Stack Trace for ") || traceStart < 0 || traceEnd < traceStart)
        return previous;
    // Says that the report was recognised, not that writing it back succeeded.
    previous.reportRead = true;
    // The 3 keeps the two line breaks and the space of the delimiter as part of the header.
    QByteArray rewritten = report.left(traceStart + 3);
    for (const QString& name : names)
        rewritten += name.toUtf8() + '\n';
    rewritten += report.mid(traceEnd);
    // QSaveFile replaces the target only on commit, so a failed write leaves the raw report in
    // place.
    QSaveFile out(previous.reportPath);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(rewritten);
        out.commit();
    }
    return previous;
}

QString CrashGuard::ReportBoxText(const Previous& previous, const QString& supportAddress)
{
    QString where;
    const QString folder = QFileInfo(previous.reportPath).absolutePath();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Tested first, because the folder derived from an empty path says nothing about a report. The
    // desktop comparison uses cleaned paths, so a trailing slash does not matter.
    if (previous.reportPath.isEmpty())
        where = QStringLiteral("Kestrelux has crashed; the crash log could not be written.\n"
                               "Please send a short description of what you were doing, to:\n");
    else if (QDir::cleanPath(folder) == QDir::cleanPath(desktop))
        where = QStringLiteral("Kestrelux has crashed and a crash log has been written to\n"
                               "Kestrelux_Crash_Log.txt on your Desktop.\n"
                               "Please send that file and a short description of what you were doing, to:\n");
    else
        where = QStringLiteral("Kestrelux has crashed and a crash log has been written to\n"
                               "Kestrelux_Crash_Log.txt in %1.\n"
                               "Please send that file and a short description of what you were doing, to:\n")
                    .arg(QDir::toNativeSeparators(folder));
    return where + supportAddress + QStringLiteral("\n-----\n") + previous.trace;
}
