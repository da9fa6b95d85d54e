/*
 * Keeps the process's one marking card in a static binding guarded by a mutex. SetLoader supplies
 * the factory, Load runs it and wraps the result in a SerializedMarkingCard, Card hands out a
 * plain pointer to that wrapper, and Unload destroys it. The library file check stands apart: it
 * uses no shared state and works on the paths alone.
 */
#include "galvo/bsllibrary.h"

#include "galvo/serializedmarkingcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// The process's one binding; the library itself keeps one state per
// process, so a second binding could only disturb the first.
struct Binding
{
    std::mutex mutex;
    BslLibrary::Loader loader;
    std::unique_ptr<SerializedMarkingCard> card;
};

Binding& TheBinding()
{
    static Binding binding;
    return binding;
}

} // namespace

QString BslLibrary::FileName()
{
    return QStringLiteral("lcs2dllx64.DLL");
}

QString BslLibrary::UnavailableReason()
{
    return QCoreApplication::translate(
        "BslLibrary", "This marking card needs its vendor's Windows library, which is not available on Linux.");
}

int BslLibrary::Load()
{
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Tested before the loader, so a second Load leaves the card in use untouched.
    if (b.card)
        return -2;
    if (!b.loader) {
        // No build of the vendor's library exists for this platform, and
        // its calling conventions are the vendor's: nothing else could
        // speak to the card in its place.
        return -1;
    }
    // The loader runs with the lock held and std::mutex is not recursive, so a loader must not
    // call back into this class.
    std::shared_ptr<MarkingCardApi> card = b.loader();
    if (!card)
        return -1;
    b.card = std::make_unique<SerializedMarkingCard>(std::move(card));
    return 0;
}

void BslLibrary::Unload()
{
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.card.reset();
}

bool BslLibrary::IsLoaded()
{
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.card != nullptr;
}

MarkingCardApi* BslLibrary::Card()
{
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The binding keeps ownership and the lock covers only this fetch: the pointer must not be
    // used after Unload.
    return b.card.get();
}

BslLibrary::Loader BslLibrary::SetLoader(Loader loader)
{
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Only the next Load sees the new loader; a card already loaded stays.
    Loader before = std::move(b.loader);
    b.loader = std::move(loader);
    return before;
}

bool BslLibrary::IsTrustedLibraryFile(const QString& path, const QString& programLibraryFolder, QString* reason)
{
    auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (path.isEmpty() || QDir::isRelativePath(path))
        return fail(QStringLiteral("\"%1\" is not an absolute path").arg(path));
    if (programLibraryFolder.isEmpty() || QDir::isRelativePath(programLibraryFolder))
        return fail(QStringLiteral("the program's library folder \"%1\" is not absolute").arg(programLibraryFolder));
    const QFileInfo file(path);
    const QString folder = QDir(programLibraryFolder).canonicalPath();
    // Both sides are canonical, so a link inside the folder that points elsewhere fails the
    // comparison. The file must lie directly in the folder: with /opt/app/lib, a file in
    // /opt/app/lib/sub is refused.
    const QString fileFolder = QFileInfo(file.canonicalFilePath()).absolutePath();
    if (!file.exists() || folder.isEmpty() || fileFolder != folder)
        return fail(QStringLiteral("\"%1\" is not in the program's library folder \"%2\"").arg(path, programLibraryFolder));
    if (file.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return fail(QStringLiteral("\"%1\" may be written by other users").arg(path));
    if (reason)
        reason->clear();
    return true;
}
