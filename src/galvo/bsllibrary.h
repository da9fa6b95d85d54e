#pragma once

#include <QString>

#include <functional>
#include <memory>

class MarkingCardApi;

// The program's binding of the marking-card vendor's library
// "lcs2dllx64.DLL": one per process, held by the one marking-card protocol
// that loaded it. The vendor ships that library for Windows only; on Linux
// nothing is loaded and Load says so.
class BslLibrary
{
public:
    // -2 when the library is already loaded, -1 when it cannot be loaded,
    // 0 once it is loaded.
    static int Load();
    // Frees the library when it is loaded.
    static void Unload();
    static bool IsLoaded();
    // The loaded card, its calls serialised; null while nothing is loaded.
    static MarkingCardApi* Card();

    // The vendor's file name.
    static QString FileName();
    // Why the library cannot be loaded here; empty where it could be.
    static QString UnavailableReason();

    // Where a platform offers the library, it is loaded only by absolute
    // path from the program's own library folder (never by bare name, so
    // never from the search path, the current folder or the document's
    // folder), and only when neither its group nor others may write it.
    // False with the reason otherwise.
    static bool IsTrustedLibraryFile(const QString& path, const QString& programLibraryFolder, QString* reason);

    // Tests put a simulated card in place of the vendor's library: while a
    // loader is set, Load takes the card it makes. An empty loader goes
    // back to the platform. Returns the loader set before.
    using Loader = std::function<std::shared_ptr<MarkingCardApi>()>;
    static Loader SetLoader(Loader loader);
};
