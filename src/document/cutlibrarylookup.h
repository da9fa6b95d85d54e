#pragma once

#include <QString>

class CutLibraryEntry;
class CutSetting;

// What a layer needs of the material library to follow a linked entry:
// find the entry registered under a link path and read its settings.
// The application's current library implements it; a layer never owns it.
class CutLibraryLookup {
public:
    virtual ~CutLibraryLookup() = default;
    // The entry registered under `linkPath`, or null when there is none.
    virtual const CutLibraryEntry* FindEntryByLinkPath(const QString& linkPath) const = 0;
    // The settings an entry holds; never null for an entry this lookup returned.
    virtual const CutSetting* GetEntrySetting(const CutLibraryEntry* entry) const = 0;
};
