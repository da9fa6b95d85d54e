/*
 * Edits a layer's sub-layer vector in place, checking indices before it changes anything, and
 * answers the questions the tabs ask about it.
 */
#include "layers/sublayerlist.h"

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/sublayer.h"
#include "layers/layerdefaults.h"

bool SubLayerTypeHasTab(int type, bool galvo)
{
    return type == CutType::Line || type == CutType::Fill || type == CutType::OffsetFill
           || (galvo && type == CutType::Image);
}

QString SubLayerTabLabel(const SubLayer& sub, int index, bool galvo)
{
    if (!SubLayerTypeHasTab(sub.type, galvo))
        return QString();
    // The name is filled in last, so a percent marker typed in it is not taken for a placeholder.
    const QString name = sub.subname.isEmpty() ? CutTypeDisplayName(sub.type) : sub.subname;
    return QStringLiteral("%1 %2").arg(index + 1).arg(name);
}

bool MoveSubLayer(QVector<SubLayer>& subs, int from, int to)
{
    if (from < 0 || to < 0 || from >= subs.size() || to >= subs.size())
        return false;
    // Equal valid indices count as success although nothing moves.
    if (from != to)
        subs.move(from, to);
    return true;
}

bool RemoveSubLayer(QVector<SubLayer>& subs, int index)
{
    if (index < 0 || index >= subs.size() || subs.size() <= 1)
        return false;
    subs.remove(index);
    // Without this, removing the active one of two sub-layers could leave a layer whose sole
    // sub-layer is off.
    if (subs.size() == 1)
        subs[0].suboutput = true;
    return true;
}

SubLayer NewSubLayerFor(const DeviceProfile* device, int layerIndex, bool imageLayer)
{
    // A default without sub-layers gives the same result as no default.
    if (const CutSetting* def = FindDeviceDefault(device, layerIndex, imageLayer))
        return def->subLayers.isEmpty() ? SubLayer() : def->subLayers.first();
    return SubLayer();
}

bool OtherSubLayerOutputs(const QVector<SubLayer>& subs, int index)
{
    for (int i = 0; i < subs.size(); ++i)
        if (i != index && subs.at(i).suboutput)
            return true;
    return false;
}
