#pragma once

#include <QString>

class ArtLibrary;

// The application's list of loaded art libraries (kept in the application
// record), sorted by library name in natural order without regard to case.
// A library is known by its path; two libraries of one name from different
// folders may both be listed. The list owns its libraries.

// False when a library of the same path is listed; else takes ownership and
// inserts it in name order (also on false: the library is then deleted).
bool AddArtLibrary(ArtLibrary* library);
// Loads and lists the file; false when it is listed already or cannot be
// read (the reason in `error`).
bool LoadArtLibrary(const QString& path, QString* error = nullptr);
// Removes and destroys the library FindArtLibrary finds.
bool UnloadArtLibrary(const QString& path);
int FindArtLibraryIndex(const QString& path);
// By path; else the first whose name is the path's complete base name.
ArtLibrary* FindArtLibrary(const QString& path);
ArtLibrary* GetArtLibrary(int index);
int GetArtLibraryCount();
void FreeAllArtLibraries();
// Reloads every library whose file changed since it was read or written;
// true when any was.
bool ReloadChangedArtLibraries();
// Puts the listed paths, in list order, into the preference "ArtLibraries".
void StoreArtLibraryPaths();
