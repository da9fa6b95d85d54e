#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class CutSetting;

// One material-library entry: ready-made layer settings for a material,
// thickness and kind of cut. Owned by its CutLibrary.
class CutLibraryEntry
{
public:
    CutLibraryEntry();
    ~CutLibraryEntry();
    CutLibraryEntry(const CutLibraryEntry&) = delete;
    CutLibraryEntry& operator=(const CutLibraryEntry&) = delete;

    // Thickness value meaning "no thickness" (surface marking, scans).
    static constexpr float NoThickness = -1.0f;

    // "material/thickness/description": what a linked layer stores.
    QString GetLinkPath() const;
    // "material > thickness > description" in the current display units.
    QString GetDisplayPath() const;

    bool HasNoThickness() const { return Thickness == NoThickness; }

    QString Material;
    QString Description;
    QString NoThickTitle;  // shown instead of a thickness; used only with NoThickness
    float Thickness = 0.0f;
    qint32 Id = 0;
    bool Locked = false;
    std::unique_ptr<CutSetting> Setting;  // never null
};
