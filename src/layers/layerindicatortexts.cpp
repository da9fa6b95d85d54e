/*
 * Chooses a word by the sign of a kerf or Z value, or formats an overscan distance, with no state
 * kept between calls.
 */
#include "layers/layerindicatortexts.h"

#include <QCoreApplication>

QString KerfDirectionText(double kerf, bool galvo)
{
    // The lookup matches on context, source text and the note after it; when nothing matches, the
    // English source text is shown.
    const char* context = galvo ? "CutSettingEditGalvo" : "CutSettingEdit";
    if (kerf == 0.0)
        return QCoreApplication::translate(context, "(off)", "no kerf offset");
    if (kerf > 0.0)
        return QCoreApplication::translate(context, "Outward", "kerf offset outward from shape");
    return QCoreApplication::translate(context, "Inward", "kerf offset inward toward shape");
}

QString ZDirectionText(double z)
{
    if (z < 0.0)
        return QCoreApplication::translate("CutSettingEdit", "Out", "Z axis (vertical) offset is out of material");
    if (z == 0.0)
        return QCoreApplication::translate("CutSettingEdit", "(none)", "no Z offset");
    return QCoreApplication::translate("CutSettingEdit", "In", "Z axis (vertical) offset is into material");
}

QString OverscanDistanceText(double overscanPercent, double speedMmPerSecond, double distanceFactor,
                             const QString& unitLabel)
{
    // For example, 2.5 percent at 200 mm/s is 5 mm; with a factor of 1 and the label "mm" the text
    // is "5.00 mm".
    const double distance = overscanPercent * speedMmPerSecond / 100.0 * distanceFactor;
    return QStringLiteral("%1 %2").arg(QString::number(distance, 'f', 2), unitLabel);
}
