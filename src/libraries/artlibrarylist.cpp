/*
 * Manages the art libraries held by the application record. Loading, adding and unloading go
 * through one sorted list, whose elements own their libraries; erasing one destroys the library
 * along with any graphics not yet saved. Lookups by path, name or position return plain pointers
 * that hold only while the library stays listed. Without an application record the functions do
 * nothing and return false, null, 0 or -1.
 */
#include "libraries/artlibrarylist.h"

#include <QDebug>
#include <QFileInfo>

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "libraries/artlibrary.h"

namespace {

std::vector<Owned<ArtLibrary>>* List()
{
    AppState* app = AppState::Current();
    return app ? &app->artLibraries : nullptr;
}

} // namespace

bool AddArtLibrary(ArtLibrary* library)
{
    // Ownership is taken before the checks, so a refused library is deleted on return.
    Owned<ArtLibrary> owned(library, [](ArtLibrary* p) { delete p; });
    std::vector<Owned<ArtLibrary>>* list = List();
    if (!library || !list || FindArtLibraryIndex(library->path) >= 0)
        return false;
    // The first position whose name sorts after the new one: libraries of
    // one name stay together, in the order they came.
    size_t lo = 0, hi = list->size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        // Equal names move the search to the right: adding B to A, B, B, C gives position 3, after
        // both.
        if (ArtLibrary::CompareNames((*list)[mid]->name, library->name) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    list->insert(list->begin() + std::ptrdiff_t(lo), std::move(owned));
    return true;
}

bool LoadArtLibrary(const QString& path, QString* error)
{
    // Tested before the file is read; error is left untouched in this case.
    if (FindArtLibraryIndex(path) >= 0)
        return false;
    auto library = std::make_unique<ArtLibrary>();
    if (!library->Load(path, error))
        return false;
    // AddArtLibrary owns the pointer from here on, even if it refuses it.
    return AddArtLibrary(library.release());
}

// The lookup falls back to the name, so a path that is not listed can still remove a library with
// the same base name.
bool UnloadArtLibrary(const QString& path)
{
    std::vector<Owned<ArtLibrary>>* list = List();
    ArtLibrary* library = FindArtLibrary(path);
    if (!list || !library)
        return false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->get() == library) {
            list->erase(it);
            return true;
        }
    }
    return false;
}

int FindArtLibraryIndex(const QString& path)
{
    std::vector<Owned<ArtLibrary>>* list = List();
    if (!list)
        return -1;
    // Paths are compared as exact strings, so two spellings of one path count as different.
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->path == path)
            return int(i);
    return -1;
}

ArtLibrary* FindArtLibrary(const QString& path)
{
    std::vector<Owned<ArtLibrary>>* list = List();
    if (!list)
        return nullptr;
    const int at = FindArtLibraryIndex(path);
    if (at >= 0)
        return (*list)[size_t(at)].get();
    // Reached only after no path matched in the whole list. For b/Stars.kxart this finds a listed
    // a/Stars.kxart.
    const QString name = QFileInfo(path).completeBaseName();
    for (const Owned<ArtLibrary>& library : *list)
        if (library->name == name)
            return library.get();
    return nullptr;
}

ArtLibrary* GetArtLibrary(int index)
{
    std::vector<Owned<ArtLibrary>>* list = List();
    if (!list || index < 0 || size_t(index) >= list->size())
        return nullptr;
    return (*list)[size_t(index)].get();
}

int GetArtLibraryCount()
{
    std::vector<Owned<ArtLibrary>>* list = List();
    return list ? int(list->size()) : 0;
}

void FreeAllArtLibraries()
{
    if (std::vector<Owned<ArtLibrary>>* list = List())
        list->clear();
}

bool ReloadChangedArtLibraries()
{
    std::vector<Owned<ArtLibrary>>* list = List();
    if (!list)
        return false;
    bool any = false;
    for (const Owned<ArtLibrary>& library : *list) {
        const QDateTime changed = QFileInfo(library->path).lastModified();
        // A missing file has no valid time, so its library stays as loaded. Save and CreateFile
        // record the new time, which keeps the program's own writes from causing a reload.
        if (changed.isValid() && (!library->lastModified.isValid() || library->lastModified < changed)) {
            QString error;
            if (!library->Load(library->path, &error))
                qWarning().noquote() << error;
            // Set after a failed load too, because Load has emptied the entries by then and views
            // have to notice.
            any = true;
        }
    }
    return any;
}

void StoreArtLibraryPaths()
{
    AppState* app = AppState::Current();
    std::vector<Owned<ArtLibrary>>* list = List();
    if (!app || !list || !app->preferences)
        return;
    QStringList paths;
    for (const Owned<ArtLibrary>& library : *list)
        paths << library->path;
    app->preferences.Values()->ArtLibraries = paths;
}
