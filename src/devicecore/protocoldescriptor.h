#pragma once

#include "devicecore/devicemodelsize.h"
#include "foundation/minnode.h"

#include <QString>
#include <QVector>

#include <memory>

class Protocol;

// Creates a device type's protocol object; the caller owns it.
using ProtocolFactory = std::unique_ptr<Protocol> (*)();

// One device type: its name, logo, the connection types it is reached over,
// the defaults a new device of this type starts from, and the factory of its
// protocol. Descriptors sit in the protocol registry (protocolregistry.h) and
// never change once it is filled, except that a protocol area hands over its
// factory when its classes exist.
class ProtocolDescriptor : public MinNode
{
public:
    ProtocolDescriptor(const QString& name, const QString& iconPath, int connectionType,
                       ProtocolFactory factory = nullptr);
    ProtocolDescriptor(const QString& name, const QString& iconPath, int firstConnectionType,
                       int secondConnectionType, ProtocolFactory factory = nullptr);
    ~ProtocolDescriptor() override;

    // "DSP", else "Galvo", else "GCode".
    QString GetKindName() const;

    QString Name;
    QString IconPath;
    QVector<int> ConnectionTypes;          // the first is the default
    QString Description;                   // untranslated; shown in the context "Protocol"
    bool ShowInWizard = true;
    float DefaultWidth = 0;
    float DefaultHeight = 0;
    float DefaultFinishX = 0;
    float DefaultFinishY = 0;
    QVector<DeviceModelSize> Models;
    bool OriginPreset = false;
    bool OriginEditable = true;
    bool DefaultMirrorX = false;
    bool DefaultMirrorY = false;
    bool FixedWorkArea = false;
    bool HomeOnStartupOptional = false;
    bool DefaultHomeOnStartup = true;
    bool EnableZOptional = true;
    bool DefaultEnableZ = false;
    bool DspKind = false;
    bool GalvoKind = false;
    ProtocolFactory Factory = nullptr;     // null until the type's protocol class exists
};
