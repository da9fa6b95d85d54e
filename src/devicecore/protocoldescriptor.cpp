/*
 * Stores what a device type is constructed with and derives its kind name from two flags.
 */
#include "devicecore/protocoldescriptor.h"

ProtocolDescriptor::ProtocolDescriptor(const QString& name, const QString& iconPath, int connectionType,
                                       ProtocolFactory factory)
    : Name(name), IconPath(iconPath), ConnectionTypes{connectionType}, Factory(factory)
{
}

// The braces matter: they list two connection types, while parentheses would make QVector take the
// first number as a length and the second as the fill value.
ProtocolDescriptor::ProtocolDescriptor(const QString& name, const QString& iconPath, int firstConnectionType,
                                       int secondConnectionType, ProtocolFactory factory)
    : Name(name), IconPath(iconPath), ConnectionTypes{firstConnectionType, secondConnectionType}, Factory(factory)
{
}

ProtocolDescriptor::~ProtocolDescriptor() = default;

QString ProtocolDescriptor::GetKindName() const
{
    if (DspKind)
        return QStringLiteral("DSP");
    if (GalvoKind)
        return QStringLiteral("Galvo");
    return QStringLiteral("GCode");
}
