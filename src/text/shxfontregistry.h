#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "text/shxfont.h"

// One SHX file that parsed and has an "X" with height.
struct SHXFontEntry
{
    QString name;      // the font's description text (may be empty)
    QString path;      // the full file path
    QString baseName;  // file name without folder and last extension
    SHXFont font;
    float lineHeight = 0.0f;  // (ascent + descent) x scale
};

// The SHX fonts read from the user's SHX folders. Entries stay in load
// order; a base name finds the one loaded last.
class SHXFontRegistry
{
public:
    // Reads the file and registers it when it is an SHX font whose "X"
    // draws something. A refused file leaves the registry as it was and
    // logs one line naming the file; true when registered.
    bool LoadFile(const QString& path);
    // Registers every "*.shx" file (any letter case) below the folders, in
    // sorted path order, without following symbolic links.
    void ScanFolders(const QStringList& folders);
    void Clear();

    // The entry of that base name (compared exactly), or null.
    const SHXFontEntry* Find(const QString& baseName) const;
    const std::vector<std::unique_ptr<SHXFontEntry>>& Entries() const { return entries; }

private:
    QMap<QString, SHXFontEntry*> byName;
    std::vector<std::unique_ptr<SHXFontEntry>> entries;
};
