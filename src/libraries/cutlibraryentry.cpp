/*
 * Builds two texts from one library entry: a link path that does not depend on the display units,
 * since it serves as a lookup key, and a display path in the units now chosen.
 */
#include "libraries/cutlibraryentry.h"

#include <QCoreApplication>

#include "document/cutsetting.h"
#include "foundation/displayunits.h"

CutLibraryEntry::CutLibraryEntry()
    : Setting(std::make_unique<CutSetting>())
{
}

CutLibraryEntry::~CutLibraryEntry() = default;

QString CutLibraryEntry::GetLinkPath() const
{
    // The title is used only at the value -1. Without a title the key reads -1.0000; 3 mm reads
    // 3.0000.
    const QString thickness = (HasNoThickness() && !NoThickTitle.isEmpty())
                                  ? NoThickTitle
                                  : QString::number(double(Thickness), 'f', 4);
    return QStringLiteral("%1/%2/%3").arg(Material, thickness, Description);
}

QString CutLibraryEntry::GetDisplayPath() const
{
    QString thickness;
    if (!HasNoThickness()) {
        const DisplayUnits& u = CurrentDisplayUnits();
        thickness = QString::number(double(Thickness) * double(u.distanceFactor), 'f', 4) + u.distanceLabel;
    } else if (!NoThickTitle.isEmpty()) {
        thickness = NoThickTitle;
    } else {
        thickness = QCoreApplication::translate("CutLibrary", "no thickness");
    }
    return QStringLiteral("%1 > %2 > %3").arg(Material, thickness, Description);
}
