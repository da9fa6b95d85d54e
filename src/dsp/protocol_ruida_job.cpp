// Encoding a cut plan as a Ruida job file.
#include "dsp/protocol_ruida.h"

#include "connections/connectionhold.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "dsp/ruidajobwriter.h"
#include "gcode/joboutputoptions.h"
#include "planning/cutbuilder.h"

namespace {

constexpr int kJobFrequencySetting = 0x0011;
constexpr int kJobFrequencyPairSetting = 0x0017;

} // namespace

// Collects the machine side of a job from members and profile. It also refreshes laser2Enabled,
// enableZ, optimizeZ and enableU; without a profile the Z and U members keep their earlier values.
RuidaJobSettings Protocol_Ruida::JobSettings()
{
    RuidaJobSettings js;
    js.modelCode = controllerModel;
    js.laserCount = GetLaserCount();
    js.relativeZOnly = relativeZOnly;
    js.varnholtPolar = varnholtPolar;
    js.jobStartDelay = jobStartDelay;
    js.jobEndDelay = jobEndDelay;
    // Cleared first, so that a missing profile or a single-laser machine cannot inherit the second
    // laser from an earlier call.
    laser2Enabled = false;
    if (deviceProfile) {
        bool offsetOn = false;
        if (js.laserCount > 1) {
            deviceProfile->GetBool(QStringLiteral("Laser2Enabled"), laser2Enabled);
            deviceProfile->GetBool(QStringLiteral("Laser2OffsetEnabled"), offsetOn);
        }
        // The offsets are looked up just for a machine with more than one laser and the offset
        // switched on; otherwise js keeps its initial values.
        if (offsetOn) {
            deviceProfile->GetFloat(QStringLiteral("Laser2OffsetX"), js.laser2OffsetX);
            deviceProfile->GetFloat(QStringLiteral("Laser2OffsetY"), js.laser2OffsetY);
        }
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
        deviceProfile->GetBool(QStringLiteral("OptimizeZ"), optimizeZ);
        deviceProfile->GetBool(QStringLiteral("EnableU"), enableU);
        js.enableProcessOffset = deviceProfile->EnableProcessOffset;
        js.processOffsetX = deviceProfile->ProcessOffsetX;
        js.processOffsetY = deviceProfile->ProcessOffsetY;
    }
    // Copied after the profile has been read, since an earlier copy would hold the previous call's
    // values.
    js.laser2Enabled = laser2Enabled;
    js.laserMask = GetLaserMask();
    js.enableZ = enableZ;
    js.optimizeZ = optimizeZ;
    js.enableU = enableU;
    return js;
}

// Works without a connection too; the link is asked just when a layer overrides the frequency.
bool Protocol_Ruida::GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int scramble)
{
    RuidaJobSettings js = JobSettings();
    QVector<const CutSetting*> layers;
    layers.reserve(int(plan.settings.size()));
    for (const auto& setting : plan.settings) {
        // These are borrowed pointers, so plan must outlive the writer. Null entries are kept,
        // which leaves the positions equal to those in plan.settings.
        layers.append(setting.get());
        if (setting && setting->GetSubLayer().overrideFrequency)
            js.frequencyOverrideUsed = true;
    }
    if (js.frequencyOverrideUsed && link.connection) {
        // The controller's own frequency for the layers that keep it; a
        // controller that does not answer leaves the usual one.
        ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
        qint32 value = 0;
        if (RuidaProbe() && RuidaReadSetting(link, kJobFrequencySetting, value)) {
            js.controllerFrequency = value;
            RuidaReadSetting(link, kJobFrequencyPairSetting, value);
        }
    }
    RuidaJobWriter writer(js);
    writer.Write(plan.shapes, layers, options, out);
    // Scrambling comes last and works byte by byte in place, so the length stays the same. With
    // scramble 0 the caller gets the plain job.
    if (scramble) {
        const quint8 key = link.Key();
        for (char& c : out)
            c = static_cast<char>(RuidaScrambleByte(key, static_cast<quint8>(c)));
    }
    return true;
}
