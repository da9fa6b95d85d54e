/*
 * Builds the list's cell texts from a layer's slot and from its first sub-layer, whose figures
 * stand for the whole layer unless "Multi" is shown.
 */
#include "layers/layerrowtext.h"

#include <QCoreApplication>

#include "document/cutsetting.h"

QString LayerRowText::SlotLabel(int slot, bool tool)
{
    if (slot < 0 || slot > 31)
        return QString(); // the virtual-array setting has no slot
    if (tool)
        return QStringLiteral("T%1").arg(slot - 29);
    return QStringLiteral("C%1").arg(slot, 2, 10, QLatin1Char('0'));
}

QString LayerRowText::SpeedPower(const CutSetting& setting, const Machine& machine, float speedFactor)
{
    const SubLayer& f = setting.GetSubLayer();
    if (setting.subLayers.size() >= 2 && f.type != CutType::Image)
        return QCoreApplication::translate("MainWindow", "Multi");
    const QString dashes = QStringLiteral("---");
    // Dashes need both flags: the layer asks for the default and the machine offers one. Otherwise
    // the layer's own number is shown.
    const QString speed = f.defaultSpeed && machine.defaultSpeed
                              ? dashes
                              : QString::number(double(f.speed) * double(speedFactor), 'f', 1);
    QString power;
    // On a one-laser machine this branch is skipped even if just laser 2 is enabled, and laser 1's
    // power is shown.
    if (!f.enableLaser1 && f.enableLaser2 && machine.laserCount > 1)
        power = f.defaultPower2 && machine.defaultPower ? dashes : QString::number(double(f.maxPower2), 'f', 1);
    else
        power = f.defaultPower1 && machine.defaultPower ? dashes : QString::number(double(f.maxPower), 'f', 1);
    return QStringLiteral("%1 / %2").arg(speed, power);
}
